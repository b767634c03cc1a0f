// Encodes arbitrary text with a fixed table. The bytes never outnumber the text's characters,
// everything after them is zero, and the work buffer is ready for the next text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "diagnostics/reporter.h"
#include "encoding/encoder.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "fuzz/fuzz_support.h"
#include "insertion/prep_string.h"

namespace {

Table table;

void LoadFixedTable() {
  std::string text = "\xEF\xBB\xBF";
  for (int c = 0x21; c < 0x7F; ++c) text += std::to_string(c + 0x100) + " " + static_cast<char>(c) + "\n";
  text += "E0 HERO\n100 ZERO\n0 NUL\n";
  for (int i = 0; i < 150; ++i) text += "F0 filler" + std::to_string(i) + "\n";
  Reporter report;
  LoadTableFrom(table, text, report);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  LoadFixedTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is a file of lines; each goes through the work buffer as the passes use it.
  // A check converts every line to the same bytes, located at the line's place.
  static WorkBuffer work;
  static WorkBuffer checked;
  TextFile file;
  OpenTextMemory(file, std::string_view(reinterpret_cast<const char*>(data), size));
  Line line;
  Reporter report;
  Reporter check;
  check.mode = ReportMode::kCheck;
  while (ReadLine(file, line)) {
    const std::size_t prefix = size % 7;
    Subject subject;
    subject.line = LinePlace(SourceFile::kScript, file, line);
    subject.workColumn = file.lineColumn + 1 + prefix;
    PrepString(line, work, prefix);
    PrepString(line, checked, prefix);
    const std::size_t textLength = std::strlen(work.data());
    int count = -1;
    ConvComplexString(work, count, table, subject, report);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= textLength);
    for (std::size_t i = static_cast<std::size_t>(count); i < kWorkSize; ++i) FUZZ_CHECK(work[i] == '\0');
    FUZZ_CHECK(work.extent <= static_cast<std::size_t>(count));
    int checkedCount = -1;
    ConvComplexString(checked, checkedCount, table, subject, check);
    FUZZ_CHECK(checkedCount == count && std::memcmp(checked.data(), work.data(), kWorkSize) == 0);
  }
  return 0;
}
