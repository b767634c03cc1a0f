#include "insertion/text_box.h"

#include <cstring>

namespace {

constexpr std::uint8_t kControl = 0xFF;
constexpr std::uint8_t kBreak = 0x05;

}  // namespace

void ApplyBreaks(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBreaks& breaks,
                 WrappedText& out) {
  // Between the breaks, the bytes are copied as they are; each break's space becomes FF 05, a
  // group of its own one byte longer, so the groups after it move on by one.
  std::size_t from = 0;
  std::size_t group = 0;
  out.count = 0;
  out.groups.clear();
  const auto copyGroups = [&](std::size_t end, std::size_t shift) {
    for (; group < groups.size() && groups[group].bytesStart < end; ++group) {
      BracketGroup moved = groups[group];
      moved.bytesStart = static_cast<std::uint16_t>(moved.bytesStart + shift);
      moved.bytesEnd = static_cast<std::uint16_t>(moved.bytesEnd + shift);
      out.groups.push_back(moved);
    }
  };
  for (std::size_t k = 0; k < breaks.count; ++k) {
    const std::size_t space = breaks.at[k];
    copyGroups(space, k);
    std::memcpy(&out.bytes[out.count], bytes.data() + from, space - from);
    out.count += space - from;
    const auto text = static_cast<std::uint16_t>(TextIndexOf(groups, space));
    out.groups.push_back({text, static_cast<std::uint16_t>(text + 1), static_cast<std::uint16_t>(out.count),
                          static_cast<std::uint16_t>(out.count + 2), false});
    out.bytes[out.count] = kControl;
    out.bytes[out.count + 1] = kBreak;
    out.count += 2;
    from = space + 1;
  }
  copyGroups(bytes.size() + 1, breaks.count);
  std::memcpy(&out.bytes[out.count], bytes.data() + from, bytes.size() - from);
  out.count += bytes.size() - from;
}

std::uint64_t WrapText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                       WrappedText& out) {
  TextBreaks breaks;
  LayOutText(
      bytes, groups, box, box.width, 0, &breaks, [](const LaidLine&) {}, [](std::uint64_t, std::size_t) {});
  ApplyBreaks(bytes, groups, breaks, out);
  return breaks.count;
}

void CheckTextBox(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                  TextBreaks* breaks, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, groups, box, box.width, box.lines, breaks,
      [&](const LaidLine& line) {
        if (line.overflow == SIZE_MAX) return;
        const std::size_t at = TextIndexOf(groups, line.overflow);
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

void CheckFieldWidth(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, groups, box, limit, 0, nullptr,
      [&](const LaidLine& line) {
        if (line.overflow != SIZE_MAX) LineTooWide(report, subject, TextIndexOf(groups, line.overflow), line.width, limit, in);
      },
      [](std::uint64_t, std::size_t) {});
}
