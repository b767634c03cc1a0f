#pragma once
// What the fuzz targets share: the log goes nowhere (the targets check what they produce
// themselves), and a failed invariant stops the fuzzer with a message.

#include <cstdio>
#include <cstdlib>

inline void SilenceLog() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (false)
