// Shows what an image holds in the ranges of a bytes file: dump_bytes IMAGE RANGES. RANGES has
// the lines of examples/expected.bytes: "## label", "offset: bytes" (offset in hex), "size: hex"
// and "# comments"; for every range line the image's own bytes at that offset are shown, as
// many as the line lists, under the labels.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dump_bytes IMAGE RANGES\n");
    return 2;
  }
  std::ifstream image(argv[1], std::ios::binary);
  std::ifstream ranges(argv[2]);
  if (!image || !ranges) {
    std::fprintf(stderr, "dump_bytes: cannot open %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::string line;
  while (std::getline(ranges, line)) {
    if (line.rfind("## ", 0) == 0) {
      std::printf("%s\n", line.c_str() + 3);
      continue;
    }
    const auto colon = line.find(':');
    if (line.empty() || line[0] == '#' || colon == std::string::npos || line.rfind("size", 0) == 0) continue;
    const unsigned long offset = std::strtoul(line.substr(0, colon).c_str(), nullptr, 16);
    std::istringstream listed(line.substr(colon + 1));
    std::size_t count = 0;
    for (std::string byte; listed >> byte;) ++count;
    image.clear();
    image.seekg(static_cast<std::streamoff>(offset));
    std::printf("  %08lX:", offset);
    for (std::size_t i = 0; i < count; ++i) {
      const int c = image.get();
      if (c == EOF) break;
      std::printf(" %02X", c);
    }
    std::printf("\n");
  }
  return 0;
}
