#include "insertion/list_order.h"

#include <algorithm>
#include <vector>

#include "diagnostics/messages.h"

namespace {

// The lines with a text that a break needs around it before it is worth a word.
constexpr std::size_t kFewestLines = 5;
// The fewest lines with a text that show a deleted line when each points past the one before.
constexpr std::size_t kFewestRising = 3;

// A line of the list with a text: the line, and the index of its first slot's text.
struct LineText {
  std::size_t line = 0;
  std::uint32_t text = 0;
};

// The lines whose own slots point to a text in the original script area [areaStart, areaEnd),
// each with the text of the first that does. (A text the game keeps elsewhere has no place in
// the area's order.)
std::vector<LineText> LinesWithTexts(const PointerList& list, const OriginalTexts& found, std::uint64_t areaStart,
                                     std::uint64_t areaEnd) {
  std::vector<LineText> lines;
  lines.reserve(list.lineStarts.size());
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    const ListedLine& line = list.lines[k];
    for (std::size_t s = line.first; s < line.end; ++s) {
      const std::uint32_t target = found.slots[s].target;
      if (target >= found.targets.size() || found.targets[target].kind != TargetKind::kText) continue;
      const TargetInfo& info = found.targets[target];
      if (info.target >= areaStart && info.target < areaEnd) lines.push_back({k, info.text});
      break;
    }
  }
  return lines;
}

// Whether the lines follow the texts' order to begin with: at least 3 of 4 of them point to a
// text no earlier than the line before.
bool FollowsTheTexts(const std::vector<LineText>& lines) {
  if (lines.size() < kFewestLines) return false;
  std::size_t rising = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) rising += lines[i].text >= lines[i - 1].text ? 1u : 0u;
  return 4 * rising >= 3 * (lines.size() - 1);
}

// Whether the bytes [from, to) of rom are one text that no slot points to: its end code (FF 00)
// ends them, or ends them but for at most 3 bytes before a 4-aligned text.
bool OneTextBetween(RomImage& rom, std::uint64_t from, std::uint64_t to) {
  if (to < from + 2 || to - from > kTextLimit) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
  if (!ReadOriginal(rom, from, bytes)) return false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0xFF || bytes[i + 1] != 0x00) continue;
    const std::size_t end = i + 2;
    return end == bytes.size() || (bytes.size() - end <= kAlignGap && to % 4 == 0);
  }
  return false;
}

Place LinePlace(const PointerList& list, std::size_t k) { return PointerListPlace(list, list.lineStarts[k], k); }

// Lines swapped with the next, or moved among lines that follow the texts' order: a line whose
// neighbours are in order while its own text is not between theirs.
void ReportLinesOutOfPlace(const PointerList& list, const OriginalTexts& found, const std::vector<LineText>& lines,
                           Reporter& report) {
  const auto start = [&](std::size_t i) { return found.texts[lines[i].text].start; };
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::uint32_t before = lines[i - 1].text;
    const std::uint32_t own = lines[i].text;
    const std::uint32_t after = lines[i + 1].text;
    if (before > after || (before <= own && own <= after)) continue;
    if (i >= 2 && lines[i - 2].text > before) continue;  // no order before it to break
    const bool lastPair = i + 2 == lines.size();
    const bool swapped = own > after && (lastPair || own <= lines[i + 2].text);
    if (swapped) {
      PointerLineOutOfOrder(report, LinePlace(list, lines[i].line), ListOrderBreak::kSwapped, start(i), start(i - 1),
                            start(i + 1), LinePlace(list, lines[i + 1].line).line);
      ++i;  // the next line is the other half of the pair
    } else {
      PointerLineOutOfOrder(report, LinePlace(list, lines[i].line), ListOrderBreak::kMoved, start(i), start(i - 1),
                            start(i + 1), 0);
    }
  }
}

// Whether every line points to a later text than the line before: a list too short for the
// order's 3 of 4 can still show a deleted line when it follows the texts throughout.
bool RisesThroughout(const std::vector<LineText>& lines) {
  if (lines.size() < kFewestRising) return false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].text <= lines[i - 1].text) return false;
  }
  return true;
}

// A line that lists the very slots of the line before it: a copy, which moves every entry after
// it onto the line meant for the entry before its own. Where both entries write, the second's
// writes are a collision already; told here where the line's entry is empty or past the script.
void ReportRepeatedLines(const PointerList& list, const ScriptRecord* script, Reporter& report) {
  for (std::size_t k = 1; k < list.lineStarts.size(); ++k) {
    const ListedLine& line = list.lines[k];
    const ListedLine& before = list.lines[k - 1];
    const std::size_t count = line.end - line.first;
    if (count == 0 || count != before.end - before.first) continue;
    bool same = true;
    for (std::size_t s = 0; s < count && same; ++s) {
      same = list.slots[line.first + s].offset == list.slots[before.first + s].offset;
    }
    if (!same) continue;
    const bool writes = script != nullptr && k < script->spans.size() && script->spans[k].empty == 0;
    if (!writes) PointerLineRepeated(report, LinePlace(list, k), LinePlace(list, k - 1).line);
  }
}

// A deleted line: the lines before and after it follow the texts one by one, and the one text
// between them is pointed to by no line. Told only when the list has at least as many lines
// fewer than the script has entries as there are such places, so that texts the game itself
// keeps between its listed ones are let be.
void ReportDeletedLines(const PointerList& list, const OriginalTexts& found, RomImage& original,
                        const std::vector<LineText>& lines, std::uint64_t entries, Reporter& report) {
  const std::uint64_t listed = list.lineStarts.size();
  if (listed >= entries) return;
  const std::uint64_t missing = entries - listed;
  std::vector<std::size_t> deleted;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].text != lines[i - 1].text + 1) continue;
    const OriginalText& before = found.texts[lines[i - 1].text];
    const OriginalText& own = found.texts[lines[i].text];
    if (own.start - before.end <= kAlignGap || !OneTextBetween(original, before.end, own.start)) continue;
    deleted.push_back(i);
    if (deleted.size() > missing) return;
  }
  for (const std::size_t i : deleted) {
    // The text without a line starts where the one before ends (or after its alignment bytes).
    // With lines between whose texts lie elsewhere, the lost line stood right after the line
    // whose text comes before the one without a line.
    const std::size_t after = lines[i - 1].line + 1;
    PointerLineOutOfOrder(report, LinePlace(list, after < lines[i].line ? after : lines[i].line),
                          ListOrderBreak::kDeleted, found.texts[lines[i].text].start,
                          found.texts[lines[i - 1].text].end, 0,
                          after < lines[i].line ? LinePlace(list, lines[i - 1].line).line : 0);
  }
}

}  // namespace

void CheckListOrder(const ListOrderInput& input, Reporter& report) {
  const PointerList& list = *input.pointers;
  const OriginalTexts& found = *input.found;
  RomImage& original = *input.original;
  const std::uint64_t entries = input.entries;
  ReportRepeatedLines(list, input.script, report);
  const std::vector<LineText> lines = LinesWithTexts(list, found, input.areaStart, input.areaEnd);
  if (!FollowsTheTexts(lines)) {
    if (RisesThroughout(lines)) ReportDeletedLines(list, found, original, lines, entries, report);
    return;
  }
  ReportLinesOutOfPlace(list, found, lines, report);
  ReportDeletedLines(list, found, original, lines, entries, report);
}
