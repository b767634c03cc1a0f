#pragma once
// Where the script's texts go: packed from the script's start into its room, and the texts that
// do not fit there into the free areas that the project names. The spaces are the room, then the
// areas in the order the project gives them; each text goes, in script order, to the first
// space that still has room for it, behind the texts already placed there. So the room is
// packed as without areas until a text would cross its end, and its tail (and each area's) is
// filled by the later texts that are short enough. A text is never split. Deterministic: the
// same lengths and spaces give the same places on every platform and run.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A space texts may be placed in: [start, end).
struct TextSpace {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// What one space received.
inline constexpr std::uint64_t kNoEntry = UINT64_MAX;
struct SpaceUse {
  std::uint64_t used = 0;              // bytes of texts placed in it
  std::uint64_t next = 0;              // where its next text would go
  std::uint64_t entries = 0;           // texts placed in it
  std::uint64_t firstEntry = kNoEntry;  // the first and last entries placed in it, in script order
  std::uint64_t lastEntry = kNoEntry;
};

// An entry that writes no text (an empty entry, skipped) has this length.
inline constexpr std::uint64_t kSkipped = UINT64_MAX;

struct Placement {
  std::vector<std::uint64_t> starts;  // per entry: where its text goes (kSkipped entries: 0)
  std::vector<SpaceUse> spaces;       // per space: the room first, then the areas
  std::uint64_t missing = 0;          // bytes of the texts that fit nowhere
  std::uint64_t firstUnplaced = kNoEntry;  // the first entry that fits nowhere
};

// Makes placement ready to place texts into spaces one by one (PlaceText): nothing placed yet.
void StartPlacement(Placement& placement, std::span<const TextSpace> spaces);

// Places the text of entry k, of length bytes, after those of the entries before it: start
// receives where it goes. False when it fits nowhere (it is counted as missing). placement.starts
// is left as it is. Inline: the script pass places every text through it.
inline bool PlaceText(Placement& placement, std::span<const TextSpace> spaces, std::uint64_t k, std::uint64_t length,
                      std::uint64_t& start) {
  for (std::size_t s = 0; s < spaces.size(); ++s) {
    SpaceUse& use = placement.spaces[s];
    if (spaces[s].end - use.next < length) continue;
    start = use.next;
    use.next += length;
    use.used += length;
    ++use.entries;
    if (use.firstEntry == kNoEntry) use.firstEntry = k;
    use.lastEntry = k;
    return true;
  }
  placement.missing += length;
  if (placement.firstUnplaced == kNoEntry) placement.firstUnplaced = k;
  return false;
}

// Places texts of the given lengths (one per entry, by entry index) into spaces (the room first).
Placement PlaceTexts(std::span<const std::uint64_t> lengths, std::span<const TextSpace> spaces);
