// Makes the example project's clean image, which stands in for a translator's clean copy of the
// game: make_example_image DESCRIPTION IMAGE. The description (examples/clean_game.bytes) gives
// the image's size, "size: HEX", and then the bytes laid into it, "OFFSET: XX XX ..." (all hex;
// XX*N is N copies of XX); '#' begins a comment. Every other byte is FF, as in erased flash.
// The inserter itself never creates an image.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "insertion/cartridge.h"

namespace {

bool ReadNumber(const std::string& word, int base, unsigned long long& value) {
  const char* end = word.data() + word.size();
  const auto [at, error] = std::from_chars(word.data(), end, value, base);
  return !word.empty() && error == std::errc() && at == end;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Lays one "OFFSET: bytes" line into the image; false with a message when it is malformed.
bool LayLine(const std::string& key, const std::string& values, std::vector<unsigned char>& image, std::string& error) {
  unsigned long long offset = 0;
  if (!ReadNumber(key, 16, offset)) {
    error = "'" + key + "' is no hex offset";
    return false;
  }
  std::istringstream words(values);
  for (std::string word; words >> word;) {
    const auto star = word.find('*');
    unsigned long long value = 0;
    unsigned long long count = 1;
    if (!ReadNumber(word.substr(0, star), 16, value) || value > 0xFF ||
        (star != std::string::npos && (!ReadNumber(word.substr(star + 1), 10, count) || count > kLargestCartridge))) {
      error = "'" + word + "' is no hex byte (XX, or XX*N for N copies)";
      return false;
    }
    if (offset > image.size() || count > image.size() - offset) {
      error = "the bytes run past the image's end";
      return false;
    }
    for (; count > 0; --count) image[offset++] = static_cast<unsigned char>(value);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_example_image DESCRIPTION IMAGE\n");
    return 2;
  }
  std::ifstream description(argv[1]);
  if (!description) {
    std::fprintf(stderr, "make_example_image: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> image;
  bool sized = false;
  int number = 0;
  for (std::string line; std::getline(description, line);) {
    ++number;
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const std::string key = colon == std::string::npos ? line : Trimmed(line.substr(0, colon));
    const std::string values = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    std::string error;
    unsigned long long size = 0;
    if (colon == std::string::npos) {
      error = "no ':'";
    } else if (key == "size") {
      if (sized || !ReadNumber(Trimmed(values), 16, size) || size == 0 || size > kLargestCartridge) {
        error = "the size must be given once, in hex, from 1 to 2000000";
      } else {
        image.assign(size, 0xFF);
        sized = true;
      }
    } else if (!sized) {
      error = "bytes before the size line";
    } else {
      LayLine(key, values, image, error);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "make_example_image: %s:%d: %s\n", argv[1], number, error.c_str());
      return 1;
    }
  }
  if (!sized) {
    std::fprintf(stderr, "make_example_image: %s: no size line\n", argv[1]);
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_example_image: cannot create %s\n", argv[2]);
    return 1;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  if (std::fclose(file) != 0 || !written) {
    // A half-written image must not pass for the example's: it goes, unless it is no plain file
    // (a device, such as /dev/full).
    std::error_code ignored;
    if (std::filesystem::is_regular_file(argv[2], ignored)) std::filesystem::remove(argv[2], ignored);
    std::fprintf(stderr, "make_example_image: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
