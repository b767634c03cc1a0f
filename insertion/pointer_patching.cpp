#include "insertion/pointer_patching.h"

#include <cstdio>
#include <string_view>

#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"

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
  const std::uint64_t resume = TellRom(rom);
  std::printf("\nline %03llX:", static_cast<unsigned long long>(entryIndex));

  const auto address = static_cast<std::uint32_t>(entryStart + kRomAddressBase);
  const std::string_view text(list.text.data(), list.text.size());
  // An entry beyond the file's last line finds no number: only its header is printed.
  std::size_t pos = entryIndex < list.lineStarts.size() ? list.lineStarts[entryIndex] : text.size();
  std::uint32_t slot = 0;
  while (ScanHex(text, pos, slot) && slot != kPointerListEnd) {
    std::printf("loc:%08X    %08X", address, slot);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>((address >> 8) & 0xFF),
        static_cast<std::uint8_t>((address >> 16) & 0xFF), static_cast<std::uint8_t>(address >> 24)};
    SeekRom(rom, slot);
    WriteRom(rom, bytes, sizeof bytes);
  }
  SeekRom(rom, resume);
}
