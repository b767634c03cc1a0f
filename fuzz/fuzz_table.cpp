// Loads arbitrary bytes as the character table. The indexes that the lookups use must give what
// a search of the records in order gives, and the records must keep the table's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "encoding/table.h"
#include "encoding/text_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A check loads the same table as a real run, and only adds its diagnostics.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static Table checked;
  static Table table;
  Reporter check;
  check.mode = ReportMode::kCheck;
  LoadTableFrom(checked, text, check);
  Reporter report;
  LoadTableFrom(table, text, report);
  FUZZ_CHECK(table.tableLen == checked.tableLen);
  const int tableLen = table.tableLen;

  FUZZ_CHECK(tableLen >= 0 && tableLen <= static_cast<int>(kTableSize));
  FUZZ_CHECK(std::strcmp(table.entries[kSpaceRecord].text.data(), " ") == 0);
  for (int i = 0; i < tableLen; ++i) {
    const TableEntry& entry = table.entries[static_cast<std::size_t>(i)];
    // A text word may start with a NUL byte, which makes it an empty text that matches nothing.
    FUZZ_CHECK(::strnlen(entry.text.data(), entry.text.size()) < kTableTextSize);
    // The first record with a text is the one a name finds.
    std::int32_t first = 0;
    for (int j = 0; j <= i; ++j) {
      if (std::strcmp(table.entries[static_cast<std::size_t>(j)].text.data(), entry.text.data()) == 0) {
        first = table.entries[static_cast<std::size_t>(j)].code;
        break;
      }
    }
    FUZZ_CHECK(FindCodeByName(table, entry.text.data()) == first);
  }
  for (int c = 1; c < 256; ++c) {
    const char text[2] = {static_cast<char>(c), '\0'};
    std::uint8_t linear = 0;
    for (int i = 0; i < tableLen; ++i) {
      if (std::strcmp(table.entries[static_cast<std::size_t>(i)].text.data(), text) == 0) {
        linear = static_cast<std::uint8_t>(table.entries[static_cast<std::size_t>(i)].code & 0xFF);
        break;
      }
    }
    FUZZ_CHECK(ConvChar(table, static_cast<char>(c), Subject{}, 0, report) == linear);
  }
  return 0;
}
