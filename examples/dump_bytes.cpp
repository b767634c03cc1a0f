// Prints ranges of a file as hex, 16 bytes a line: dump_bytes FILE OFFSET:COUNT ... (hex).
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dump_bytes FILE OFFSET:COUNT ...\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "dump_bytes: cannot open %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    char* rest = nullptr;
    const long offset = std::strtol(argv[i], &rest, 16);
    const long count = (rest != nullptr && *rest == ':') ? std::strtol(rest + 1, nullptr, 16) : 16;
    std::fseek(file, offset, SEEK_SET);
    for (long line = 0; line < count; line += 16) {
      std::printf("%08lX:", offset + line);
      for (long j = line; j < count && j < line + 16; ++j) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        std::printf(" %02X", c);
      }
      std::printf("\n");
    }
  }
  std::fclose(file);
  return 0;
}
