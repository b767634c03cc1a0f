/*
 * Every write first extends the known reach and, for a check, is entered under its owner; only
 * then do the bytes go into the image, if there is one.
 */
#include "insertion/image_writes.h"

#include <algorithm>

namespace {

void Record(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
            std::uint64_t count) {
  if (count == 0) return;
  // An end past 64 bits is held at UINT64_MAX: offset UINT64_MAX - 3 with count 8 would otherwise
  // wrap to 4 and hide how far the write reaches.
  writes.end = std::max(writes.end, count > UINT64_MAX - offset ? UINT64_MAX : offset + count);
  if (writes.owners != nullptr) TrackWrite(*writes.owners, report, {kind, who, offset}, count, writes.imageSize);
}

}  // namespace

void WriteAt(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
             std::span<const std::uint8_t> bytes) {
  Record(writes, report, who, kind, offset, bytes.size());
  if (writes.image != nullptr) WriteAt(*writes.image, offset, bytes);
}

void WriteField(ImageWrites& writes, Reporter& report, const Subject& who, ThingKind kind, std::uint64_t offset,
                std::uint64_t width, std::span<const std::uint8_t> bytes) {
  Record(writes, report, who, kind, offset, width);
  if (writes.image != nullptr) WriteField(*writes.image, offset, width, bytes);
}

std::uint64_t SizeAfterWrites(const ImageWrites& writes, std::uint64_t imageSize) {
  return std::max(writes.end, imageSize);
}
