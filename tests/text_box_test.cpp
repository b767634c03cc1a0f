#include "insertion/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/encoder.h"
#include "encoding/table.h"
#include "insertion/project_file.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// What a text is made of, for the plain model of the layout rule.
enum class Piece { kChar, kSpace, kBreak, kWindow, kWide, kTall, kBig, kNormal, kName, kTableName, kSymbol, kCode };

struct Token {
  Piece piece;
  std::string text;  // as written in the script
  char c = 0;        // kChar: the character
};

// A line and a window as the layout rule says, read from the pieces of a text.
struct ModelLine {
  std::uint64_t width = 0;
  bool tall = false;
  std::size_t overflow = SIZE_MAX;  // the text index of the first character past the box
};
struct Model {
  std::vector<ModelLine> lines;
  std::vector<std::uint64_t> windows;  // the lines of each window, a tall line counting two
};

struct Widths {
  std::array<std::uint32_t, 256> chars{};  // by character
  std::uint32_t space = 1;
  std::uint32_t name = 0;
  std::uint32_t hero = 1;
  std::uint32_t heart = 1;
};

// The layout rule, written out plainly: characters add their width (doubled after [SIZE_WIDE]
// or [SIZE_BIG], until [SIZE_NORMAL] or another size); [BREAK] ends a line; [WAIT] and
// [NEWWIN] end the window once something follows them; a line counts two when a character of
// it is drawn tall.
Model Lay(const std::vector<Token>& tokens, const Widths& widths, std::uint64_t limit) {
  Model model;
  ModelLine line;
  std::uint64_t window = 0;
  bool wide = false;
  bool tall = false;
  bool pending = false;
  std::size_t at = 0;
  const auto endLine = [&] {
    model.lines.push_back(line);
    window += line.tall ? 2 : 1;
    line = ModelLine{};
  };
  const auto open = [&] {
    if (!pending) return;
    pending = false;
    endLine();
    model.windows.push_back(window);
    window = 0;
  };
  for (const Token& token : tokens) {
    std::uint64_t units = 0;
    bool drawn = true;
    switch (token.piece) {
      case Piece::kChar:
        units = widths.chars[static_cast<unsigned char>(token.c)];
        break;
      case Piece::kSpace:
        units = widths.space;
        break;
      case Piece::kName:
        units = widths.name;
        break;
      case Piece::kTableName:
        units = widths.hero;
        break;
      case Piece::kSymbol:
        units = widths.heart;
        break;
      case Piece::kBreak:
        open();
        endLine();
        drawn = false;
        break;
      case Piece::kWindow:
        pending = true;
        drawn = false;
        break;
      case Piece::kWide:
      case Piece::kTall:
      case Piece::kBig:
      case Piece::kNormal:
        wide = token.piece == Piece::kWide || token.piece == Piece::kBig;
        tall = token.piece == Piece::kTall || token.piece == Piece::kBig;
        drawn = false;
        break;
      case Piece::kCode:
        drawn = false;
        break;
    }
    if (drawn) {
      open();
      const std::uint64_t width = wide ? 2 * units : units;
      line.width += width;
      line.tall = line.tall || tall;
      if (line.width > limit && width > 0 && line.overflow == SIZE_MAX) line.overflow = at;
    }
    at += token.text.size();
  }
  endLine();
  model.windows.push_back(window);
  return model;
}

class TextBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    Reporter quiet;
    quiet.mode = ReportMode::kCheck;
    table_ = std::make_unique<Table>();
    LoadTableFrom(*table_, ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt"), quiet);
  }

  // Converts text as the script pass does, with where each byte came from (and, with measured,
  // the widths of its plain characters summed).
  std::vector<std::uint8_t> Encode(const std::string& text, std::vector<BracketGroup>& groups,
                                   PlainWidths* measured = nullptr) {
    WorkBuffer work{};
    std::memcpy(work.data(), text.data(), text.size());
    work[text.size()] = '\n';
    int count = 0;
    Reporter quiet;
    quiet.mode = ReportMode::kCheck;
    ConvComplexString(work, count, *table_, Subject{}, quiet, &groups, nullptr, measured);
    return {work.bytes.begin(), work.bytes.begin() + count};
  }

  std::unique_ptr<Table> table_;
};

const std::vector<Token>& Pieces() {
  static const std::vector<Token> pieces = {
      {Piece::kChar, "a", 'a'},        {Piece::kChar, "b", 'b'},       {Piece::kChar, "W", 'W'},
      {Piece::kChar, "i", 'i'},        {Piece::kChar, "m", 'm'},       {Piece::kSpace, " ", ' '},
      {Piece::kSpace, " ", ' '},       {Piece::kSpace, " ", ' '},      {Piece::kBreak, "[BREAK]"},
      {Piece::kWindow, "[WAIT]"},      {Piece::kWindow, "[NEWWIN]"},   {Piece::kWide, "[SIZE_WIDE]"},
      {Piece::kTall, "[SIZE_TALL]"},   {Piece::kBig, "[SIZE_BIG]"},    {Piece::kNormal, "[SIZE_NORMAL]"},
      {Piece::kName, "[NAME1]"},       {Piece::kName, "[name3]"},      {Piece::kTableName, "[HERO]"},
      {Piece::kSymbol, "[HEART]"},     {Piece::kCode, "[PAUSE 3C]"},   {Piece::kCode, "[CENTER_H]"},
      {Piece::kCode, "[COLOR_ON]"},    {Piece::kCode, "[FF 30]"},
  };
  return pieces;
}

struct Generated {
  std::vector<Token> tokens;
  std::string text;
  TextBox box;
  Widths widths;
};

Generated Generate(std::mt19937_64& random) {
  Generated g;
  const auto pick = [&](std::uint64_t n) { return static_cast<std::uint64_t>(random() % n); };
  g.box.width = 4 + pick(20);
  g.box.spaceCode = 0x20;
  g.box.lines = 1 + pick(4);
  for (const char c : {'a', 'b', 'W', 'i', 'm'}) {
    const auto units = static_cast<std::uint32_t>(pick(4));
    g.widths.chars[static_cast<unsigned char>(c)] = units;
    g.box.charWidths[static_cast<unsigned char>(c)] = units;
  }
  g.widths.space = static_cast<std::uint32_t>(pick(3));
  g.box.charWidths[0x20] = g.widths.space;
  g.widths.hero = static_cast<std::uint32_t>(pick(6));
  g.box.charWidths[0xE0] = g.widths.hero;
  g.widths.heart = static_cast<std::uint32_t>(pick(3));
  g.box.symbolWidths[0xF8] = g.widths.heart;
  g.widths.name = static_cast<std::uint32_t>(pick(9));
  g.box.nameWidth = g.widths.name;
  const std::vector<Token>& pieces = Pieces();
  const std::uint64_t length = pick(60);
  for (std::uint64_t i = 0; i < length; ++i) {
    // Mostly characters and spaces, as texts are.
    const std::uint64_t roll = pick(10);
    const Token& token = roll < 6 ? pieces[pick(6)] : roll < 8 ? pieces[6 + pick(pieces.size() - 6)] : pieces[5];
    g.tokens.push_back(token);
    g.text += token.text;
  }
  g.text += "[END]";
  return g;
}

// The measurement holds against the plain model on generated texts: every line's width, height
// and first character past the box, and every window's lines; laid out from the widths the
// encoder summed as it converted the text as well. Wrapped, both lay the text out alike.
TEST_F(TextBoxTest, LayOutTextAgreesWithThePlainModel) {
  std::mt19937_64 random(20261221);
  for (int round = 0; round < 3000; ++round) {
    const Generated g = Generate(random);
    SCOPED_TRACE(g.text + " in a box " + std::to_string(g.box.width) + " by " + std::to_string(g.box.lines));
    auto groups = std::make_unique<std::vector<BracketGroup>>();
    auto measured = std::make_unique<PlainWidths>();
    measured->widths = g.box.charWidths.data();
    const std::vector<std::uint8_t> bytes = Encode(g.text, *groups, measured.get());
    const Model model = Lay(g.tokens, g.widths, g.box.width);
    std::vector<LaidLine> lines[2];
    std::vector<std::uint64_t> windows[2];
    std::vector<std::size_t> starts[2];
    auto breaks = std::make_unique<std::array<TextBreaks, 2>>();
    for (const std::size_t k : {0u, 1u}) {
      const bool summed = k == 1;
      const auto lay = [&](TextBreaks* into, auto&& onLine, auto&& onWindow) {
        if (summed) {
          LayOutSummedText(bytes, *groups, g.box, g.box.width, g.box.lines, into, measured->sums.data(), onLine,
                           onWindow);
        } else {
          LayOutText(bytes, *groups, g.box, g.box.width, g.box.lines, into, onLine, onWindow);
        }
      };
      lay(nullptr, [&](const LaidLine& line) { lines[k].push_back(line); },
          [&](std::uint64_t count, std::size_t) { windows[k].push_back(count); });
      lay(&(*breaks)[k], [&](const LaidLine& line) { starts[k].push_back(line.start); },
          [](std::uint64_t, std::size_t) {});
    }
    for (const std::size_t k : {0u, 1u}) {
      SCOPED_TRACE(k == 1 ? "from the encoder's sums" : "from the bytes");
      ASSERT_EQ(lines[k].size(), model.lines.size());
      for (std::size_t i = 0; i < model.lines.size(); ++i) {
        const LaidLine& line = lines[k][i];
        EXPECT_EQ(line.width, model.lines[i].width) << "line " << i;
        EXPECT_EQ(line.tall, model.lines[i].tall) << "line " << i;
        const std::size_t overflow = line.overflow == SIZE_MAX ? SIZE_MAX : TextIndexOf(*groups, line.overflow);
        EXPECT_EQ(overflow, model.lines[i].overflow) << "line " << i;
      }
      EXPECT_EQ(windows[k], model.windows);
    }
    EXPECT_EQ(starts[0], starts[1]);
    ASSERT_EQ((*breaks)[0].count, (*breaks)[1].count);
    EXPECT_TRUE(std::equal((*breaks)[0].at.begin(), (*breaks)[0].at.begin() + (*breaks)[0].count,
                           (*breaks)[1].at.begin()));
  }
}

// The wrapped text, read back with the same rule, has no line wider than the box unless that
// line is one word (no space in it); and wrapping only ever turns a plain space into [BREAK].
TEST_F(TextBoxTest, WrappedTextFitsUnlessAWordIsWiderThanTheBox) {
  std::mt19937_64 random(7);
  std::uint64_t wrappedSome = 0;
  std::uint64_t wordsTooWide = 0;
  for (int round = 0; round < 3000; ++round) {
    const Generated g = Generate(random);
    SCOPED_TRACE(g.text + " in a box " + std::to_string(g.box.width));
    auto groups = std::make_unique<std::vector<BracketGroup>>();
    const std::vector<std::uint8_t> bytes = Encode(g.text, *groups);
    auto wrapped = std::make_unique<WrappedText>();
    const std::uint64_t wraps = WrapText(bytes, *groups, g.box, *wrapped);
    wrappedSome += wraps > 0 ? 1 : 0;
    ASSERT_EQ(wrapped->count, bytes.size() + wraps);

    // Undoing every break that stands where a space stood gives the bytes back.
    std::vector<std::uint8_t> undone;
    std::uint64_t breaks = 0;
    for (std::size_t i = 0; i < wrapped->count; ++i) {
      const std::size_t from = TextIndexOf(wrapped->groups, i);
      if (wrapped->bytes[i] == 0xFF && i + 1 < wrapped->count && wrapped->bytes[i + 1] == 0x05 &&
          g.text[from] == ' ') {
        undone.push_back(0x20);
        ++breaks;
        ++i;
        continue;
      }
      undone.push_back(wrapped->bytes[i]);
    }
    EXPECT_EQ(undone, bytes);
    EXPECT_EQ(breaks, wraps);

    const std::span<const std::uint8_t> out(wrapped->bytes.data(), wrapped->count);
    std::vector<LaidLine> lines;
    LayOutText(
        out, wrapped->groups, g.box, g.box.width, 0, nullptr, [&](const LaidLine& line) { lines.push_back(line); },
        [](std::uint64_t, std::size_t) {});
    // Laying the text out while wrapping it gives the lines and windows of the wrapped text,
    // read back: the check measures what is written.
    std::vector<LaidLine> fused;
    std::vector<std::uint64_t> fusedWindows;
    std::vector<std::uint64_t> readWindows;
    TextBreaks breaksMade;
    LayOutText(
        bytes, *groups, g.box, g.box.width, g.box.lines, &breaksMade,
        [&](const LaidLine& line) { fused.push_back(line); },
        [&](std::uint64_t count, std::size_t) { fusedWindows.push_back(count); });
    LayOutText(
        out, wrapped->groups, g.box, g.box.width, g.box.lines, nullptr, [](const LaidLine&) {},
        [&](std::uint64_t count, std::size_t) { readWindows.push_back(count); });
    EXPECT_EQ(breaksMade.count, wraps);
    EXPECT_EQ(fusedWindows, readWindows);
    ASSERT_EQ(fused.size(), lines.size());
    const auto textIndex = [](std::span<const BracketGroup> from, std::size_t at) {
      return at == SIZE_MAX ? SIZE_MAX : TextIndexOf(from, at);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(fused[i].width, lines[i].width) << "line " << i;
      EXPECT_EQ(fused[i].tall, lines[i].tall) << "line " << i;
      EXPECT_EQ(textIndex(*groups, fused[i].overflow), textIndex(wrapped->groups, lines[i].overflow))
          << "line " << i;
      if (i > 0) {
        EXPECT_EQ(textIndex(*groups, fused[i].start), textIndex(wrapped->groups, lines[i].start))
            << "line " << i;
      }
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].overflow == SIZE_MAX) continue;
      ++wordsTooWide;
      // The line runs from its first character to the next line's start.
      const std::size_t end = i + 1 < lines.size() ? lines[i + 1].start : out.size();
      for (std::size_t k = lines[i].start; k < end; ++k) {
        const bool space = g.text[TextIndexOf(wrapped->groups, k)] == ' ' && out[k] == 0x20;
        EXPECT_FALSE(space && k > lines[i].start) << "a space at byte " << k << " of line " << i << " too wide";
      }
    }
  }
  // The generated texts do wrap, and some hold a word too wide for their box.
  EXPECT_GT(wrappedSome, 500u);
  EXPECT_GT(wordsTooWide, 50u);
}

// The project file's settings reach the box: a table that lacks a code refuses its width, and
// the codes named in it take their roles.
TEST_F(TextBoxTest, ProjectFileSettingsGiveTheBox) {
  ProjectSettings settings;
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  ReadProjectFile(settings,
                  "# a comment\r\n\r\nbox 28 3\r\nwidth 41-5A 2\r\nwidth FEF8 3\r\nname 8\r\nwrap\r\n"
                  "line_code FF40 FF41\r\nwindow_code FF42\r\nenemy_width 6\r\nmenu_width 7\r\n",
                  *table_, quiet);
  EXPECT_EQ(settings.errors, 0u);
  EXPECT_TRUE(settings.present);
  const TextBox& box = settings.box;
  EXPECT_EQ(box.width, 28u);
  EXPECT_EQ(box.lines, 3u);
  EXPECT_EQ(box.charWidths[0x41], 2u);
  EXPECT_EQ(box.charWidths[0x5A], 2u);
  EXPECT_EQ(box.charWidths[0x5B], 1u);
  EXPECT_EQ(box.symbolWidths[0xF8], 3u);
  EXPECT_EQ(box.nameWidth, 8u);
  EXPECT_TRUE(box.wrap);
  EXPECT_EQ(box.codeRoles[0x40], CodeRole::kLine);
  EXPECT_EQ(box.codeRoles[0x41], CodeRole::kLine);
  EXPECT_EQ(box.codeRoles[0x42], CodeRole::kWindow);
  EXPECT_EQ(box.codeRoles[0x05], CodeRole::kLine);
  EXPECT_EQ(box.enemyWidth, 6u);
  EXPECT_EQ(box.menuWidth, 7u);

  ProjectSettings bad;
  ReadProjectFile(bad, "width 7E 2\nwidth 80-8F 2\nwidth FF05 1\nwrap\nspace 0 1\n", *table_, quiet);
  EXPECT_EQ(bad.errors, 5u);
  EXPECT_FALSE(bad.box.wrap);
  EXPECT_EQ(bad.box.charWidths[0x7E], 1u);
}

}  // namespace
