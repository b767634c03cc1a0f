#pragma once
// The ROM image "test.gba", opened for update in place: the tool never creates or truncates it,
// it only writes bytes at given file offsets. Every seek, write and close is checked; the first
// failure is reported once, and the run's exit status reports it too.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "encoding/text_file.h"

constexpr const char* kRomFile = "test.gba";
// The game addresses file offset O as O + 0x08000000 (the cartridge mapping).
constexpr std::uint32_t kRomAddressBase = 0x08000000;

struct RomImage {
  FilePtr file;
  std::uint64_t position = 0;  // where the next write goes
  bool failed = false;         // a seek, write or close went wrong (and was reported)
  bool lost = false;           // the last seek failed: no write may land until the next one works
};

// Opens an existing image for binary update; false when it cannot be.
bool OpenRomImage(RomImage& rom, const char* path);

void SeekRom(RomImage& rom, std::uint64_t offset);
std::uint64_t TellRom(const RomImage& rom);

// Writes at the current position and moves it past the bytes written; writing past the image's
// end lengthens the file, as file writes do.
void WriteRom(RomImage& rom, const void* data, std::size_t count);
void WriteRomZeros(RomImage& rom, std::uint64_t count);

// Closes the image; false when any seek, write or the close itself failed.
bool CloseRomImage(RomImage& rom);
