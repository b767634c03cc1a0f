/*
 * Lays out encoded text against a box's width and line count, inserts line breaks where it must
 * wrap, and reports what does not fit. The layout call fills a TextBreaks with the byte positions
 * of spaces; ApplyBreaks then turns those spaces into break codes, and AddBreakGroups brings the
 * bracket groups in line with the longer bytes. WrapText runs these steps in that order, while the
 * two checks only measure and report, turning byte positions into text positions first.
 */
#include "insertion/text_box.h"

#include <algorithm>
#include <cstring>

#include "encoding/control_codes.h"

namespace {

constexpr std::uint8_t kControl = 0xFF;
constexpr std::uint8_t kBreak = 0x05;

}  // namespace

// Only keywords whose first byte is 0xFF can match; an unknown second value gives an empty view.
std::string_view ControlCodeKeyword(std::uint32_t second) {
  for (const Keyword& known : kKeywords) {
    if (known.first == kControl && known.second == second) return known.word;
  }
  return {};
}

// Each break replaces a one-byte space with two bytes, so the result is longer by breaks.count.
// With 5 bytes and a break at 2, bytes 0-1 are copied, FF 05 goes to 2-3, bytes 3-4 land at 4-5,
// and 6 is returned. The positions must ascend, and out must have room for the growth, as neither
// is checked here.
std::size_t ApplyBreaks(std::span<const std::uint8_t> bytes, const TextBreaks& breaks,
                        std::array<std::uint8_t, kWrappedSize>& out) {
  // Between the breaks, the bytes are copied as they are.
  std::size_t from = 0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < breaks.count; ++k) {
    const std::size_t space = breaks.at[k];
    std::memcpy(out.data() + count, bytes.data() + from, space - from);
    count += space - from;
    out[count] = kControl;
    out[count + 1] = kBreak;
    count += 2;
    from = space + 1;
  }
  std::memcpy(out.data() + count, bytes.data() + from, bytes.size() - from);
  return count + bytes.size() - from;
}

void AddBreakGroups(std::vector<BracketGroup>& groups, std::size_t from, const TextBreaks& breaks) {
  if (breaks.count == 0) return;
  // Counted before the resize, which adds empty slots at the end and may move the storage.
  const std::size_t own = groups.size() - from;
  groups.resize(groups.size() + breaks.count);
  // From the last break back, each group moves on by the breaks before it, and each break's
  // group takes its place before them. Where in the text the break's space stands (as
  // TextIndexOf finds it) follows from the group before it, which has not moved yet: between
  // the groups, each character is one byte.
  BracketGroup* const text = groups.data() + from;
  BracketGroup* source = text + own;  // the groups before it have not moved
  BracketGroup* target = source + breaks.count;
  for (std::size_t k = breaks.count; k-- > 0;) {
    const std::size_t space = breaks.at[k];
    // Breaks 0 to k each added one byte before these groups, hence k + 1.
    const auto shift = static_cast<std::uint16_t>(k + 1);
    BracketGroup* const movedEnd = target;
    while (source != text && source[-1].bytesStart >= space) {
      --source;
      --target;
      *target = *source;
      target->bytesStart = static_cast<std::uint16_t>(target->bytesStart + shift);
      target->bytesEnd = static_cast<std::uint16_t>(target->bytesEnd + shift);
    }
    // A group of no bytes at the space itself (moved already) stands before it in the text.
    const BracketGroup* before = target;
    while (before != movedEnd && before->bytesStart == space + shift) ++before;
    // For a group ending at text 9 and byte 5, a space at byte 7 stands at text 9 + (7 - 5) = 11.
    const std::size_t textAt = before != target ? before[-1].textEnd
                               : source != text ? source[-1].textEnd + (space - source[-1].bytesEnd)
                                                : space;
    // Only the k earlier breaks move this one: spaces at 5 and 10 become breaks at 5 and 11.
    const auto at = static_cast<std::uint16_t>(space + k);
    --target;
    target->textStart = static_cast<std::uint16_t>(textAt);
    target->textEnd = static_cast<std::uint16_t>(textAt + 1);
    target->bytesStart = at;
    target->bytesEnd = static_cast<std::uint16_t>(at + 2);
    target->name = false;
  }
}

std::uint64_t WrapText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                       WrappedText& out) {
  TextBreaks breaks;
  LayOutText(
      bytes, groups, box, box.width, 0, &breaks, [](const LaidLine&) {}, [](std::uint64_t, std::size_t) {});
  out.count = ApplyBreaks(bytes, breaks, out.bytes);
  out.groups.assign(groups.begin(), groups.end());
  AddBreakGroups(out.groups, 0, breaks);
  return breaks.count;
}

// Makes sums[i] the width of the plain bytes before i, so a plain run's width is a difference of
// two entries. With widths 6 and 5, a group over bytes 2-3, then width 7, sums 0, 1, 2, 4, 5
// become 0, 6, 11, 11, 18; entry 3, inside the group, is not written. sums must not be empty, or
// its size minus one wraps around.
void SumPlainWidths(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                    std::span<std::uint64_t> sums) {
  const std::size_t size = std::min(bytes.size(), sums.size() - 1);
  std::uint64_t total = 0;
  std::size_t pos = 0;
  for (std::size_t next = 0;; ++next) {
    const std::size_t runEnd = next < groups.size() ? std::min<std::size_t>(groups[next].bytesStart, size) : size;
    if (pos < runEnd) {
      sums[pos] = total;
      for (; pos < runEnd; ++pos) {
        total += box.charWidths[bytes[pos]];
        sums[pos + 1] = total;
      }
    }
    if (next >= groups.size()) break;
    // The maximum keeps pos from going back when a group ends before it.
    pos = std::max<std::size_t>(pos, groups[next].bytesEnd);
  }
}

void CheckTextBox(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                  const std::uint64_t* sums, TextBreaks* breaks, const Subject& subject, Reporter& report) {
  LayOutSummedText(
      bytes, groups, box, box.width, box.lines, breaks, sums,
      [&](const LaidLine& line) {
        if (line.overflow == SIZE_MAX) return;
        const std::size_t at = TextIndexOf(groups, line.overflow);
        // With breaks given, lines wrap at spaces, so what still overflows is reported as a word.
        if (breaks != nullptr) {
          WordTooWide(report, subject, at, line.width, box.width);
        } else {
          LineTooWide(report, subject, at, line.width, box.width, ShownIn::kTextBox);
        }
      },
      [&](std::uint64_t lines, std::size_t firstExcess) {
        if (firstExcess != SIZE_MAX) WindowTooTall(report, subject, TextIndexOf(groups, firstExcess), lines, box.lines);
      });
}

// Measures with the box's character widths but against limit instead of box.width, without
// wrapping or reporting on the number of lines.
void CheckFieldWidth(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, groups, box, limit, 0, nullptr,
      [&](const LaidLine& line) {
        if (line.overflow != SIZE_MAX) LineTooWide(report, subject, TextIndexOf(groups, line.overflow), line.width, limit, in);
      },
      [](std::uint64_t, std::size_t) {});
}
