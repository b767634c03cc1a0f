// Scans arbitrary bytes as a pointer list. The line index must agree with reading the lines one
// by one, and the number scanner with the C library's own "%X" from every line's start.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"
#include "fuzz/fuzz_support.h"
#include "insertion/pointer_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(data, data + size);
  PointerList list;
  IndexPointerList(list, text);

  TextFile reader;
  OpenTextMemory(reader, std::string_view(text.data(), text.size()));
  Line line;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (ReadLine(reader, line)) {
    FUZZ_CHECK(lines < list.lineStarts.size() && list.lineStarts[lines] == start);
    start = TextFilePosition(reader);
    ++lines;
  }
  FUZZ_CHECK(lines == list.lineStarts.size());

  // Each entry's list, from the slots read once, is the stream of numbers read from its line.
  const std::string_view all(text.data(), text.size());
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    std::size_t pos = list.lineStarts[k];
    bool same = true;
    std::size_t seen = 0;
    ForEachListedSlot(list, k, [&](std::size_t s) {
      std::uint32_t value = 0;
      same = same && ScanHex(all, pos, value) && value != kPointerListEnd && value == list.slots[s].offset;
      return same && ++seen < 64;
    });
    FUZZ_CHECK(same);
    if (seen < 64) {
      std::uint32_t value = 0;
      FUZZ_CHECK(!ScanHex(all, pos, value) || value == kPointerListEnd);
    }
  }

#if defined(__GLIBC__)
  // The C library reads a C string, so compare on the text up to its first NUL byte.
  const std::string cText = text.empty() ? std::string() : std::string(text.data(), ::strnlen(text.data(), text.size()));
  for (std::size_t first : list.lineStarts) {
    if (first > cText.size()) break;
    std::size_t pos = first;
    for (int n = 0; n < 64; ++n) {
      unsigned expected = 0;
      int used = 0;
      const bool libraryRead = std::sscanf(cText.c_str() + pos, "%X%n", &expected, &used) == 1;
      std::uint32_t value = 0;
      std::size_t ours = pos;
      const bool read = ScanHex(cText, ours, value);
      FUZZ_CHECK(read == libraryRead);
      if (!read) break;
      FUZZ_CHECK(value == expected && ours == pos + static_cast<std::size_t>(used));
      pos = ours;
    }
  }
#endif
  return 0;
}
