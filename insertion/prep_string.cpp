#include "insertion/prep_string.h"

#include <cstring>

std::size_t PrepString(const Line& line, WorkBuffer& work, std::size_t prefixLen) {
  static_assert(kWorkSize >= kLineSize, "a whole line must fit the work buffer");
  // The buffer is zero from its extent on, so clearing up to there clears all 5000 bytes.
  const std::size_t len = std::strlen(line.data());
  const std::size_t copied = len > prefixLen ? len - prefixLen : 0;
  std::memcpy(work.data(), line.data() + prefixLen, copied);
  if (work.extent > copied) std::memset(work.data() + copied, 0, work.extent - copied);
  work.extent = copied;
  return len;
}
