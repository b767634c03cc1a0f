/*
 * Rebuilds a target from a patch and its source, returning at the first check that fails. The
 * patch's own checksum and the source are verified before any action runs. The actions then fill a
 * private buffer from front to back, sharing the count of bytes written and one cursor for each
 * kind of copy. The buffer reaches the caller only after its length and checksum match.
 */
#include "patch/bps_apply.h"

#include <algorithm>
#include <cstddef>

#include "patch/bps.h"

namespace {

// Moves cursor by the signed distance coded in value ((|d| << 1) | sign); false when it would
// leave [0, limit].
bool MoveCursor(std::uint64_t& cursor, std::uint64_t value, std::uint64_t limit) {
  const std::uint64_t distance = value >> 1;
  if ((value & 1) != 0) {
    if (distance > cursor) return false;
    cursor -= distance;
  } else {
    // Comparing with the room left, not with a sum, keeps a huge distance from wrapping around.
    if (cursor > limit || distance > limit - cursor) return false;
    cursor += distance;
  }
  return true;
}

}  // namespace

BpsApplied ApplyBpsPatch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                         std::vector<std::uint8_t>& target, std::uint64_t maxTarget) {
  // The three header numbers take at least one byte each, so 19 bytes is the minimum; this also
  // makes the footer reads below valid.
  if (patch.size() < kBpsMagic.size() + 3 + kBpsFooterSize ||
      !std::equal(kBpsMagic.begin(), kBpsMagic.end(), patch.begin())) {
    return BpsApplied::kNotBps;
  }
  const BpsChecksums sums = ChecksumsOf(patch);
  if (Crc32(patch.first(patch.size() - 4)) != sums.patch) return BpsApplied::kDamaged;

  // Leaves the footer out, so no number or action can read the checksums as data.
  const std::span<const std::uint8_t> body = patch.first(patch.size() - kBpsFooterSize);
  std::size_t at = kBpsMagic.size();
  std::uint64_t sourceSize = 0;
  std::uint64_t targetSize = 0;
  std::uint64_t metadataSize = 0;
  if (!GetBpsNumber(body, at, sourceSize) || !GetBpsNumber(body, at, targetSize) ||
      !GetBpsNumber(body, at, metadataSize) || metadataSize > body.size() - at) {
    return BpsApplied::kDamaged;
  }
  at += static_cast<std::size_t>(metadataSize);
  if (sourceSize != source.size() || Crc32(source) != sums.source) return BpsApplied::kWrongSource;
  // Must come before the allocation, whose size is taken from the patch.
  if (targetSize > maxTarget) return BpsApplied::kTargetTooLarge;

  std::vector<std::uint8_t> out(static_cast<std::size_t>(targetSize));
  std::uint64_t written = 0;
  std::uint64_t sourceCursor = 0;
  std::uint64_t targetCursor = 0;
  while (at < body.size()) {
    std::uint64_t action = 0;
    if (!GetBpsNumber(body, at, action)) return BpsApplied::kBadAction;
    // Action 13 is length 4 (13 >> 2 is 3, plus 1) and kind 1, a TargetRead.
    const std::uint64_t length = (action >> 2) + 1;
    // written never passes targetSize, so the subtraction cannot wrap; every case below relies on
    // this bound for its writes to out.
    if (length > targetSize - written) return BpsApplied::kBadAction;
    const auto count = static_cast<std::size_t>(length);
    const auto to = static_cast<std::size_t>(written);
    switch (static_cast<BpsAction>(action & 3)) {
      case BpsAction::kSourceRead:
        if (written + length > source.size()) return BpsApplied::kBadAction;
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(to), count,
                    out.begin() + static_cast<std::ptrdiff_t>(to));
        break;
      case BpsAction::kTargetRead:
        if (length > body.size() - at) return BpsApplied::kBadAction;
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at), count,
                    out.begin() + static_cast<std::ptrdiff_t>(to));
        at += count;
        break;
      case BpsAction::kSourceCopy: {
        std::uint64_t move = 0;
        // The order matters: once the cursor has moved it is at most the source's size, so the
        // subtraction after it cannot wrap.
        if (!GetBpsNumber(body, at, move) || !MoveCursor(sourceCursor, move, source.size()) ||
            length > source.size() - sourceCursor) {
          return BpsApplied::kBadAction;
        }
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(sourceCursor), count,
                    out.begin() + static_cast<std::ptrdiff_t>(to));
        sourceCursor += length;
        break;
      }
      case BpsAction::kTargetCopy: {
        std::uint64_t move = 0;
        // Only the first byte read must exist already; length may run past written, as the loop
        // produces those bytes in time.
        if (!GetBpsNumber(body, at, move) || !MoveCursor(targetCursor, move, written) || targetCursor >= written) {
          return BpsApplied::kBadAction;
        }
        // Byte by byte: the copy may read what it is writing (a run repeats its last bytes).
        auto from = static_cast<std::size_t>(targetCursor);
        // With 5 bytes written, a cursor of 4 and a count of 3, out[4] is repeated into out[5],
        // out[6] and out[7].
        for (std::size_t i = 0; i < count; ++i) out[to + i] = out[from + i];
        targetCursor += length;
        break;
      }
    }
    written += length;
  }
  if (written != targetSize) return BpsApplied::kBadAction;
  if (Crc32(out) != sums.target) return BpsApplied::kWrongTarget;
  // Every failure returns before this line, leaving the caller's vector as it was.
  target = std::move(out);
  return BpsApplied::kApplied;
}
