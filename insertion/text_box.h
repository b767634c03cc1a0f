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
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "encoding/encoder.h"

// What the game does at a control code FF xx.
enum class CodeRole : std::uint8_t { kNone, kEnd, kLine, kWindow, kPause, kWide, kTall, kBig, kNormal, kName };

// The widths of a code's characters, in width units, by the code's (last) byte. 64 bits wide, so
// that a text's widths are summed straight from the table.
using CodeWidths = std::array<std::uint64_t, 256>;

constexpr CodeWidths kUnitWidths = [] {
  CodeWidths widths{};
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

// The keyword of control code FF second ("END" for FF 00), or "" for a code without one.
std::string_view ControlCodeKeyword(std::uint32_t second);

struct TextBox {
  std::uint64_t width = 0;  // in width units; 0: the project gives no box
  std::uint64_t lines = 0;  // lines a window holds
  CodeWidths charWidths = kUnitWidths;                   // one-byte codes
  CodeWidths symbolWidths = kUnitWidths;                 // FE xx
  std::uint32_t nameWidth = 0;                           // each of FF 81-FF 84
  std::array<CodeRole, 256> codeRoles = kGameCodeRoles;  // FF xx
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
// The state of one text's layout while LayOutText goes through it (see there).
template <typename OnLine, typename OnWindow>
struct TextLayout {
  // What the layout is of.
  const std::uint8_t* text;
  std::span<const std::uint8_t> bytes;
  const std::uint64_t* widths;
  const std::uint64_t* sums;  // the plain characters' widths, summed (see PlainWidths)
  const TextBox& box;
  std::uint64_t limit;
  std::uint64_t mostLines;
  TextBreaks* breaks;
  OnLine& onLine;
  OnWindow& onWindow;
  bool wrap;
  unsigned spaceByte;  // the byte of a plain space while wrapping; without wrapping none (256)
  // Where it stands.
  unsigned wideShift = 0;  // 1: characters are drawn twice as wide
  bool tall = false;
  LaidLine line{};
  bool lineStarted = false;
  std::uint64_t used = 0;
  std::size_t firstExcess = SIZE_MAX;
  bool windowPending = false;
  // The line's last plain space, while wrapping: where it stands, the line's width before it,
  // its own width, and whether the line is tall before it and after it. The width after it is
  // what the line has grown by since.
  std::size_t lastSpace = SIZE_MAX;
  std::uint64_t beforeSpace = 0;
  std::uint64_t spaceWidth = 0;
  bool tallBefore = false;
  bool tallAfter = false;

  // A plain space that becomes a break (only while wrapping, when there are breaks to add to).
  void AddBreak(std::size_t at) {
    if (breaks != nullptr) breaks->at[breaks->count++] = at;
  }
  void EndLine() {
    onLine(line);
    used += line.tall ? 2 : 1;
    if (used > mostLines && firstExcess == SIZE_MAX) firstExcess = line.start;
    line = LaidLine{};
    lastSpace = SIZE_MAX;
  }
  // The line ends; the next starts at byte at (a line code, or a space that becomes a break).
  void BreakLine(std::size_t at) {
    if (!lineStarted) line.start = at;
    EndLine();
    line.start = at;
    lineStarted = true;
  }
  // A window code ends its window only when something follows it.
  void OpenPending(std::size_t at) {
    windowPending = false;
    EndLine();
    onWindow(used, firstExcess);
    used = 0;
    firstExcess = SIZE_MAX;
    line.start = at;
    lineStarted = true;
  }
  // The line ends before its last space, which becomes the break; what followed the space is
  // the new line's start.
  void BreakAtLastSpace() {
    AddBreak(lastSpace);
    const std::uint64_t rest = line.width - beforeSpace - spaceWidth;
    line.width = beforeSpace;
    line.tall = tallBefore;
    BreakLine(lastSpace);
    line.width = rest;
    line.tall = tallAfter;
  }
  // A character at byte at, units wide at normal size; space: a plain space (while wrapping).
  void Character(std::size_t at, std::uint64_t units, bool space) {
    if (windowPending) OpenPending(at);
    if (!lineStarted) {
      line.start = at;
      lineStarted = true;
    }
    const std::uint64_t width = units << wideShift;
    if (line.width + width > limit && (width > 0 || space)) {
      if (space) {
        // The space that would run over (or stands past the box) becomes the break itself.
        AddBreak(at);
        BreakLine(at);
        return;
      }
      if (lastSpace != SIZE_MAX) BreakAtLastSpace();
    }
    const bool tallSoFar = line.tall;
    line.width += width;
    line.tall = line.tall || tall;
    if (line.width > limit && width > 0 && line.overflow == SIZE_MAX) line.overflow = at;
    if (space) {
      tallBefore = tallSoFar;
      lastSpace = at;
      beforeSpace = line.width - width;
      spaceWidth = width;
      tallAfter = false;
    } else {
      tallAfter = tallAfter || tall;
    }
  }

  // The end of the plain characters from first on (up to runEnd) that fit on a line that is
  // width wide, drawn at their width shifted by shift: the run's widths are summed already, so
  // the end is searched for.
  std::size_t FitIn(std::size_t first, std::size_t runEnd, std::uint64_t width, unsigned shift = 0) const {
    if (width > limit) return first;
    const std::uint64_t most = sums[first] + ((limit - width) >> shift);
    if (sums[runEnd] <= most) return runEnd;
    // The last of [first, runEnd) whose sum is at most most: the sums never fall.
    std::size_t low = first;
    for (std::size_t count = runEnd - first; count > 1;) {
      const std::size_t half = count / 2;
      low = sums[low + half] <= most ? low + half : low;
      count -= half;
    }
    return low;
  }

  // Characters at normal size on a line that fits: most of every text. The line's state is kept
  // in locals while the run is laid out line by line: the characters that fit found from their
  // summed widths, and where one does not fit, the line broken at a space. False when the run
  // ends.
  bool FittingRun(std::size_t& pos, std::size_t runEnd) {
    std::uint64_t width = line.width;
    std::size_t start = line.start;
    std::size_t space = lastSpace;
    std::uint64_t before = beforeSpace;
    std::uint64_t spaced = spaceWidth;
    const auto endFittingLine = [&](std::uint64_t lineWidth) {
      LaidLine laid;
      laid.width = lineWidth;
      laid.start = start;
      onLine(laid);
      ++used;
      if (used > mostLines && firstExcess == SIZE_MAX) firstExcess = start;
    };
    for (;;) {
      const std::size_t first = pos;
      pos = FitIn(first, runEnd, width);
      width += sums[pos] - sums[first];
      const unsigned c = pos < runEnd ? text[pos] : 0u;
      if (pos < runEnd && c == spaceByte) {
        // A space that does not fit becomes the break.
        AddBreak(pos);
        endFittingLine(width);
        start = pos;
        width = 0;
        space = SIZE_MAX;
        ++pos;
        continue;
      }
      if (wrap && pos != first) {
        // The last space of the characters that fit, found from their end back.
        std::size_t at = pos;
        while (at > first && text[at - 1] != spaceByte) --at;
        if (at > first) {
          space = at - 1;
          spaced = widths[spaceByte];
          before = width - (sums[pos] - sums[at]) - spaced;
        }
      }
      if (pos == runEnd || space == SIZE_MAX || widths[c] == 0) break;
      // The line ends before its last space, which becomes the break; the character that
      // did not fit is laid out again on the new line.
      AddBreak(space);
      endFittingLine(before);
      start = space;
      width -= before + spaced;
      space = SIZE_MAX;
    }
    line.width = width;
    line.start = start;
    lastSpace = space;
    beforeSpace = before;
    spaceWidth = spaced;
    tallBefore = false;
    tallAfter = false;
    if (pos == runEnd) return false;
    // The character at pos does not fit, and the line cannot break before it.
    const unsigned c = text[pos];
    Character(pos, widths[c], false);
    ++pos;
    return true;
  }

  // What follows a run of plain characters on a started line.
  enum class Next : std::uint8_t { kRunEnds, kNextByte, kOneCharacter };
  Next PlainRun(std::size_t& pos, std::size_t runEnd) {
    const std::size_t first = pos;
    std::uint64_t width = line.width;
    const bool fits = line.overflow == SIZE_MAX;
    if (fits) {
      // The plain characters that fit, at the size they are drawn in.
      pos = FitIn(first, runEnd, width, wideShift);
    } else if (wrap) {
      // The line is already wider than the box: only a space, which breaks it while
      // wrapping, changes what follows.
      while (pos < runEnd && text[pos] != spaceByte) ++pos;
    } else {
      pos = runEnd;
    }
    width += (sums[pos] - sums[first]) << wideShift;
    const bool atEnd = pos == runEnd;
    const unsigned c = atEnd ? 0u : text[pos];
    const bool spaceNext = !atEnd && c == spaceByte;
    if (pos != first) {
      // While wrapping, the last space of the characters that fit is where the line may
      // break later, found from their end back (not needed where a space follows them: the
      // line breaks there).
      const bool tallSoFar = line.tall;
      line.width = width;
      line.tall = line.tall || tall;
      bool spaceFound = false;
      if (wrap && fits && !spaceNext) {
        std::size_t space = pos;
        std::uint64_t after = 0;
        while (space > first && text[space - 1] != spaceByte) after += widths[text[--space]];
        if (space > first) {
          --space;
          spaceFound = true;
          lastSpace = space;
          spaceWidth = widths[spaceByte] << wideShift;
          beforeSpace = width - (after << wideShift) - spaceWidth;
          tallBefore = tallSoFar || (tall && space != first);
          tallAfter = tall && space + 1 != pos;
        }
      }
      if (!spaceFound) tallAfter = tallAfter || tall;
      if (atEnd) return Next::kRunEnds;
    }
    if (spaceNext) {
      // A space that does not fit becomes the break.
      AddBreak(pos);
      BreakLine(pos);
      ++pos;
      return Next::kNextByte;
    }
    if (lastSpace != SIZE_MAX && widths[c] > 0) {
      // A character that does not fit: the line ends before its last space, which becomes
      // the break; the character is laid out again on the new line.
      BreakAtLastSpace();
      return Next::kNextByte;
    }
    return Next::kOneCharacter;
  }

  // A bracket group's glyphs; true at the end code, which ends the layout.
  bool Group(const BracketGroup& span) {
    if (span.bytesEnd == span.bytesStart) return false;
    if (span.name) {
      Character(span.bytesStart, widths[text[span.bytesStart]], false);
      return false;
    }
    const std::span<const std::uint8_t> group = bytes.first(span.bytesEnd);
    for (std::size_t i = span.bytesStart; i < span.bytesEnd;) {
      const Glyph glyph = ReadGlyph(group, i, box);
      switch (glyph.kind) {
        case GlyphKind::kChar:
          Character(i, glyph.units, false);
          break;
        case GlyphKind::kLine:
          if (windowPending) OpenPending(i);
          BreakLine(i);
          break;
        case GlyphKind::kWindow:
          windowPending = true;
          break;
        case GlyphKind::kSize:
          wideShift = glyph.role == CodeRole::kWide || glyph.role == CodeRole::kBig ? 1 : 0;
          tall = glyph.role == CodeRole::kTall || glyph.role == CodeRole::kBig;
          break;
        case GlyphKind::kEnd:
          return true;
        case GlyphKind::kCode:
          break;
      }
      i += glyph.length;
    }
    return false;
  }
};

// Sums the widths of the plain characters of bytes (groups: its bracket groups) into sums, as
// the encoder does with PlainWidths.
void SumPlainWidths(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                    std::span<std::uint64_t> sums);

// LayOutText, with the plain characters' widths summed already in sums (see PlainWidths).
template <typename OnLine, typename OnWindow>
void LayOutSummedText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                      std::uint64_t limit, std::uint64_t maxLines, TextBreaks* breaks, const std::uint64_t* sums,
                      OnLine&& onLine, OnWindow&& onWindow) {
  const bool wrap = breaks != nullptr && box.spaceCode >= 0;
  using Layout = TextLayout<OnLine, OnWindow>;
  Layout layout{bytes.data(), bytes, box.charWidths.data(), sums, box, limit, maxLines > 0 ? maxLines : UINT64_MAX,
                breaks, onLine, onWindow, wrap, wrap ? static_cast<unsigned>(box.spaceCode) : 256u};
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  std::size_t next = 0;  // the next group
  for (;;) {
    const std::size_t runEnd = next < groups.size() ? groups[next].bytesStart : size;
    while (pos < runEnd) {
      if (layout.lineStarted && !layout.windowPending && layout.wideShift == 0 && !layout.tall && !layout.line.tall &&
          layout.line.overflow == SIZE_MAX) {
        if (!layout.FittingRun(pos, runEnd)) break;
        continue;
      }
      if (layout.lineStarted && !layout.windowPending) {
        const typename Layout::Next after = layout.PlainRun(pos, runEnd);
        if (after == Layout::Next::kRunEnds) break;
        if (after == Layout::Next::kNextByte) continue;
      }
      const unsigned c = layout.text[pos];
      layout.Character(pos, layout.widths[c], c == layout.spaceByte);
      ++pos;
    }
    if (next == groups.size()) break;
    const BracketGroup& span = groups[next++];
    pos = span.bytesEnd;
    if (layout.Group(span)) break;
  }
  layout.EndLine();
  onWindow(layout.used, layout.firstExcess);
}

template <typename OnLine, typename OnWindow>
void LayOutText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                std::uint64_t limit, std::uint64_t maxLines, TextBreaks* breaks, OnLine&& onLine,
                OnWindow&& onWindow) {
  // A text read back after wrapping is longer than the work buffer can be.
  std::array<std::uint64_t, 2 * kWorkSize + 1> sums;
  SumPlainWidths(bytes, groups, box, sums);
  LayOutSummedText(bytes, groups, box, limit, maxLines, breaks, sums.data(), onLine, onWindow);
}

// The wrapped text: bytes with each break's space turned into [BREAK] (FF 05), and its groups,
// the breaks among them.
constexpr std::size_t kWrappedSize = 2 * kWorkSize;
struct WrappedText {
  std::array<std::uint8_t, kWrappedSize> bytes;
  std::size_t count = 0;
  std::vector<BracketGroup> groups;
};

// Writes bytes to out with each break's space turned into FF 05; returns the count written.
std::size_t ApplyBreaks(std::span<const std::uint8_t> bytes, const TextBreaks& breaks,
                        std::array<std::uint8_t, kWrappedSize>& out);

// Turns a text's groups (groups from `from` on) into those of its wrapped text, in place: each
// break is a group of its own, two bytes for the space's one, and the groups after it move on
// by one byte.
void AddBreakGroups(std::vector<BracketGroup>& groups, std::size_t from, const TextBreaks& breaks);

// Wraps bytes to the box, as LayOutText does; returns the number of spaces turned into breaks.
std::uint64_t WrapText(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                       WrappedText& out);

// The check of a script text (bytes, with its groups, and the widths of its plain characters
// summed in sums as PlainWidths has them) against the box: lines too wide and windows with too
// many lines. With breaks, the text is wrapped to the box as it is checked (the spaces that
// become breaks are added to breaks), and a line too wide is a word too wide.
void CheckTextBox(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                  const std::uint64_t* sums, TextBreaks* breaks, const Subject& subject, Reporter& report);

// The check of an enemy name's or a menu text's lines against the width they show in.
void CheckFieldWidth(std::span<const std::uint8_t> bytes, std::span<const BracketGroup> groups, const TextBox& box,
                     std::uint64_t limit, ShownIn in, const Subject& subject, Reporter& report);
