#pragma once
// The ROM image "test.gba", opened for update in place: the tool never creates or truncates it,
// it only writes bytes at given file offsets; writing past its end lengthens it, as file writes
// do.
//
// A run writes a few megabytes of text in one stream but also hundreds of thousands of 4-byte
// pointer slots all over the image, and a seek on a buffered stream costs system calls each
// time. So the passes' writes are collected here, in order, and carried out when the image is
// closed: sorted by offset, with later writes winning over earlier ones at the same offset,
// and neighbouring ones joined into few large writes. The bytes the image ends with are those
// that writing each piece at its offset, one after the other, would give.
//
// Every write is checked; a failure is reported once as "Couldn't write test.gba!" when the
// image is closed, and makes the run's exit status -1.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "encoding/text_file.h"

constexpr const char* kRomFile = "test.gba";
// The game addresses file offset O as O + 0x08000000 (the cartridge mapping).
constexpr std::uint32_t kRomAddressBase = 0x08000000;

// One write of the run: count bytes at offset. Its bytes are zero, or in data from
// payload on, or (up to 8 of them, such as a pointer slot) in payload itself.
enum class WriteKind : std::uint8_t { kZeros, kData, kInline };
struct RomWrite {
  std::uint64_t offset;
  std::uint64_t count;
  std::uint64_t payload;
  WriteKind kind;
};

struct RomImage {
  FilePtr file;
  std::uint64_t size = 0;      // the file's size when it was opened
  std::uint64_t position = 0;  // where the next write goes
  std::vector<RomWrite> writes;
  std::vector<std::uint8_t> data;
  // The text stream: the last write whose bytes end data. A later write that continues it joins
  // it unless a write made since then overlaps the new bytes ([sinceStart, sinceEnd) bounds
  // them, empty to begin with), since joining gives the new bytes the stream's earlier place in
  // the run's order.
  std::size_t stream = kNoStream;
  std::uint64_t sinceStart = UINT64_MAX;
  std::uint64_t sinceEnd = 0;
  bool failed = false;  // a write could not be carried out

  static constexpr std::size_t kNoStream = static_cast<std::size_t>(-1);
};

// Opens an existing image for binary update; false when it cannot be.
bool OpenRomImage(RomImage& rom, const char* path);

void SeekRom(RomImage& rom, std::uint64_t offset);
std::uint64_t TellRom(const RomImage& rom);

// Writes at the current position and moves it past the bytes written.
void WriteRom(RomImage& rom, const void* bytes, std::size_t count);
void WriteRomZeros(RomImage& rom, std::uint64_t count);

// Makes room for about this many bytes in about this many writes in advance, so that collecting
// a long script and its slots does not copy them again and again as they grow.
void ReserveRom(RomImage& rom, std::uint64_t bytes, std::uint64_t writes);

// Carries out the collected writes and closes the image; false (after the message) when any
// write or the close failed.
bool CloseRomImage(RomImage& rom);
