#include "insertion/prep_string.h"

#include <cstring>

void PrepString(const Line& line, WorkBuffer& work, std::size_t prefixLen) {
  static_assert(kWorkSize >= kLineSize, "a whole line must fit the work buffer");
  work.fill('\0');
  const std::size_t len = std::strlen(line.data());
  if (len > prefixLen) std::memcpy(work.data(), line.data() + prefixLen, len - prefixLen);
}
