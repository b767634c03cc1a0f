#include "encoding/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/control_codes.h"
#include "encoding/table.h"
#include "tests/support/tool_run.h"

namespace {

// The table every test converts with: the one the end-to-end cases use by default.
Table table;

struct Result {
  std::vector<std::uint8_t> bytes;
  std::string log;
};

Result Convert(const std::string& text) {
  WorkBuffer work{};
  std::memcpy(work.data(), text.data(), std::min(text.size(), kWorkSize - 1));
  int count = -1;
  testing::internal::CaptureStdout();
  Reporter report;
  ConvComplexString(work, count, table, Subject{}, report);
  Result result;
  result.log = testing::internal::GetCapturedStdout();
  EXPECT_GE(count, 0);
  result.bytes.assign(work.bytes.begin(), work.bytes.begin() + count);
  for (std::size_t i = static_cast<std::size_t>(count); i < kWorkSize; ++i) {
    if (work[i] != '\0') {
      ADD_FAILURE() << "work buffer not zero at " << i;
      break;
    }
  }
  return result;
}

struct Case {
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::string log;
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Result result = Convert(c.text);
    EXPECT_EQ(result.bytes, c.bytes) << "text: \"" << c.text << '"';
    EXPECT_EQ(result.log, c.log) << "text: \"" << c.text << '"';
  }
}

// Every test converts with the table that the end-to-end cases use by default.
class EncoderCases : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::string text = ReadFileText(std::string(QV_CASES_DIR) + "/default_table.txt");
    Reporter report;
    LoadTableFrom(table, text, report);
  }
};

}  // namespace

// Every keyword of the table, in any case; the one with a value takes it from the second word,
// and every other word after the first is ignored.
TEST_F(EncoderCases, EveryKeyword) {
  for (const Keyword& keyword : kKeywords) {
    const std::string word(keyword.word);
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = keyword.withValue ? " 3c" : "";
    std::vector<std::uint8_t> bytes = {keyword.first, keyword.second};
    if (keyword.withValue) bytes.push_back(0x3C);
    for (const std::string& spelling : {word + value, lower + value, word + value + " ignored words"}) {
      const auto result = Convert("[" + spelling + "]\n");
      EXPECT_EQ(result.bytes, bytes) << spelling;
      EXPECT_EQ(result.log, "") << spelling;
    }
  }
}

// The table's bytes are the game's: a few of them, at the ends of its ranges.
TEST(Keywords, HoldTheGamesCodes) {
  const std::vector<Keyword> known = {
      {"END", 0xFF, 0x00}, {"PAUSE", 0xFF, 0x11, true}, {"SIZE_NORMAL", 0xFF, 0x1F}, {"NAME4", 0xFF, 0x84},
      {"UP", 0xFE, 0xF0},  {"DOTS", 0xFE, 0xFB},
  };
  for (const Keyword& want : known) {
    const auto found = std::find_if(kKeywords.begin(), kKeywords.end(),
                                    [&](const Keyword& keyword) { return keyword.word == want.word; });
    ASSERT_NE(found, kKeywords.end()) << want.word;
    EXPECT_EQ(found->first, want.first) << want.word;
    EXPECT_EQ(found->second, want.second) << want.word;
    EXPECT_EQ(found->withValue, want.withValue) << want.word;
  }
}

TEST_F(EncoderCases, PlainCharactersAndGroups) {
  CheckCases({
          // The worked example: two characters and WAIT; the newline adds nothing.
          {"Hi[WAIT]\n", {0x48, 0x69, 0xFF, 0x01}, ""},
          {"[end][End]\n", {0xFF, 0x00, 0xFF, 0x00}, ""},
          {"a b\n", {0x61, 0x20, 0x62}, ""},
          {"#]\n", {0xA2, 0x5D}, ""},  // a long code's low byte; ] outside a group is a character
          {"\n", {}, ""},
          {"", {}, ""},
          {"ab", {0x61}, ""},  // a text whose last character is not a newline loses it
          {"[PAUSE 3c]\n", {0xFF, 0x11, 0x3C}, ""},
          {"[PAUSE 3C 99]\n", {0xFF, 0x11, 0x3C}, ""},
          {"[PAUSE 1FF]\n", {0xFF, 0x11, 0xFF}, ""},
          {"[PAUSE]\n", {0xFF, 0x11, 0x00}, "Missing value for PAUSE!\n"},
          {"[PAUSE ]\n", {0xFF, 0x11, 0x00}, ""},
          {"[pause zz]\n", {0xFF, 0x11, 0x00}, ""},
          {"[1f 2]\n", {0x1F, 0x02}, ""},
          {"[1F 123]\n", {0x1F, 0x23}, ""},
          {"[AB]\n", {0xAB}, ""},  // two characters are always hex, never a name
          {"[ZZ]\n", {0x00}, ""},
          {"[1F  20]\n", {0x1F, 0x00, 0x20}, ""},
          {"[00]\n", {0x00}, ""},
          {"[A]\n", {0x41, 0x00}, ""},
          {"[a]\n", {0x41, 0x00}, ""},  // names are matched upper-cased
          {"[hero]x\n", {0xE0, 0x00, 0x78}, ""},
          {"[MONEY 12]\n", {0xE1, 0x00}, ""},
          {"[ZERO]\n", {0x00, 0x00}, ""},  // the code is 0x100: found, its low byte is 0
          {"[NUL]\n", {0x00, 0x00}, "Couldn't convert control code: NUL\n"},
          {"[nobody]\n", {0x00, 0x00}, "Couldn't convert control code: NOBODY\n"},
          {"[SPACE]\n", {0x00, 0x00}, "Couldn't convert control code: SPACE\n"},
          {"[CENTER_HVX]\n", {0x00, 0x00}, "Couldn't convert control code: CENTER_HVX\n"},
          {"[123]\n", {}, "UNKNOWN CONTROL CODE: 123\n"},
          {"[1]\n", {}, "UNKNOWN CONTROL CODE: 1\n"},
          {"[ END]\n", {}, "UNKNOWN CONTROL CODE: \n"},
          {"[]\n", {}, "UNKNOWN CONTROL CODE: \n"},
          {"[_X]\n", {0x00}, ""},  // two characters, not starting with a letter: raw
          {"[_XY]\n", {}, "UNKNOWN CONTROL CODE: _XY\n"},
          // Without a ] the group swallows the rest of the text, newline included.
          {"[END\n", {0x00, 0x00}, "Couldn't convert control code: END\n\n"},
          {"[A\n", {0xA0}, ""},
          {"x[\n", {0x78}, "UNKNOWN CONTROL CODE: \n\n"},
          // A group may close on the text's last character.
          {"a[END]", {0x61, 0xFF, 0x00}, ""},
          {"[[END]\n", {}, "UNKNOWN CONTROL CODE: [END\n"},
          {"[WAIT]]\n", {0xFF, 0x01, 0x5D}, ""},
      });
}

TEST_F(EncoderCases, UnconvertibleCharactersKeepTheirPlace) {
  CheckCases({
          {"a\xC3\xA9" "b\n", {0x61, 0x00, 0x00, 0x62},
           "UNABLE TO CONVERT CHARACTER: \xC3 C3\nUNABLE TO CONVERT CHARACTER: \xA9 A9\n"},
          {"x\ty\n", {0x78, 0x00, 0x79}, "UNABLE TO CONVERT CHARACTER: \t 09\n"},
          {"[\xE9\xE9]\n", {0x00}, ""},
          {"[\xE9]\n", {}, "UNKNOWN CONTROL CODE: \xE9\n"},
          {"\rA\n", {0x00, 0x41}, "UNABLE TO CONVERT CHARACTER: \r 0D\n"},
      });
}

TEST_F(EncoderCases, OutputNeverOutgrowsTheText) {
  // The densest groups: a one-character name at the very end, and PAUSE without its value.
  CheckCases({{"[A", {0x41, 0x00}, ""}, {"[PAUSE", {0xFF, 0x11, 0x00}, "Missing value for PAUSE!\n"}});
  std::string text;
  while (text.size() + 3 < kWorkSize - 1) text += "[A]";
  text += "\n";
  const auto result = Convert(text);
  EXPECT_EQ(result.bytes.size(), (text.size() - 1) / 3 * 2);
}

TEST_F(EncoderCases, CompileCCLeavesTheLineAndStopsOnTheBracket) {
  const std::string line = "x[pause 3c]y\n";
  std::string copy = line;
  std::vector<std::uint8_t> out(line.size());
  std::size_t pos = 1;
  std::size_t count = 0;
  Reporter report;
  CompileCC(copy, pos, out, count, table, Subject{}, report);
  EXPECT_EQ(copy, line);
  EXPECT_EQ(pos, 10u);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(out[2], 0x3C);

  pos = 0;
  const std::string open = "[WAIT\n";
  testing::internal::CaptureStdout();
  CompileCC(open, pos, out, count, table, Subject{}, report);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't convert control code: WAIT\n\n");
  EXPECT_EQ(pos, open.size());
}

// What a check says of a group's values: one warning per value that writes other than it reads,
// at the value's column; a value that is no hex number is that, and nothing more.
TEST_F(EncoderCases, ACheckTellsOfValuesThatAByteCannotHold) {
  struct CheckCase {
    const char* text;
    std::vector<std::string> names;
    std::size_t column;  // the first diagnostic's, from 1
  };
  const CheckCase cases[] = {
      {"[PAUSE FF][pause 1e ][1F 0FF 01E]\n", {}, 0},
      {"[PAUSE 100]\n", {"byte-value-too-large"}, 8},
      {"[1F 2 123]\n", {"byte-value-too-large"}, 7},
      {"[PAUSE 1G0]\n", {"not-a-hex-number"}, 8},
      {"[PAUSE 3C 99]\n", {"pause-words-ignored"}, 11},
      {"[PAUSE  3C]\n", {"pause-words-ignored"}, 9},
      {"[PAUSE 1FF frames]\n", {"byte-value-too-large", "pause-words-ignored"}, 8},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.text);
    WorkBuffer work{};
    std::memcpy(work.data(), c.text, std::strlen(c.text));
    Subject subject;
    subject.line = {SourceFile::kScript, 1, 1, c.text, 1};
    Reporter report;
    report.mode = ReportMode::kCheck;
    int count = 0;
    ConvComplexString(work, count, table, subject, report);
    std::vector<std::string> names;
    for (const Diagnostic& d : report.diagnostics) names.emplace_back(d.name);
    EXPECT_EQ(names, c.names);
    if (!c.names.empty()) {
      EXPECT_NE(report.diagnostics[0].text.find("qv_script_eng.txt:1:" + std::to_string(c.column) + ":"),
                std::string::npos)
          << report.diagnostics[0].text;
    }
  }
}
