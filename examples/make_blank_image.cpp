// Makes a blank ROM image for the example project: SIZE bytes (hex) of 0xFF, like erased flash.
// The inserter itself never creates an image; this stands in for the game's own.
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_blank_image FILE SIZE_HEX\n");
    return 2;
  }
  const unsigned long size = std::strtoul(argv[2], nullptr, 16);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_blank_image: cannot create %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> bytes(size, 0xFF);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
