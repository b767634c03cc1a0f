#pragma once
// The original texts of the game: what the listed pointer slots hold in an image, and the texts
// those values point to. Before a run writes, every slot of the pointer list holds the game's
// pointer to its entry's original text (offset + 0x08000000); a text runs from such a target to
// its first end code (FF 00, included), at most 64 KiB.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"

// The longest text a target can start: a scan that finds no end code within it finds no text.
inline constexpr std::uint64_t kTextLimit = std::uint64_t{64} << 10;
// Texts side by side in a game may have up to this many bytes of one value between them, before
// a text at an offset divisible by 4.
inline constexpr std::uint64_t kAlignGap = 3;

// What one listed slot holds in an image: its 4 bytes, lowest first (0: they lie past its
// end), and which of the targets that is (kNoTarget: it points nowhere in the image).
inline constexpr std::uint32_t kNoTarget = UINT32_MAX;
struct SlotValue {
  std::uint32_t value = 0;
  std::uint32_t target = kNoTarget;
};

struct OriginalText {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // after its end code
};

// A target starts a text, lies inside an earlier target's text, or is followed by no end code.
enum class TargetKind : std::uint8_t { kText, kInside, kNoEnd };
struct TargetInfo {
  std::uint64_t target = 0;
  std::uint32_t text = 0;  // kText: its text; kInside: the text it lies in
  TargetKind kind = TargetKind::kText;
};

// The slots of a pointer list as one image holds them, with the texts they point to.
struct OriginalTexts {
  std::vector<SlotValue> slots;     // one per slot of the list, as PointerList::slots
  std::vector<TargetInfo> targets;  // each target once, in increasing order
  std::vector<OriginalText> texts;  // in increasing order, none inside another
};

// Whether a slot's 4 bytes lie inside an image of size bytes.
inline bool SlotInImage(std::uint32_t offset, std::uint64_t size) { return size >= 4 && offset <= size - 4; }

// Reads what each slot of the list holds in rom (no targets yet); false when it cannot be read.
bool ReadSlotValues(RomImage& rom, const PointerList& list, std::vector<SlotValue>& values);

// Finds the texts that the values in found.slots point to in rom, and notes each slot's target.
void FindOriginalTexts(RomImage& rom, OriginalTexts& found);

// The target of slot s, or null when it points nowhere in the image.
inline const TargetInfo* TargetOf(const OriginalTexts& found, std::size_t s) {
  const std::uint32_t target = found.slots[s].target;
  return target < found.targets.size() ? &found.targets[target] : nullptr;
}

// Whether two texts of rom hold the same bytes.
bool SameBytes(RomImage& rom, const OriginalText& a, const OriginalText& b);
