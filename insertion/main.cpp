// qv_insert: run without arguments in the folder that holds the translation's files.
#include <cstdio>
#include <new>

#include "insertion/run.h"

int main() {
  try {
    return RunInsertion();
  } catch (const std::bad_alloc&) {
    std::printf("Out of memory!\n");
    return -1;
  }
}
