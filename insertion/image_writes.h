#pragma once
// Where the passes' writes go: into the image (a real run), into the record of who wrote which
// bytes (a check), or both. The run chooses once; the passes only write.

#include <cstdint>
#include <span>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "insertion/rom_image.h"
#include "insertion/write_owners.h"

struct ImageWrites {
  RomImage* image = nullptr;             // the image the bytes go into, or none
  WriteOwners* owners = nullptr;         // the record of who wrote what, or none
  std::uint64_t imageSize = UINT64_MAX;  // what writes past the end are held against (none: no image)
  std::uint64_t end = 0;                 // the end of the farthest write
};

// Writes bytes at offset: what is written (kind) of who.
void WriteAt(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
             std::span<const std::uint8_t> bytes);

// A field of width bytes at offset: zero-filled, then bytes (at most width of them) from its start.
void WriteField(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
                std::uint64_t width, std::span<const std::uint8_t> bytes);

// The image's size after the writes: the larger of its size and the farthest write's end.
std::uint64_t SizeAfterWrites(const ImageWrites& writes, std::uint64_t imageSize);
