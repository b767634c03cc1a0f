#pragma once
// Applies a BPS patch (bps.h) in memory, checking everything a patcher checks: the header, the
// sizes, the three checksums and that every action stays inside its source, its patch bytes
// and the target. The patch mode applies each patch it makes before it puts it in place.

#include <cstdint>
#include <span>
#include <vector>

enum class BpsApplied : std::uint8_t {
  kApplied,
  kNotBps,          // too short for a patch, or no "BPS1"
  kDamaged,         // the patch's own CRC32 does not match, or it ends inside its header
  kWrongSource,     // the source's size or CRC32 is not the one the patch was made from
  kTargetTooLarge,  // the target would be larger than the limit given
  kBadAction,       // an action reads or writes outside its bounds, or the actions end short
  kWrongTarget,     // the result's CRC32 is not the patch's target CRC32
};

// Applies patch to source into target (resized to the patch's target size, at most
// maxTarget bytes). target holds the result only when kApplied is returned.
BpsApplied ApplyBpsPatch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                         std::vector<std::uint8_t>& target, std::uint64_t maxTarget);
