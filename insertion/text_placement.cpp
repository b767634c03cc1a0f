/*
 * Sets each space's next free byte to its start, then feeds the texts in entry order to PlaceText,
 * which moves it on.
 */
#include "insertion/text_placement.h"

void StartPlacement(Placement& placement, std::span<const TextSpace> spaces) {
  placement = Placement{};
  placement.spaces.resize(spaces.size());
  for (std::size_t s = 0; s < spaces.size(); ++s) placement.spaces[s].next = spaces[s].start;
}

Placement PlaceTexts(std::span<const std::uint64_t> lengths, std::span<const TextSpace> spaces) {
  Placement placement;
  StartPlacement(placement, spaces);
  placement.starts.assign(lengths.size(), 0);
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    // A text that fits nowhere keeps start 0, as a skipped one does; missing and firstUnplaced
    // record it.
    if (lengths[k] != kSkipped) PlaceText(placement, spaces, k, lengths[k], placement.starts[k]);
  }
  return placement;
}
