#include "encoding/encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

TEST_F(EncoderCases, EveryKeyword) {
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> keywords = {
      {"END", {0xFF, 0x00}},        {"WAIT", {0xFF, 0x01}},      {"NEWWIN", {0xFF, 0x02}},
      {"BREAK", {0xFF, 0x05}},      {"SETPAUSE", {0xFF, 0x12}},  {"SIZE_WIDE", {0xFF, 0x1C}},
      {"SIZE_TALL", {0xFF, 0x1D}},  {"SIZE_BIG", {0xFF, 0x1E}},  {"SIZE_NORMAL", {0xFF, 0x1F}},
      {"CENTER_H", {0xFF, 0x24}},   {"CENTER_V", {0xFF, 0x25}},  {"CENTER_HV", {0xFF, 0x26}},
      {"COLOR_OFF", {0xFF, 0x30}},  {"COLOR_ON", {0xFF, 0x32}},  {"SIMPLEWAIT", {0xFF, 0x40}},
      {"MENU1", {0xFF, 0x41}},      {"MENU2", {0xFF, 0x42}},     {"MENU_END", {0xFF, 0x43}},
      {"NAME1", {0xFF, 0x81}},      {"NAME2", {0xFF, 0x82}},     {"NAME3", {0xFF, 0x83}},
      {"NAME4", {0xFF, 0x84}},      {"UP", {0xFE, 0xF0}},        {"RIGHT", {0xFE, 0xF1}},
      {"DOWN", {0xFE, 0xF2}},       {"LEFT", {0xFE, 0xF3}},      {"L_BUTTON", {0xFE, 0xF4}},
      {"R_BUTTON", {0xFE, 0xF5}},   {"A_BUTTON", {0xFE, 0xF6}},  {"B_BUTTON", {0xFE, 0xF7}},
      {"HEART", {0xFE, 0xF8}},      {"NOTE", {0xFE, 0xF9}},      {"STAR", {0xFE, 0xFA}},
      {"DOTS", {0xFE, 0xFB}},
  };
  for (const auto& [word, bytes] : keywords) {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {word, lower, word + " ignored words"}) {
      const auto result = Convert("[" + spelling + "]\n");
      EXPECT_EQ(result.bytes, bytes) << spelling;
      EXPECT_EQ(result.log, "") << spelling;
    }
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
