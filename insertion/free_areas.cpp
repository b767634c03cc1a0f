#include "insertion/free_areas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "diagnostics/messages.h"
#include "insertion/cartridge.h"
#include "insertion/original_texts.h"

namespace {

// Filler worth suggesting as an area: at least this long, with a margin at each end so that a
// run of 00 or FF that begins with the last byte of a text's end code, or ends in the first
// bytes of data, is not taken.
constexpr std::uint64_t kSuggestedMin = 4096;
constexpr std::uint64_t kMargin = 16;

AreaConflict Conflict(const FreeArea& area, AreaProblem problem, std::uint64_t first, std::uint64_t last) {
  AreaConflict conflict;
  conflict.problem = problem;
  conflict.start = area.start;
  conflict.end = area.end;
  conflict.first = first;
  conflict.last = last;
  return conflict;
}

bool Overlap(std::uint64_t aStart, std::uint64_t aEnd, std::uint64_t bStart, std::uint64_t bEnd,
             std::uint64_t& first, std::uint64_t& last) {
  first = std::max(aStart, bStart);
  const std::uint64_t end = std::min(aEnd, bEnd);
  if (first >= end) return false;
  last = end - 1;
  return true;
}

// The original texts that the game still points to after the run: those of slots on lines that
// begin no written entry's list (an empty entry's, or past the script's last), that the run does
// not set.
struct KeptText {
  OriginalText text;
  std::uint64_t line;  // of the pointer list, from 1
};

std::vector<KeptText> KeptTexts(const AreaCheckInput& input, const OriginalTexts& original) {
  const PointerList& list = *input.pointers;
  const std::vector<std::uint64_t>& lengths = *input.lengths;
  std::vector<KeptText> kept;
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    if (k < lengths.size() && lengths[k] != kSkipped) continue;
    for (std::size_t s = LineSlotsBegin(list, k); s < LineSlotsEnd(list, k); ++s) {
      const std::uint64_t offset = list.slots[s].offset;
      if (WritesOfKind(*input.owners, ThingKind::kPointerSlot, offset, offset + 4)) continue;
      const TargetInfo* info = TargetOf(original, s);
      if (info == nullptr || info->kind != TargetKind::kText) continue;
      kept.push_back({original.texts[info->text], PointerListPlace(list, list.lineStarts[k], k).line});
    }
  }
  return kept;
}

// Whether the area's bytes inside the image are all FF or all 00; else conflict names the first
// other byte.
bool HoldsFiller(RomImage& rom, const FreeArea& area, bool clean, AreaConflict& conflict) {
  const std::uint64_t stop = std::min(area.end, rom.size);
  std::array<std::uint8_t, 4096> buffer{};
  // A block of the filler, to compare whole blocks of the area with: a byte-by-byte look only
  // where a block differs.
  std::array<std::uint8_t, 4096> fill{};
  std::uint8_t filler = 0;
  for (std::uint64_t at = area.start; at < stop;) {
    const std::uint64_t n = std::min<std::uint64_t>(buffer.size(), stop - at);
    const std::span<std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
    if (!ReadOriginal(rom, at, bytes)) return true;
    if (at == area.start) {
      filler = bytes[0];
      fill.fill(filler);
    }
    if ((filler == 0xFF || filler == 0x00) && std::memcmp(bytes.data(), fill.data(), bytes.size()) == 0) {
      at += n;
      continue;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool bad = at + i == area.start ? bytes[i] != 0xFF && bytes[i] != 0x00 : bytes[i] != filler;
      if (!bad) continue;
      conflict = Conflict(area, AreaProblem::kNotFiller, at + i, at + i);
      conflict.value = bytes[i];
      conflict.filler = filler;
      conflict.clean = clean;
      return false;
    }
    at += n;
  }
  return true;
}

// The first problem of area i, if any.
bool FindConflict(const AreaCheckInput& input, std::size_t i, const std::vector<KeptText>& kept,
                  AreaConflict& conflict) {
  const std::vector<FreeArea>& areas = *input.areas;
  const FreeArea& area = areas[i];
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (Overlap(area.start, area.end, 0, kCartridgeHeaderEnd, first, last)) {
    conflict = Conflict(area, AreaProblem::kHeader, first, last);
    return true;
  }
  const RoomTally& room = *input.room;
  if (room.unknown == RoomUnknown::kNone && Overlap(area.start, area.end, room.start, room.end, first, last)) {
    conflict = Conflict(area, AreaProblem::kRoom, first, last);
    return true;
  }
  for (std::size_t j = 0; j < i; ++j) {
    if (!Overlap(area.start, area.end, areas[j].start, areas[j].end, first, last)) continue;
    conflict = Conflict(area, AreaProblem::kOtherArea, first, last);
    conflict.line = areas[j].line;
    return true;
  }
  ThingKind kind = ThingKind::kPointerSlot;
  const std::uint64_t written = FirstWriteOfOtherKind(*input.owners, ThingKind::kEntryText, area.start, area.end, kind);
  if (written < area.end) {
    conflict = Conflict(area, AreaProblem::kWritten, written, written);
    conflict.written = kind;
    return true;
  }
  for (const KeptText& text : kept) {
    if (!Overlap(area.start, area.end, text.text.start, text.text.end, first, last)) continue;
    conflict = Conflict(area, AreaProblem::kOriginalText, text.text.start, text.text.end - 1);
    conflict.line = text.line;
    return true;
  }
  return !HoldsFiller(*input.original, area, input.originalIsClean, conflict);
}

}  // namespace

Place AreaPlace(const FreeArea& area) {
  Place place;
  place.file = SourceFile::kProject;
  place.line = area.line;
  place.column = area.column;
  place.text = area.text;
  return place;
}

std::uint64_t CheckFreeAreas(const AreaCheckInput& input, Reporter& report) {
  OriginalTexts own;
  const OriginalTexts* original = input.texts;
  if (original == nullptr && input.pointers->readable && ReadSlotValues(*input.original, *input.pointers, own.slots)) {
    FindOriginalTexts(*input.original, own);
    original = &own;
  }
  std::vector<KeptText> kept;
  if (original != nullptr) kept = KeptTexts(input, *original);
  std::uint64_t errors = 0;
  for (std::size_t i = 0; i < input.areas->size(); ++i) {
    AreaConflict conflict;
    if (!FindConflict(input, i, kept, conflict)) continue;
    FreeAreaUnusable(report, AreaPlace((*input.areas)[i]), conflict);
    ++errors;
  }
  return errors;
}

std::vector<TextSpace> TextSpaces(const RoomTally& room, const std::vector<FreeArea>& areas) {
  std::vector<TextSpace> spaces;
  spaces.reserve(areas.size() + 1);
  spaces.push_back({room.start, std::max(room.start, room.end)});
  for (const FreeArea& area : areas) spaces.push_back({area.start, area.end});
  return spaces;
}

namespace {

// Where the listed slots point, in increasing order: taken from the original texts when the room
// was read from them (the same image), else read from the image.
std::vector<std::uint64_t> SlotTargets(const AreaCheckInput& input) {
  std::vector<std::uint64_t> targets;
  if (input.texts != nullptr) {
    targets.reserve(input.texts->targets.size());
    for (const TargetInfo& info : input.texts->targets) targets.push_back(info.target);
    return targets;
  }
  std::vector<SlotValue> values;
  if (input.pointers->readable && ReadSlotValues(*input.original, *input.pointers, values)) {
    for (const SlotValue& value : values) {
      if (value.value >= kRomAddressBase) targets.push_back(value.value - kRomAddressBase);
    }
    std::sort(targets.begin(), targets.end());
  }
  return targets;
}

// The index of the first of bytes that is not value (bytes.size() when all are), eight at a time.
std::size_t FirstOtherByte(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  const std::uint64_t all = value * std::uint64_t{0x0101010101010101u};
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word != all) break;
  }
  while (i < bytes.size() && bytes[i] == value) ++i;
  return i;
}

bool IsFiller(std::uint8_t value) { return value == 0xFF || value == 0x00; }

// Where, from index from on, the first run of one value in bytes starts that may be worth
// suggesting: a run of filler long enough that lies wholly in bytes, or the run that reaches
// their end (it may go on past them). The runs before it are too short, or of no filler. A run
// of kSuggestedMin bytes holds a whole block of half that length, so only the blocks are looked at.
std::size_t NextLongRun(std::span<const std::uint8_t> bytes, std::size_t from) {
  constexpr std::size_t kBlock = static_cast<std::size_t>(kSuggestedMin / 2);
  std::size_t at = (from + kBlock - 1) / kBlock * kBlock;
  while (at + kBlock <= bytes.size()) {
    const std::uint8_t value = bytes[at];
    if (!IsFiller(value) || FirstOtherByte(bytes.subspan(at, kBlock), value) < kBlock) {
      at += kBlock;
      continue;
    }
    std::size_t start = at;
    while (start > from && bytes[start - 1] == value) --start;
    const std::size_t end = at + FirstOtherByte(bytes.subspan(at), value);
    if (end - start >= kSuggestedMin || end == bytes.size()) return start;
    at = (end + kBlock - 1) / kBlock * kBlock;
  }
  std::size_t start = bytes.size() - 1;
  while (start > from && bytes[start - 1] == bytes.back()) --start;
  return start;
}

}  // namespace

std::vector<FillerRun> FindFillerRuns(const AreaCheckInput& input, std::size_t most) {
  RomImage& rom = *input.original;
  const RoomTally& room = *input.room;
  // Where the listed slots point: no run may hold such a byte.
  const std::vector<std::uint64_t> targets = SlotTargets(input);
  std::vector<FillerRun> runs;
  // Adds the pieces of [start, end) that hold no slot's target and no byte the run writes for
  // something other than a text, each with its margins taken off.
  const auto add = [&](std::uint64_t start, std::uint64_t end, std::uint8_t value) {
    while (start < end) {
      std::uint64_t stop = end;
      const auto target = std::lower_bound(targets.begin(), targets.end(), start);
      if (target != targets.end() && *target < stop) stop = *target;
      ThingKind kind = ThingKind::kPointerSlot;
      if (input.owners != nullptr) stop = FirstWriteOfOtherKind(*input.owners, ThingKind::kEntryText, start, stop, kind);
      const std::uint64_t first = (start + kMargin + kMargin - 1) / kMargin * kMargin;
      const std::uint64_t last = stop == rom.size ? stop : stop > kMargin ? (stop - kMargin) / kMargin * kMargin : 0;
      if (last > first && last - first >= kSuggestedMin) runs.push_back({first, last, value});
      start = stop + 1;
    }
  };
  const std::uint64_t size = std::min(rom.size, kLargestCartridge);
  std::array<std::uint8_t, 65536> buffer{};
  std::uint64_t runStart = kCartridgeHeaderEnd;
  std::uint8_t runValue = 0x01;  // no run yet
  const auto close = [&](std::uint64_t at) {
    if ((runValue == 0xFF || runValue == 0x00) && at - runStart >= kSuggestedMin) add(runStart, at, runValue);
  };
  for (std::uint64_t at = kCartridgeHeaderEnd; at < size;) {
    // The room is no filler to suggest: a run ends at its start and begins again past its end.
    if (room.unknown == RoomUnknown::kNone && at == room.start && room.end > room.start) {
      close(at);
      at = room.end;
      runStart = at;
      runValue = 0x01;
      continue;
    }
    std::uint64_t n = std::min<std::uint64_t>(buffer.size(), size - at);
    if (room.unknown == RoomUnknown::kNone && at < room.start) n = std::min(n, room.start - at);
    // Read from the file, not held with the image: the scan passes over most of it once.
    const std::span<std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
    if (!ReadOriginalOnce(rom, at, bytes)) break;
    // Each run that ends here is closed; those that could not be suggested are passed over.
    for (std::size_t i = FirstOtherByte(bytes, runValue); i < bytes.size();) {
      close(at + i);
      i = NextLongRun(bytes, i);
      runStart = at + i;
      runValue = bytes[i];
      i += FirstOtherByte(bytes.subspan(i), runValue);
    }
    at += n;
  }
  close(size);
  std::stable_sort(runs.begin(), runs.end(), [](const FillerRun& a, const FillerRun& b) {
    return a.end - a.start > b.end - b.start;
  });
  if (runs.size() > most) runs.resize(most);
  return runs;
}
