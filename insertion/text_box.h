#pragma once
// The game's text box: how wide a line of text may be and how many lines a window holds, and
// how the game lays a text out in it:
// - every plain character of the text is one character, of its code's width; a table name (its
//   code and the 00 after it) is one character of its code's width;
// - the bytes of the other bracket groups are read as the game reads them: FF and the byte after
//   it are a control code (FF 11, PAUSE, takes one byte more), with no width, except the player
//   names FF 81-FF 84, which count as the project's `name` width; FE and the byte after it are
//   one character (a symbol, such as FE F8, the heart); every other byte is one character;
// - FF 05 ([BREAK]) starts a new line; FF 01 ([WAIT]) and FF 02 ([NEWWIN]) end the window, and
//   the next character or line code starts a new one; FF 00 ([END]) ends the text. The project
//   can name more codes that start a line or a window;
// - FF 1C ([SIZE_WIDE]) and FF 1E ([SIZE_BIG]) double the width of the characters after them,
//   FF 1D ([SIZE_TALL]) and FF 1E make each line they are in count as two, and FF 1F
//   ([SIZE_NORMAL]) ends both; each size code sets the size anew.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "encoding/encoder.h"

// What the game does at a control code FF xx.
enum class CodeRole : std::uint8_t { kNone, kEnd, kLine, kWindow, kPause, kWide, kTall, kBig, kNormal, kName };

constexpr std::array<std::uint32_t, 256> kUnitWidths = [] {
  std::array<std::uint32_t, 256> widths{};
  widths.fill(1);
  return widths;
}();

constexpr std::array<CodeRole, 256> kGameCodeRoles = [] {
  std::array<CodeRole, 256> roles{};
  roles[0x00] = CodeRole::kEnd;
  roles[0x01] = CodeRole::kWindow;
  roles[0x02] = CodeRole::kWindow;
  roles[0x05] = CodeRole::kLine;
  roles[0x11] = CodeRole::kPause;
  roles[0x1C] = CodeRole::kWide;
  roles[0x1D] = CodeRole::kTall;
  roles[0x1E] = CodeRole::kBig;
  roles[0x1F] = CodeRole::kNormal;
  for (std::size_t name = 0x81; name <= 0x84; ++name) roles[name] = CodeRole::kName;
  return roles;
}();

struct TextBox {
  std::uint64_t width = 0;  // in width units; 0: the project gives no box
  std::uint64_t lines = 0;  // lines a window holds
  std::array<std::uint32_t, 256> charWidths = kUnitWidths;    // one-byte codes
  std::array<std::uint32_t, 256> symbolWidths = kUnitWidths;  // FE xx
  std::uint32_t nameWidth = 0;                                // each of FF 81-FF 84
  std::array<CodeRole, 256> codeRoles = kGameCodeRoles;       // FF xx
  bool wrap = false;
  int spaceCode = -1;  // the byte of a plain space, where wrapping breaks (-1: the table has none)
  std::uint64_t enemyWidth = 0;  // the width an enemy name shows in, or 0
  std::uint64_t menuWidth = 0;   // the width a menu text shows in, or 0
};

inline bool HasBox(const TextBox& box) { return box.width > 0; }

// One character or code of a text, as the game reads it at a byte.
enum class GlyphKind : std::uint8_t { kChar, kLine, kWindow, kEnd, kSize, kCode };
struct Glyph {
  GlyphKind kind = GlyphKind::kCode;
  std::size_t length = 1;  // its bytes
  std::uint64_t units = 0;  // a character's width at normal size
  CodeRole role = CodeRole::kNone;
};

// The glyph at byte i of a bracket group's bytes (bytes ends with the group).
inline Glyph ReadGlyph(std::span<const std::uint8_t> bytes, std::size_t i, const TextBox& box) {
  const std::uint8_t b = bytes[i];
  const bool hasNext = i + 1 < bytes.size();
  if (b == 0xFE && hasNext) return {GlyphKind::kChar, 2, box.symbolWidths[bytes[i + 1]], CodeRole::kNone};
  if (b != 0xFF) return {GlyphKind::kChar, 1, box.charWidths[b], CodeRole::kNone};
  if (!hasNext) return {};
  const CodeRole role = box.codeRoles[bytes[i + 1]];
  switch (role) {
    case CodeRole::kEnd:
      return {GlyphKind::kEnd, 2, 0, role};
    case CodeRole::kLine:
      return {GlyphKind::kLine, 2, 0, role};
    case CodeRole::kWindow:
      return {GlyphKind::kWindow, 2, 0, role};
    case CodeRole::kPause:
      return {GlyphKind::kCode, i + 2 < bytes.size() ? 3u : 2u, 0, role};
    case CodeRole::kWide:
    case CodeRole::kTall:
    case CodeRole::kBig:
    case CodeRole::kNormal:
      return {GlyphKind::kSize, 2, 0, role};
    case CodeRole::kName:
      return {GlyphKind::kChar, 2, box.nameWidth, role};
    case CodeRole::kNone:
      break;
  }
  return {GlyphKind::kCode, 2, 0, role};
}

// One line as laid out: its width, whether it counts as two lines, the byte that starts it (a
// line code, a space that wrapping turns into one, or the first character of a window) and the
// first byte of the first character that no longer fits in limit (SIZE_MAX: none).
struct LaidLine {
  std::uint64_t width = 0;
  bool tall = false;
  std::size_t start = 0;
  std::size_t overflow = SIZE_MAX;
};

// Where wrapping breaks a text: the bytes of the plain spaces that become [BREAK], in order.
constexpr std::size_t kMostBreaks = kWorkSize;
struct TextBreaks {
  std::array<std::size_t, kMostBreaks> at;
  std::size_t count = 0;
};

// Lays bytes out (groups: the text's bracket groups), calling onLine(line) at the end of every
// line and onWindow(lines, first) at the end of every window, with the lines it holds (a tall
// line counting two) and the start of its first line past maxLines (SIZE_MAX: none; maxLines 0
// counts none). Lines wider than limit have their overflow set.
// With breaks, the text is wrapped to limit as it is laid out, greedily, word by word: where a
// character would make its line wider, the line's last plain space becomes a break; a space that
// would itself, or that stands where the line is already too wide, becomes one. A word with no
// space before it on its line stays as it is. The lines are those of the wrapped text, and the
// spaces that become breaks are added to breaks.
template <typename OnLine, typename OnWindow>
void LayOutText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                std::uint64_t limit, std::uint64_t maxLines, TextBreaks* breaks, OnLine&& onLine,
                OnWindow&& onWindow) {
  unsigned wideShift = 0;  // 1: characters are drawn twice as wide
  bool tall = false;
  LaidLine line;
  bool lineStarted = false;
  std::uint64_t used = 0;
  std::size_t firstExcess = SIZE_MAX;
  bool windowPending = false;
  // The line's last plain space, while wrapping: where it stands, its width, and the width and
  // height of the line after it and before it.
  std::size_t lastSpace = SIZE_MAX;
  std::uint64_t spaceWidth = 0;
  std::uint64_t afterSpace = 0;
  bool tallBefore = false;
  bool tallAfter = false;
  const bool wrap = breaks != nullptr && box.spaceCode >= 0;
  // The characters' widths when drawn wide, made when a text first needs them.
  std::array<std::uint32_t, 256> doubled;
  bool doubledMade = false;
  const auto spaceByte = static_cast<std::uint8_t>(box.spaceCode < 0 ? 0 : box.spaceCode);

  const auto endLine = [&] {
    onLine(line);
    used += line.tall ? 2 : 1;
    if (maxLines > 0 && used > maxLines && firstExcess == SIZE_MAX) firstExcess = line.start;
    line = LaidLine{};
    lineStarted = false;
    lastSpace = SIZE_MAX;
  };
  // A new line that starts at byte at: a line code, or a space that becomes a break.
  const auto breakLine = [&](std::size_t at) {
    if (!lineStarted) line.start = at;
    endLine();
    line.start = at;
    lineStarted = true;
  };
  // A window code ends its window only when something follows it.
  const auto openPending = [&](std::size_t at) {
    windowPending = false;
    endLine();
    onWindow(used, firstExcess);
    used = 0;
    firstExcess = SIZE_MAX;
    line.start = at;
    lineStarted = true;
  };
  // The line ends before its last space, which becomes the break; what followed the space is
  // the new line's start.
  const auto breakAtLastSpace = [&] {
    breaks->at[breaks->count++] = lastSpace;
    const std::size_t broken = lastSpace;
    const std::uint64_t rest = afterSpace;
    const bool restTall = tallAfter;
    line.width -= rest + spaceWidth;
    line.tall = tallBefore;
    breakLine(broken);
    line.width = rest;
    line.tall = restTall;
  };
  // A character at byte at, units wide at normal size; space: a plain space.
  const auto character = [&](std::size_t at, std::uint64_t units, bool space) {
    if (windowPending) openPending(at);
    if (!lineStarted) {
      line.start = at;
      lineStarted = true;
    }
    const std::uint64_t width = units << wideShift;
    if (wrap && line.width + width > limit && (width > 0 || space)) {
      if (space) {
        // The space that would run over (or stands past the box) becomes the break itself.
        breaks->at[breaks->count++] = at;
        breakLine(at);
        return;
      }
      if (lastSpace != SIZE_MAX) breakAtLastSpace();
    }
    const bool tallSoFar = line.tall;
    line.width += width;
    line.tall = line.tall || tall;
    if (line.width > limit && width > 0 && line.overflow == SIZE_MAX) line.overflow = at;
    if (space && wrap) {
      tallBefore = tallSoFar;
      lastSpace = at;
      spaceWidth = width;
      afterSpace = 0;
      tallAfter = false;
    } else {
      afterSpace += width;
      tallAfter = tallAfter || tall;
    }
  };

  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  std::size_t next = 0;  // the next group
  bool ended = false;
  while (!ended) {
    const std::size_t runEnd = next < groups.size() ? groups[next].bytesStart : size;
    while (pos < runEnd) {
      if (lineStarted && !windowPending) {
        // A run of plain characters that fit: most of every text, summed in a tight loop, four
        // at a time while they fit.
        const std::uint32_t* widths = wideShift == 0 ? box.charWidths.data() : doubled.data();
        const std::uint64_t before = line.width;
        std::uint64_t width = before;
        const std::size_t first = pos;
        while (pos + 4 <= runEnd) {
          const std::uint64_t four = width + widths[bytes[pos]] + widths[bytes[pos + 1]] + widths[bytes[pos + 2]] +
                                     widths[bytes[pos + 3]];
          if (four > limit) break;
          width = four;
          pos += 4;
        }
        while (pos < runEnd) {
          const std::uint64_t wider = width + widths[bytes[pos]];
          if (wider > limit) break;
          width = wider;
          ++pos;
        }
        if (pos != first) {
          // While wrapping, the run's last space is where the line may break later: found from
          // the run's end back, with the width after it.
          std::size_t space = pos;
          std::uint64_t after = 0;
          if (wrap) {
            while (space > first && bytes[space - 1] != spaceByte) after += widths[bytes[--space]];
          }
          if (wrap && space > first) {
            --space;
            tallBefore = line.tall || (tall && space != first);
            lastSpace = space;
            spaceWidth = widths[spaceByte];
            afterSpace = after;
            tallAfter = tall && space + 1 != pos;
          } else {
            afterSpace += width - before;
            tallAfter = tallAfter || tall;
          }
          line.width = width;
          line.tall = line.tall || tall;
          if (pos == runEnd) break;
        }
        if (wrap) {
          // A plain character that does not fit: the line breaks at it, if it is a space, or
          // at its last space, and the run goes on.
          const std::uint8_t c = bytes[pos];
          if (c == spaceByte) {
            breaks->at[breaks->count++] = pos;
            endLine();
            line.start = pos;
            lineStarted = true;
            ++pos;
            continue;
          }
          if (lastSpace != SIZE_MAX && widths[c] > 0) {
            breakAtLastSpace();
            continue;
          }
        }
      }
      const std::uint8_t c = bytes[pos];
      character(pos, box.charWidths[c], wrap && c == spaceByte);
      ++pos;
    }
    if (next == groups.size()) break;
    const BracketGroup& span = groups[next++];
    pos = span.bytesEnd;
    if (span.bytesEnd == span.bytesStart) continue;
    if (span.name) {
      character(span.bytesStart, box.charWidths[bytes[span.bytesStart]], false);
      continue;
    }
    const std::span<const std::uint8_t> group = bytes.first(span.bytesEnd);
    for (std::size_t i = span.bytesStart; i < span.bytesEnd;) {
      const Glyph glyph = ReadGlyph(group, i, box);
      switch (glyph.kind) {
        case GlyphKind::kChar:
          character(i, glyph.units, false);
          break;
        case GlyphKind::kLine:
          if (windowPending) openPending(i);
          breakLine(i);
          break;
        case GlyphKind::kWindow:
          windowPending = true;
          break;
        case GlyphKind::kSize:
          wideShift = glyph.role == CodeRole::kWide || glyph.role == CodeRole::kBig ? 1 : 0;
          if (wideShift != 0 && !doubledMade) {
            for (std::size_t k = 0; k < doubled.size(); ++k) doubled[k] = 2 * box.charWidths[k];
            doubledMade = true;
          }
          tall = glyph.role == CodeRole::kTall || glyph.role == CodeRole::kBig;
          break;
        case GlyphKind::kEnd:
          ended = true;
          break;
        case GlyphKind::kCode:
          break;
      }
      if (ended) break;
      i += glyph.length;
    }
  }
  endLine();
  onWindow(used, firstExcess);
}

// The wrapped text: bytes with each break's space turned into [BREAK] (FF 05), and its groups,
// the breaks among them.
constexpr std::size_t kWrappedSize = 2 * kWorkSize;
struct WrappedText {
  std::array<std::uint8_t, kWrappedSize> bytes;
  std::size_t count = 0;
  std::vector<BracketGroup> groups;
};
void ApplyBreaks(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBreaks& breaks,
                 WrappedText& out);

// Wraps bytes to the box, as LayOutText does; returns the number of spaces turned into breaks.
std::uint64_t WrapText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                       WrappedText& out);

// The check of a script text (bytes, with its groups) against the box: lines too wide and windows
// with too many lines. With breaks, the text is wrapped to the box as it is checked (the
// spaces that become breaks are added to breaks), and a line too wide is a word too wide.
void CheckTextBox(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                  TextBreaks* breaks, const Subject& subject, Reporter& report);

// The check of an enemy name's or a menu text's lines against the width they show in.
void CheckFieldWidth(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report);
