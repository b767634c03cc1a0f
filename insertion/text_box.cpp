#include "insertion/text_box.h"

#include <cstring>

namespace {

constexpr std::uint8_t kControl = 0xFF;
constexpr std::uint8_t kBreak = 0x05;

std::size_t OriginIndex(const std::uint16_t* origins, std::size_t i) {
  return origins == nullptr ? 0 : static_cast<std::size_t>(origins[i] & kOriginIndex);
}

}  // namespace

std::uint64_t WrapText(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                       WrappedText& out) {
  out.count = 0;
  std::uint64_t wraps = 0;
  bool wide = false;
  std::uint64_t lineWidth = 0;
  std::uint64_t afterSpace = 0;     // the width of the line after its last space
  std::size_t lastSpace = SIZE_MAX;  // where that space stands in out
  const auto put = [&](std::uint8_t byte, std::uint16_t origin) {
    out.bytes[out.count] = byte;
    out.origins[out.count] = origin;
    ++out.count;
  };
  const auto origin = [&](std::size_t i) { return origins == nullptr ? std::uint16_t{0} : origins[i]; };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Glyph glyph = ReadGlyph(bytes, origins, i, box);
    if (glyph.kind == GlyphKind::kEnd) break;
    if (glyph.kind == GlyphKind::kChar) {
      const std::uint64_t width = wide ? 2 * glyph.units : glyph.units;
      const bool space = glyph.length == 1 && (origin(i) & kOriginSpace) != 0;
      // A space where the line is already past the box breaks it, even one of no width.
      if (lineWidth + width > box.width && (width > 0 || space)) {
        const auto breakOrigin = static_cast<std::uint16_t>(origin(i) & kOriginIndex);
        if (space) {
          // The space that would run over becomes the break itself.
          put(kControl, breakOrigin);
          put(kBreak, breakOrigin);
          ++wraps;
          lineWidth = 0;
          afterSpace = 0;
          lastSpace = SIZE_MAX;
          i += 1;
          continue;
        }
        if (lastSpace != SIZE_MAX) {
          // The line's last space becomes [BREAK]: one byte more, so what follows it moves on.
          const std::size_t tail = out.count - lastSpace - 1;
          std::memmove(&out.bytes[lastSpace + 2], &out.bytes[lastSpace + 1], tail);
          std::memmove(&out.origins[lastSpace + 2], &out.origins[lastSpace + 1], tail * sizeof out.origins[0]);
          const auto spaceOrigin = static_cast<std::uint16_t>(out.origins[lastSpace] & kOriginIndex);
          out.bytes[lastSpace] = kControl;
          out.bytes[lastSpace + 1] = kBreak;
          out.origins[lastSpace] = spaceOrigin;
          out.origins[lastSpace + 1] = spaceOrigin;
          ++out.count;
          ++wraps;
          lineWidth = afterSpace;
          lastSpace = SIZE_MAX;
        }
      }
      if (space) {
        lastSpace = out.count;
        afterSpace = 0;
      } else {
        afterSpace += width;
      }
      lineWidth += width;
    } else if (glyph.kind == GlyphKind::kLine || glyph.kind == GlyphKind::kWindow) {
      lineWidth = 0;
      afterSpace = 0;
      lastSpace = SIZE_MAX;
    } else if (glyph.kind == GlyphKind::kSize) {
      wide = glyph.role == CodeRole::kWide || glyph.role == CodeRole::kBig;
    }
    for (std::size_t k = 0; k < glyph.length; ++k) put(bytes[i + k], origin(i + k));
    i += glyph.length;
  }
  // From the end code on, the bytes are not shown: they stay as they are.
  for (; i < bytes.size(); ++i) put(bytes[i], origin(i));
  return wraps;
}

void CheckTextBox(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                  bool wrapped, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, origins, box, box.width, box.lines,
      [&](const LaidLine& line) {
        if (line.overflow == SIZE_MAX) return;
        const std::size_t at = OriginIndex(origins, line.overflow);
        if (wrapped) {
          WordTooWide(report, subject, at, line.width, box.width);
        } else {
          LineTooWide(report, subject, at, line.width, box.width, ShownIn::kTextBox);
        }
      },
      [&](std::uint64_t lines, std::size_t firstExcess) {
        if (firstExcess != SIZE_MAX) WindowTooTall(report, subject, OriginIndex(origins, firstExcess), lines, box.lines);
      });
}

void CheckFieldWidth(std::span<const std::uint8_t> bytes, const std::uint16_t* origins, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report) {
  LayOutText(
      bytes, origins, box, limit, 0,
      [&](const LaidLine& line) {
        if (line.overflow != SIZE_MAX) {
          LineTooWide(report, subject, OriginIndex(origins, line.overflow), line.width, limit, in);
        }
      },
      [](std::uint64_t, std::size_t) {});
}
