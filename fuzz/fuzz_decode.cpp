// Decodes arbitrary bytes with an arbitrary table: the text converts back to exactly those bytes
// without a message of the log, and holds no line end, no zero byte and no entry marker.
// The input: its first byte says how many bytes (8 for each of its units) the table takes; the
// rest are the bytes to decode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/reporter.h"
#include "encoding/decoder.h"
#include "encoding/encoder.h"
#include "encoding/table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Table table;
  static DecodeTable decode;
  const std::size_t tableSize = std::min<std::size_t>(size - 1, std::size_t{data[0]} * 8);
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  LoadTableFrom(table, std::string_view(reinterpret_cast<const char*>(data + 1), tableSize), quiet);
  BuildDecodeTable(table, decode);
  const std::span<const std::uint8_t> bytes(data + 1 + tableSize, size - 1 - tableSize);
  std::string text;
  DecodeBytes(decode, bytes, text);
  FUZZ_CHECK(text.find('\n') == std::string::npos && text.find('\0') == std::string::npos);
  FUZZ_CHECK(text.find("-E:") == std::string::npos);
  if (text.size() + 1 >= kWorkSize) return 0;
  static WorkBuffer work;
  std::memset(work.data(), 0, kWorkSize);
  std::memcpy(work.data(), text.data(), text.size());
  work[text.size()] = '\n';
  work.extent = text.size() + 1;
  Reporter check;
  check.mode = ReportMode::kCheck;
  int count = -1;
  ConvComplexString(work, count, table, Subject{}, check);
  FUZZ_CHECK(static_cast<std::size_t>(count) == bytes.size());
  FUZZ_CHECK(std::memcmp(work.data(), bytes.data(), bytes.size()) == 0);
  // The one thing a check may say: that a raw byte group's first word, such as E0, is also a text
  // of the table, which no group can reach.
  for (const Diagnostic& diagnostic : check.diagnostics) {
    FUZZ_CHECK(diagnostic.text.find("is read as a raw hex byte, not as the table's name") != std::string::npos);
  }
  return 0;
}
