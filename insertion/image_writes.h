#pragma once
// Where the passes' writes go: into the image (a real run), into the record of who wrote which
// bytes (a check), or both. The run chooses once; the passes only write.

#include <cstdint>
#include <span>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "insertion/cartridge.h"
#include "insertion/rom_image.h"
#include "insertion/write_owners.h"

struct ImageWrites {
  RomImage* image = nullptr;             // the image the bytes go into, or none
  WriteOwners* owners = nullptr;         // the record of who wrote what, or none
  std::uint64_t imageSize = UINT64_MAX;  // what writes past the end are held against (none: no image)
  std::uint64_t end = 0;                 // the end of the farthest write
};

// Records that who writes count bytes at offset as kind: how far the writes reach, and for a
// check who wrote what.
inline void RecordWrite(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind,
                        std::uint64_t offset, std::uint64_t count) {
  if (count == 0) return;
  const std::uint64_t end = count > UINT64_MAX - offset ? UINT64_MAX : offset + count;
  if (end > writes.end) writes.end = end;
  if (offset < kCartridgeHeaderEnd) WriteIntoHeader(report, {kind, who, offset}, end, kCartridgeHeaderEnd);
  if (writes.owners != nullptr) TrackWrite(*writes.owners, report, {kind, who, offset}, count, writes.imageSize);
}

// Writes bytes at offset: what is written (kind) of who.
inline void WriteAt(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
                    std::span<const std::uint8_t> bytes) {
  RecordWrite(writes, report, who, kind, offset, bytes.size());
  if (writes.image != nullptr) WriteAt(*writes.image, offset, bytes);
}

// A field of width bytes at offset: zero-filled, then bytes (at most width of them) from its start.
inline void WriteField(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind,
                       std::uint64_t offset, std::uint64_t width, std::span<const std::uint8_t> bytes) {
  RecordWrite(writes, report, who, kind, offset, width);
  if (writes.image != nullptr) WriteField(*writes.image, offset, width, bytes);
}

// The image's size after the writes: the larger of its size and the farthest write's end.
inline std::uint64_t SizeAfterWrites(const ImageWrites& writes, std::uint64_t imageSize) {
  return writes.end > imageSize ? writes.end : imageSize;
}
