/*
 * Turns listed slots into text ranges, and the ranges into the script's area. ReadOriginalScript
 * reads each slot as a pointer and visits the targets in increasing order, so a text shared by
 * several slots is measured once and the texts never overlap. FindArea and Joins rely on that
 * order when they link neighbours into runs. EntrySlots only looks up the finished result, so it
 * comes after a successful read.
 */
#include "dump/original_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "insertion/cartridge.h"

namespace {

// Bounds both a text, its end code included, and the gap that unreferenced texts may fill between
// two others.
constexpr std::uint64_t kTextLimit = std::uint64_t{64} << 10;
constexpr std::uint64_t kAlignGap = 3;
constexpr std::size_t kSlotsLooked = 4096;

// Where the first end code at or after offset ends (after its 00), within kTextLimit bytes and
// the image; 0 when there is none.
std::uint64_t EndOfText(RomImage& image, std::uint64_t offset, std::vector<std::uint8_t>& buffer) {
  // offset must lie inside the image, or the subtraction wraps; the caller drops all other targets
  // beforehand.
  const std::uint64_t count = std::min(kTextLimit, image.size - offset);
  const std::uint8_t* bytes = ViewOriginal(image, offset, count);
  if (bytes == nullptr) {
    buffer.resize(static_cast<std::size_t>(count));
    if (!ReadOriginal(image, offset, buffer)) return 0;
    bytes = buffer.data();
  }
  // The last byte is never searched for FF, so bytes[i + 1] stays in range. For 41 FF 01 FF 00 at
  // 0x100, the first FF fails on 01, the second is at index 3, and the result is 0x105.
  for (std::uint64_t i = 0; i + 1 < count;) {
    const void* ff = std::memchr(bytes + i, 0xFF, static_cast<std::size_t>(count - 1 - i));
    if (ff == nullptr) return 0;
    i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(ff) - bytes);
    if (bytes[i + 1] == 0x00) return offset + i + 2;
    // One step, not two: in FF FF 00 the second FF begins the end code.
    ++i;
  }
  return 0;
}

// Whether the bytes [from, to) between two texts join them.
bool Joins(RomImage& image, std::uint64_t from, std::uint64_t to) {
  if (from == to) return true;
  const std::uint64_t gap = to - from;
  // A text ending at 0x1001 joins one at 0x1004 when the 3 bytes between are equal; one at 0x1005
  // is not aligned and must pass the test below.
  if (gap <= kAlignGap && to % 4 == 0) {
    std::array<std::uint8_t, kAlignGap> bytes{};
    const std::span<std::uint8_t> between(bytes.data(), static_cast<std::size_t>(gap));
    if (ReadOriginal(image, from, between) &&
        std::all_of(between.begin(), between.end(), [&](std::uint8_t b) { return b == between[0]; })) {
      return true;
    }
  }
  std::array<std::uint8_t, 2> last{};
  // A gap of at least 2 keeps both bytes read inside it, clear of the earlier text's own end code.
  return gap >= 2 && gap <= kTextLimit && ReadOriginal(image, to - 2, last) && last[0] == 0xFF && last[1] == 0x00;
}

void FindArea(RomImage& image, std::uint64_t scriptStart, OriginalScript& script) {
  const std::vector<OriginalText>& texts = script.texts;
  std::size_t first = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // first is where the run holding text i begins; it moves on at each break.
    if (i > 0 && !Joins(image, texts[i - 1].end, texts[i].start)) first = i;
    const bool holds = texts[first].start <= scriptStart && scriptStart < texts[i].end;
    // The first comparison guards the unsigned subtraction. With the script at 0x2000, a run from
    // 0x2003 still counts, one from 0x2004 does not.
    const bool startsAfter = texts[first].start >= scriptStart && texts[first].start - scriptStart <= kAlignGap;
    if (!holds && !startsAfter) continue;
    // Text i is merely where the test first passed, so the run is followed on to its real end.
    std::size_t last = i;
    while (last + 1 < texts.size() && Joins(image, texts[last].end, texts[last + 1].start)) ++last;
    script.hasArea = true;
    script.areaStart = texts[first].start;
    script.areaEnd = texts[last].end;
    return;
  }
}

}  // namespace

bool ReadOriginalScript(RomImage& image, const PointerList& list, std::uint64_t scriptStart, OriginalScript& script) {
  script = OriginalScript{};
  script.listed = ReadListedSlots(list);
  const std::vector<ListedSlot>& listed = script.listed.slots;
  script.slots.resize(listed.size());
  // Each slot's target, then the targets in increasing order, each once.
  std::vector<std::pair<std::uint64_t, std::size_t>> targets;
  for (std::size_t s = 0; s < listed.size(); ++s) {
    SlotText& slot = script.slots[s];
    std::array<std::uint8_t, 4> bytes{};
    // The size is tested first because size - 4 would wrap; a slot skipped here keeps its default,
    // kPastImage.
    if (image.size < 4 || listed[s].offset > image.size - 4) continue;
    if (!ReadOriginal(image, listed[s].offset, bytes)) return false;
    // Bytes 34 12 00 08 give 0x08001234, which is target 0x1234.
    slot.value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                 std::uint32_t{bytes[3]} << 24;
    slot.kind = SlotTextKind::kNowhere;
    if (slot.value < kRomAddressBase || slot.value - kRomAddressBase >= image.size) continue;
    slot.target = slot.value - kRomAddressBase;
    targets.emplace_back(slot.target, s);
  }
  // A game's list mostly follows its texts' order, so the targets are often sorted already.
  if (!std::is_sorted(targets.begin(), targets.end())) std::sort(targets.begin(), targets.end());
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::uint64_t target = targets[i].first;
    SlotText& slot = script.slots[targets[i].second];
    // This must come before the inside test, which would take a repeated start for a target inside
    // its own text. The previous slot is already decided, and copying its kind also spares a
    // second search after kNoEnd.
    if (i > 0 && targets[i - 1].first == target) {
      slot.kind = script.slots[targets[i - 1].second].kind;
      slot.text = script.slots[targets[i - 1].second].text;
      continue;
    }
    // The last text is enough to compare with, as the texts rise without overlap. After [0x100,
    // 0x120), target 0x110 is inside and 0x120 may start a text.
    if (!script.texts.empty() && target < script.texts.back().end) {
      slot.kind = SlotTextKind::kInside;
      slot.text = script.texts.size() - 1;
      continue;
    }
    const std::uint64_t end = EndOfText(image, target, buffer);
    if (end == 0) {
      slot.kind = SlotTextKind::kNoEnd;
      continue;
    }
    slot.kind = SlotTextKind::kText;
    slot.text = script.texts.size();
    script.texts.push_back({target, end});
  }
  FindArea(image, scriptStart, script);
  return true;
}

void EntrySlots(const OriginalScript& script, std::size_t k, std::size_t& first, std::size_t& end) {
  first = script.listed.firstOfLine[k];
  // A list from slot 10 to 5000 is cut at 4106.
  end = std::min(script.listed.listEnd[k], first + kSlotsLooked);
}
