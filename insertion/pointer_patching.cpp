#include "insertion/pointer_patching.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"

namespace {

// Upper-case hex digits of value, at least minDigits of them, at out; returns their number.
std::size_t PutHex(char* out, std::uint64_t value, std::size_t minDigits) {
  char digits[16];
  std::size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::size_t length = 0;
  for (std::size_t pad = n; pad < minDigits; ++pad) out[length++] = '0';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// One entry's log line, written out in one piece. A long script logs a header per entry and an
// item per slot, so the items are formatted by hand: the header as printf("\nline %03X:",
// entryIndex) and each slot as printf("loc:%08X    %08X", address, slot) would print them.
struct EntryLog {
  std::array<char, 4096> text;
  std::size_t length = 0;

  void Flush() {
    std::fwrite(text.data(), 1, length, stdout);
    length = 0;
  }
  void Header(std::uint64_t entryIndex) {
    std::memcpy(text.data() + length, "\nline ", 6);
    length += 6;
    length += PutHex(text.data() + length, entryIndex, 3);
    text[length++] = ':';
  }
  void Slot(std::uint32_t address, std::uint32_t slot) {
    if (length + 32 > text.size()) Flush();
    std::memcpy(text.data() + length, "loc:", 4);
    length += 4;
    length += PutHex(text.data() + length, address, 8);
    std::memcpy(text.data() + length, "    ", 4);
    length += 4;
    length += PutHex(text.data() + length, slot, 8);
  }
};

}  // namespace

void LoadPointerList(PointerList& list, const char* path) {
  std::vector<char> text;
  const bool readable = ReadWholeFile(path, text);
  IndexPointerList(list, std::move(text));
  list.path = path;
  list.readable = readable;
}

void IndexPointerList(PointerList& list, std::vector<char> text) {
  list = PointerList{};
  list.readable = true;
  list.text = std::move(text);
  list.lineStarts.reserve(list.text.size() / 16);
  TextFile reader;
  OpenTextMemory(reader, std::string_view(list.text.data(), list.text.size()));
  Line line;
  for (;;) {
    const std::size_t start = TextFilePosition(reader);
    if (!ReadLine(reader, line)) break;
    list.lineStarts.push_back(start);
  }
}

void UpdatePointers(std::uint64_t entryIndex, std::uint64_t entryStart, RomImage& rom, const PointerList& list) {
  if (!list.readable) {
    std::printf("Couldn't open %s!\n", list.path.c_str());
    return;
  }
  EntryLog log;
  log.Header(entryIndex);

  // Every slot of the entry receives the same address, lowest byte first.
  const auto address = static_cast<std::uint32_t>(entryStart + kRomAddressBase);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>((address >> 8) & 0xFF),
      static_cast<std::uint8_t>((address >> 16) & 0xFF), static_cast<std::uint8_t>(address >> 24)};
  const std::string_view text(list.text.data(), list.text.size());
  // An entry beyond the file's last line finds no number: only its header is printed.
  std::size_t pos = entryIndex < list.lineStarts.size() ? list.lineStarts[entryIndex] : text.size();
  std::uint32_t slot = 0;
  while (ScanHex(text, pos, slot) && slot != kPointerListEnd) {
    log.Slot(address, slot);
    WriteAt(rom, slot, bytes);
  }
  log.Flush();
}
