// Reads arbitrary lines as menu headers, against the C library's "%*s %X %X %X".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "insertion/menu_pass.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The line ends at the first zero byte, where sscanf would stop too, so both readers get the
  // same text.
  const std::string line = size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), ::strnlen(reinterpret_cast<const char*>(data), size));
  BlockHeader header;
  const bool read = ReadBlockHeader(line, header);
#if defined(__GLIBC__)
  unsigned base = 0;
  unsigned width = 0;
  unsigned count = 0;
  // The skipped word is not counted, so 3 means that all three numbers were read.
  const bool libraryRead = std::sscanf(line.c_str(), "%*s %X %X %X", &base, &width, &count) == 3;
  FUZZ_CHECK(read == libraryRead);
  // Values are compared only after a full read, since a failed one may have set just some of them.
  if (read) FUZZ_CHECK(header.base == base && header.width == width && header.count == count);
#else
  (void)read;
#endif
  return 0;
}
