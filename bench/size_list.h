#pragma once
// The benchmarks' lists of sizes on their command lines: "12000,100000".

#include <cstdint>
#include <cstdlib>
#include <vector>

inline std::vector<std::uint64_t> ParseSizeList(const char* text) {
  std::vector<std::uint64_t> sizes;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    sizes.push_back(std::strtoull(p, &end, 10));
    if (end == p) break;  // no number stands there
    p = (*end == ',') ? end + 1 : end;
  }
  return sizes;
}
