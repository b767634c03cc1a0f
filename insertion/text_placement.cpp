#include "insertion/text_placement.h"

Placement PlaceTexts(std::span<const std::uint64_t> lengths, std::span<const TextSpace> spaces) {
  Placement placement;
  placement.starts.assign(lengths.size(), 0);
  placement.spaces.resize(spaces.size());
  for (std::size_t s = 0; s < spaces.size(); ++s) placement.spaces[s].next = spaces[s].start;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    const std::uint64_t length = lengths[k];
    if (length == kSkipped) continue;
    bool placed = false;
    for (std::size_t s = 0; s < spaces.size(); ++s) {
      SpaceUse& use = placement.spaces[s];
      if (spaces[s].end - use.next < length) continue;
      placement.starts[k] = use.next;
      use.next += length;
      use.used += length;
      ++use.entries;
      if (use.firstEntry == kNoEntry) use.firstEntry = k;
      use.lastEntry = k;
      placed = true;
      break;
    }
    if (placed) continue;
    placement.missing += length;
    if (placement.firstUnplaced == kNoEntry) placement.firstUnplaced = k;
  }
  return placement;
}
