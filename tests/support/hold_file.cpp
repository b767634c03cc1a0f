// A Windows program that holds a file open as an emulator does, sharing it with readers but with
// no writer, until a second file appears (or half a minute has passed):
//   hold_file FILE RELEASE
// It prints "held" once it has the file.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  for (int waited = 0; waited < 30000 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; waited += 50) {
    Sleep(50);
  }
  CloseHandle(file);
  return 0;
}
