// Encodes arbitrary text with a fixed table. The bytes never outnumber the text's characters,
// everything after them is zero, and the work buffer is ready for the next text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "encoding/encoder.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "fuzz/fuzz_support.h"
#include "insertion/prep_string.h"

namespace {

void LoadFixedTable() {
  std::string text = "\xEF\xBB\xBF";
  for (int c = 0x21; c < 0x7F; ++c) text += std::to_string(c + 0x100) + " " + static_cast<char>(c) + "\n";
  text += "E0 HERO\n100 ZERO\n0 NUL\n";
  for (int i = 0; i < 150; ++i) text += "F0 filler" + std::to_string(i) + "\n";
  static std::string kept = text;
  TextFile file;
  OpenTextMemory(file, kept);
  LoadTableFrom(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  LoadFixedTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is a file of lines; each goes through the work buffer as the passes use it.
  static WorkBuffer work;
  TextFile file;
  OpenTextMemory(file, std::string_view(reinterpret_cast<const char*>(data), size));
  Line line;
  while (ReadLine(file, line)) {
    const std::size_t prefix = size % 7;
    PrepString(line, work, prefix);
    const std::size_t textLength = std::strlen(work.data());
    int count = -1;
    ConvComplexString(work, count);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= textLength);
    for (std::size_t i = static_cast<std::size_t>(count); i < kWorkSize; ++i) FUZZ_CHECK(work[i] == '\0');
    FUZZ_CHECK(work.extent <= static_cast<std::size_t>(count));
  }
  return 0;
}
