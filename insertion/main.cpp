// qv_insert: run without arguments in the folder that holds the translation's files.
#include <cstdio>
#include <new>

#include "insertion/run.h"

int main() {
  // The log of a long script is megabytes; write it in large blocks.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  try {
    return RunInsertion();
  } catch (const std::bad_alloc&) {
    std::printf("Out of memory!\n");
    return -1;
  }
}
