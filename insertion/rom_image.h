#pragma once
// The ROM image "test.gba", opened for update in place: the tool never creates or truncates it,
// it only writes bytes at given file offsets; writing past its end lengthens it, as file writes
// do (the gap reads as zero).
//
// The image is held in memory while the run writes into it: its first 32 MiB (the largest
// cartridge), read 64 KiB at a time as writes first touch them; every write goes there in the
// order of the run, and when the image is closed only the 4 KiB pages that changed are written
// back. A write at or
// past 32 MiB (a typo'd offset, or an image that an earlier typo grew) is kept in run order and
// carried out after the pages, so that no offset can make the run hold gigabytes.
//
// Every file call is checked; a failure is reported once as "Couldn't write test.gba!" when the
// image is closed, and makes the run's exit status -1.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "insertion/cartridge.h"

constexpr const char* kRomFile = "test.gba";
// The image is held in memory up to the largest cartridge's end.
constexpr std::uint64_t kRomInMemory = kLargestCartridge;

// The calls the image makes on its file. Tests put failing ones in their place to see that
// every failure is reported; the run uses kStdioImageFile.
struct ImageFile {
  std::FILE* (*open)(const char* path, const char* mode);
  bool (*size)(std::FILE* file, std::uint64_t& size);
  std::size_t (*read)(void* bytes, std::size_t count, std::FILE* file);
  bool (*seek)(std::FILE* file, std::uint64_t offset);
  std::size_t (*write)(const void* bytes, std::size_t count, std::FILE* file);
  bool (*flush)(std::FILE* file);  // true when every buffered byte reached the file
  int (*close)(std::FILE* file);
};
extern const ImageFile kStdioImageFile;

struct RomImage {
  const ImageFile* io = &kStdioImageFile;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // the file's size when it was opened
  // Offsets [0, held) of the image as the run has written it so far: the file's bytes, then
  // zeros and written bytes where the run grew it.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t held = 0;
  std::vector<std::uint8_t> blocks;        // per 64 KiB of bytes: not read yet, read, unreadable
  std::vector<std::uint8_t> changedPages;  // one flag per 4 KiB page of bytes

  // Writes at or past kRomInMemory, in run order; bytes in farBytes from dataAt on, or zeros.
  struct FarWrite {
    std::uint64_t offset;
    std::uint64_t count;
    std::uint64_t dataAt;
  };
  std::vector<FarWrite> far;
  std::vector<std::uint8_t> farBytes;
  bool failed = false;  // a write could not be carried out

  RomImage() = default;
  RomImage(const RomImage&) = delete;
  RomImage& operator=(const RomImage&) = delete;
  ~RomImage();
};

// Opens an existing image for binary update; false when it cannot be opened or measured.
bool OpenRomImage(RomImage& rom, const char* path, const ImageFile& io = kStdioImageFile);

// Opens an image only to read it, for a check; false when it cannot be opened or measured.
bool OpenRomImageToRead(RomImage& rom, const char* path);

// Whether a real run could open the file at path for update; nothing is written.
bool RomImageIsWritable(const char* path);

// The image's size as the run has made it: the larger of the original size and the end of the
// last write.
std::uint64_t RomSize(const RomImage& rom);

// Writes bytes at offset.
void WriteAt(RomImage& rom, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// A field of width bytes at offset: zero-filled, then bytes (at most width of them) from its
// start.
void WriteField(RomImage& rom, std::uint64_t offset, std::uint64_t width, std::span<const std::uint8_t> bytes);

// Writes back what changed and closes the image; false when any write, the flush or the close
// failed (the caller says so).
bool CloseRomImage(RomImage& rom);
