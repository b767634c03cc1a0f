#include "insertion/original_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "insertion/cartridge.h"

namespace {

// Whether a value read from a slot addresses a byte of an image of size bytes.
bool AddressesImage(std::uint32_t value, std::uint64_t size) {
  return value >= kRomAddressBase && value - kRomAddressBase < size;
}

// Finds end codes (FF 00) for targets in increasing order, reading each byte of the image at
// most once however many targets lie close together: the image is read in windows of 64 KiB,
// kept while the targets stay in them. The windows are read from the file, not held with the
// image: the scan passes over most of a game's texts once.
struct EndCodeScan {
  std::uint64_t lastEnd = 0;  // the end (after its 00) of the last end code found, or 0
  std::uint64_t cursor = 0;   // every pair of bytes starting before it has been looked at
  // The window: the image's bytes [windowStart, windowStart + windowSize), in copy.
  const std::uint8_t* window = nullptr;
  std::uint64_t windowStart = 0;
  std::uint64_t windowSize = 0;
  std::vector<std::uint8_t> copy;
};

// Bytes [at, at + count) of rom (count at most 64 KiB), through scan's window; null when they
// cannot be read.
const std::uint8_t* WindowBytes(RomImage& rom, EndCodeScan& scan, std::uint64_t at, std::uint64_t count) {
  if (scan.window == nullptr || at < scan.windowStart || at + count > scan.windowStart + scan.windowSize) {
    scan.windowStart = at;
    scan.windowSize = std::min(kTextLimit, rom.size - at);
    scan.copy.resize(static_cast<std::size_t>(scan.windowSize));
    scan.window = nullptr;
    if (!ReadOriginalOnce(rom, at, scan.copy)) return nullptr;
    scan.window = scan.copy.data();
  }
  return scan.window + (at - scan.windowStart);
}

// Where the first end code whose FF is at or after offset ends (after its 00), when it ends
// within limit bytes of offset and inside the image; 0 when there is none. Offsets come in
// increasing order.
std::uint64_t EndCodeEnd(RomImage& rom, EndCodeScan& scan, std::uint64_t offset, std::uint64_t limit) {
  if (offset >= rom.size) return 0;
  if (scan.lastEnd >= 2 && scan.lastEnd - 2 >= offset) return scan.lastEnd - offset <= limit ? scan.lastEnd : 0;
  const std::uint64_t stop = std::min(rom.size, offset + limit);  // the end code must end by here
  std::uint64_t at = std::max(offset, scan.cursor);
  while (at + 1 < stop) {
    // The pairs of bytes from at that the window holds (it is moved when it holds not even one).
    const std::uint8_t* const first = WindowBytes(rom, scan, at, 2);
    if (first == nullptr) return 0;
    const std::uint64_t count = std::min(scan.windowStart + scan.windowSize, stop) - at;
    const std::uint8_t* const pairsEnd = first + (count - 1);  // where the last pair starts
    // Texts hold FF far more often than 00 (every control code begins with FF): the 00 of the
    // pair is looked for, and the byte before it.
    for (const std::uint8_t* zero = first + 1; zero <= pairsEnd; ++zero) {
      zero = static_cast<const std::uint8_t*>(std::memchr(zero, 0x00, static_cast<std::size_t>(pairsEnd + 1 - zero)));
      if (zero == nullptr) break;
      if (zero[-1] == 0xFF) {
        const std::uint8_t* const ff = zero - 1;
        const auto i = static_cast<std::uint64_t>(ff - first);
        scan.lastEnd = at + i + 2;
        scan.cursor = at + i + 1;
        return scan.lastEnd;
      }
    }
    at += count - 1;  // the last byte starts the next pair
  }
  scan.cursor = std::max(scan.cursor, at);
  return 0;
}

// The targets of the slots, each once, in increasing order. A game's list mostly follows its
// texts' order: while the slots' targets do not go down, each slot is linked to its target as it
// is found (true); otherwise they are sorted, and the slots are linked afterwards (false).
bool CollectTargets(std::vector<SlotValue>& slots, std::uint64_t imageSize, std::vector<TargetInfo>& targets) {
  targets.reserve(slots.size());
  bool linked = true;
  for (SlotValue& slot : slots) {
    slot.target = kNoTarget;
    if (!AddressesImage(slot.value, imageSize)) continue;
    const std::uint64_t target = slot.value - kRomAddressBase;
    if (!targets.empty() && target < targets.back().target) {
      linked = false;
      break;
    }
    if (targets.empty() || target != targets.back().target) targets.push_back({target, 0, TargetKind::kText});
    slot.target = static_cast<std::uint32_t>(targets.size() - 1);
  }
  if (linked) return true;
  targets.clear();
  for (const SlotValue& slot : slots) {
    if (AddressesImage(slot.value, imageSize)) targets.push_back({slot.value - kRomAddressBase, 0, TargetKind::kText});
  }
  std::sort(targets.begin(), targets.end(), [](const TargetInfo& a, const TargetInfo& b) { return a.target < b.target; });
  targets.erase(std::unique(targets.begin(), targets.end(),
                            [](const TargetInfo& a, const TargetInfo& b) { return a.target == b.target; }),
                targets.end());
  return false;
}

// The texts of targets (in increasing order): a target inside an earlier target's text, or
// followed by no end code, starts none.
void FindTexts(RomImage& rom, std::vector<TargetInfo>& targets, std::vector<OriginalText>& texts) {
  texts.reserve(targets.size());
  EndCodeScan scan;
  for (TargetInfo& info : targets) {
    if (!texts.empty() && info.target < texts.back().end) {
      info.kind = TargetKind::kInside;
      info.text = static_cast<std::uint32_t>(texts.size() - 1);
      continue;
    }
    const std::uint64_t end = EndCodeEnd(rom, scan, info.target, kTextLimit);
    if (end == 0) {
      info.kind = TargetKind::kNoEnd;
      continue;
    }
    info.text = static_cast<std::uint32_t>(texts.size());
    texts.push_back({info.target, end});
  }
}

// Notes in each slot with a target which of targets it is. Slots are listed mostly in the order
// of their texts, so the one after the last slot's is tried first.
void LinkTargets(std::vector<SlotValue>& slots, const std::vector<TargetInfo>& targets, std::uint64_t imageSize) {
  std::size_t hint = 0;
  for (SlotValue& slot : slots) {
    slot.target = kNoTarget;
    if (!AddressesImage(slot.value, imageSize)) continue;
    const std::uint64_t target = slot.value - kRomAddressBase;
    if (hint < targets.size() && targets[hint].target == target) {
    } else if (hint + 1 < targets.size() && targets[hint + 1].target == target) {
      ++hint;
    } else {
      const auto at = std::lower_bound(targets.begin(), targets.end(), target,
                                       [](const TargetInfo& info, std::uint64_t t) { return info.target < t; });
      hint = static_cast<std::size_t>(at - targets.begin());
    }
    slot.target = static_cast<std::uint32_t>(hint);
  }
}

}  // namespace

bool ReadSlotValues(RomImage& rom, const PointerList& list, std::vector<SlotValue>& values) {
  values.assign(list.slots.size(), SlotValue{});
  // The slots are read through one view of the bytes from the lowest to the highest (a list's
  // slots lie in any order, and the image reads the bytes around each slot anyway); one at a
  // time where that view fails.
  std::uint64_t lowest = UINT64_MAX;
  std::uint64_t highest = 0;
  for (const ListedSlot& slot : list.slots) {
    if (!SlotInImage(slot.offset, rom.size)) continue;
    lowest = std::min<std::uint64_t>(lowest, slot.offset);
    highest = std::max<std::uint64_t>(highest, slot.offset);
  }
  const std::uint8_t* const all = lowest <= highest ? ViewOriginal(rom, lowest, highest + 4 - lowest) : nullptr;
  for (std::size_t s = 0; s < values.size(); ++s) {
    const std::uint32_t offset = list.slots[s].offset;
    SlotValue& slot = values[s];
    std::array<std::uint8_t, 4> bytes{};
    if (SlotInImage(offset, rom.size)) {
      const std::uint8_t* const held = all != nullptr ? all + (offset - lowest) : ViewOriginal(rom, offset, bytes.size());
      if (held != nullptr) {
        std::memcpy(bytes.data(), held, bytes.size());
      } else if (!ReadOriginal(rom, offset, bytes)) {
        return false;
      }
    }
    slot.value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                 (std::uint32_t{bytes[3]} << 24);
  }
  return true;
}

void FindOriginalTexts(RomImage& rom, OriginalTexts& found) {
  found.targets.clear();
  found.texts.clear();
  if (!CollectTargets(found.slots, rom.size, found.targets)) LinkTargets(found.slots, found.targets, rom.size);
  FindTexts(rom, found.targets, found.texts);
}

bool SameBytes(RomImage& rom, const OriginalText& a, const OriginalText& b) {
  if (a.end - a.start != b.end - b.start) return false;
  std::vector<std::uint8_t> left(static_cast<std::size_t>(a.end - a.start));
  std::vector<std::uint8_t> right(left.size());
  return ReadOriginal(rom, a.start, left) && ReadOriginal(rom, b.start, right) && left == right;
}

