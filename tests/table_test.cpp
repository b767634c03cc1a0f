#include "encoding/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/encoder.h"
#include "tests/support/tool_run.h"

namespace {

// The table every test here loads and searches.
Table table;

void LoadTableText(const std::string& text) {
  Reporter report;
  LoadTableFrom(table, text, report);
}

std::uint8_t ConvChar(char c) {
  Reporter report;
  return ConvChar(table, c, Subject{}, 0, report);
}

std::string Pairs(int count, const std::string& lineEnd = "\n") {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i % 200 + 1) + " w" + std::to_string(i) + lineEnd;
  return text;
}

std::string Text(std::size_t record) { return table.entries[record].text.data(); }

TEST(LoadTable, SkipsThreeBytesThenReadsPairs) {
  LoadTableText(
      "\xEF\xBB\xBF"
      "41 A\n1A2 B\n");
  ASSERT_EQ(table.tableLen, 2);
  EXPECT_EQ(table.entries[0].code, 0x41);
  EXPECT_EQ(Text(0), "A");
  EXPECT_EQ(table.entries[1].code, 0x1A2);
  // Without a byte-order mark the first three bytes are lost all the same, and the words pair
  // up one word later.
  LoadTableText("41 A\n42 B\n43 C\n");
  ASSERT_EQ(table.tableLen, 2);
  EXPECT_EQ(table.entries[0].code, 0xA);
  EXPECT_EQ(Text(0), "42");
}

TEST(LoadTable, AFinalPairWithoutLineEndIsNotCounted) {
  LoadTableText("BOM41 A\n42 B");
  EXPECT_EQ(table.tableLen, 1);
  LoadTableText("BOM41 A\n42 B ");
  EXPECT_EQ(table.tableLen, 2);
  LoadTableText("BOM41 A\n42 B\r\n\n  \n");
  EXPECT_EQ(table.tableLen, 2);
  LoadTableText("BOM41 A\n42");  // a code word without its text
  EXPECT_EQ(table.tableLen, 1);
  LoadTableText("BO");
  EXPECT_EQ(table.tableLen, 0);
}

TEST(LoadTable, LineBreaksOnlySeparateWords) {
  LoadTableText("BOM41\tA 42\n\nB\r\n43 C\n");
  ASSERT_EQ(table.tableLen, 3);
  EXPECT_EQ(Text(1), "B");
  EXPECT_EQ(table.entries[2].code, 0x43);
}

TEST(LoadTable, Record239IsTheSpace) {
  LoadTableText("BOM" + Pairs(241));
  ASSERT_EQ(table.tableLen, 241);
  EXPECT_EQ(Text(239), " ");
  EXPECT_EQ(table.entries[239].code, 0x40);  // the code of the 240th pair stays
  EXPECT_EQ(Text(240), "w240");
}

TEST(LoadTable, MoreThan500PairsStopsAtTheLimit) {
  testing::internal::CaptureStdout();
  LoadTableText("BOM" + Pairs(503));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many entries in qv_table_eng.txt!\n");
  EXPECT_EQ(table.tableLen, 500);
  EXPECT_EQ(Text(499), "w499");
  EXPECT_EQ(Text(239), " ");

  // Exactly 500 pairs is no error, nor is trailing whitespace after them.
  testing::internal::CaptureStdout();
  LoadTableText("BOM" + Pairs(500) + "\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(table.tableLen, 500);
}

TEST(LoadTable, LongWordsAreConsumedWhole) {
  const std::string longText(600, 'T');
  const std::string longCode = std::string(700, '0') + "1A2";
  testing::internal::CaptureStdout();
  LoadTableText("BOM" + longCode + " " + longText + "\n42 B\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Table text too long, cut to 499 bytes!\n");
  ASSERT_EQ(table.tableLen, 2);
  EXPECT_EQ(table.entries[0].code, 0x1A2);
  EXPECT_EQ(Text(0), std::string(499, 'T'));
  EXPECT_EQ(Text(1), "B");  // the pairing after the long words does not shift

  testing::internal::CaptureStdout();
  LoadTableText("BOM41 " + std::string(499, 'x') + "\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Text(0).size(), 499u);
}

TEST(ConvChar, FirstMatchingRecordsLowByte) {
  LoadTableText("BOM41 A\n99 A\n1A2 B\n100 C\n0 D\n61 a\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ConvChar('A'), 0x41);  // the earlier record wins
  EXPECT_EQ(ConvChar('B'), 0xA2);
  EXPECT_EQ(ConvChar('a'), 0x61);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  EXPECT_EQ(ConvChar('C'), 0);  // a code whose low byte is 0 cannot stand for a character
  EXPECT_EQ(ConvChar('D'), 0);
  EXPECT_EQ(ConvChar('b'), 0);
  EXPECT_EQ(ConvChar('\xE9'), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "UNABLE TO CONVERT CHARACTER: C 43\n"
            "UNABLE TO CONVERT CHARACTER: D 44\n"
            "UNABLE TO CONVERT CHARACTER: b 62\n"
            "UNABLE TO CONVERT CHARACTER: \xE9 E9\n");
}

TEST(ConvChar, MultiByteTextsNeverMatchACharacter) {
  LoadTableText("BOM9E \xC3\xA9\n41 AB\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ConvChar('\xC3'), 0);
  EXPECT_EQ(ConvChar('A'), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "UNABLE TO CONVERT CHARACTER: \xC3 C3\nUNABLE TO CONVERT CHARACTER: A 41\n");
  EXPECT_EQ(FindCodeByName(table, "\xC3\xA9"), 0x9E);
  EXPECT_EQ(FindCodeByName(table, "AB"), 0x41);
}

TEST(ConvChar, EmptyTableConvertsNothing) {
  LoadTableText("");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ConvChar(' '), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNABLE TO CONVERT CHARACTER:   20\n");
  EXPECT_EQ(FindCodeByName(table, " "), 0);
}

TEST(FindCodeByName, WholeCodeOfTheFirstMatch) {
  LoadTableText("BOM12345678 HERO\n5 HERO\nFFFFFFFF ALL\n");
  EXPECT_EQ(FindCodeByName(table, "HERO"), 0x12345678);
  EXPECT_EQ(FindCodeByName(table, "ALL"), -1);
  EXPECT_EQ(FindCodeByName(table, "hero"), 0);  // case-sensitive
  EXPECT_EQ(FindCodeByName(table, "HER"), 0);
}

TEST(LoadTable, MissingFileIsReportedAndLeavesTheTableEmpty) {
  LoadTableText("BOM41 A\n");
  const auto dir = UniqueTempPath("qv_table_test_missing");
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  testing::internal::CaptureStdout();
  Reporter report;
  LoadTable(table, report);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open qv_table_eng.txt!\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ConvChar('A'), 0);  // the earlier load's A is gone
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNABLE TO CONVERT CHARACTER: A 41\n");
  EXPECT_EQ(FindCodeByName(table, "A"), 0);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(table.tableLen, 0);
}

// The space's pair: the table loader returns the 240th pair's own text when no other pair has
// it, a check's conversions note a character or a name of that text that fails, and only then
// does the check tell of it, after the run.
TEST(SpacePair, TheLoaderReturnsTheTextAndTheConversionsNoteItsUse) {
  struct Case {
    const char* spaceText;
    const char* entry;
    bool used;
    const char* what;
  };
  const Case cases[] = {
      {"~", "A~A\n", true, "the character"},
      {"~", "AAA\n", false, "no such character"},
      {"TILDE", "A[TILDE]\n", true, "the name"},
      {"TILDE", "A[TILDES]A\n", false, "another name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reporter report;
    report.mode = ReportMode::kCheck;
    const SpacePairText spacePairLoaded =
        LoadTableFrom(table, "\xEF\xBB\xBF" + Pairs(239) + "20 " + c.spaceText + "\n41 A\n", report);
    EXPECT_EQ(spacePairLoaded.word, c.spaceText);
    EXPECT_EQ(spacePairLoaded.place.line, 240u);
    SpacePairText spacePair = spacePairLoaded;
    WorkBuffer work;
    std::memcpy(work.data(), c.entry, std::strlen(c.entry));
    Subject subject;
    subject.line.file = SourceFile::kScript;
    int count = 0;
    ConvComplexString(work, count, table, subject, report, nullptr, &spacePair);
    EXPECT_EQ(spacePair.used, c.used);
    const std::size_t before = report.diagnostics.size();
    CheckSpacePairUse(spacePair, report);
    ASSERT_EQ(report.diagnostics.size(), before + (c.used ? 1 : 0));
    if (c.used) {
      EXPECT_NE(report.diagnostics.back().text.find("qv_table_eng.txt:240:4: warning: this is the 240th pair"),
                std::string::npos)
          << report.diagnostics.back().text;
    }
  }
}

// The first three bytes that a check tells of when the file has no byte-order mark: those that cut
// a pair, and a whole pair of three bytes, which is lost; never spare bytes that no pair needs.
// The warning comes before what follows from it (here, the shifted pairs).
TEST(LoadTable, ACheckTellsOfTheFirstBytesThatAPairNeeds) {
  struct Case {
    const char* start;
    const char* firstName;  // the first diagnostic's name, or "" for none
    const char* says;       // what it says of the bytes
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF", "", ""},
      {"xxx\n", "", ""},
      {"   ", "", ""},
      {"# A\n", "", ""},
      {"1 A\n", "table-without-bom", "the pair \"1 A\" is lost"},
      {"A\tB\n", "table-without-bom", "the pair \"A\\x09B\" is lost"},
      {"41 A\n", "table-without-bom", "\"41 \" is lost;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Reporter report;
    report.mode = ReportMode::kCheck;
    LoadTableFrom(table, std::string(c.start) + "42 B\n43 C\n", report);
    if (*c.firstName == '\0') {
      EXPECT_TRUE(report.diagnostics.empty() || report.diagnostics[0].name != "table-without-bom")
          << report.diagnostics[0].text;
      continue;
    }
    ASSERT_FALSE(report.diagnostics.empty());
    EXPECT_EQ(report.diagnostics[0].name, c.firstName);
    EXPECT_NE(report.diagnostics[0].text.find(c.says), std::string::npos) << report.diagnostics[0].text;
  }
}

// A moved space's pair, found from the table's own evidence whatever the 240th pair's text: a
// later pair that names the space or is a placeholder, or codes that rise one by one around the
// 240th but for a name added before it; quiet for pairs after the space's.
TEST(SpacePair, AMovedSpaceIsFoundByTheTablesOwnEvidence) {
  struct Case {
    const char* what;
    std::size_t added;        // where a pair "80 HEROINE" is added (SIZE_MAX: none)
    const char* space;        // the text of the space's own pair, record 239 before the addition
    const char* before;       // the text of record 238 before the addition
    bool rising;              // the codes around the 240th rise one by one
    const char* said;         // what the warning says, or "" for none
  };
  const Case cases[] = {
      {"a later pair names the space", 100, "SPACE", "z", false, "names the space"},
      {"a later pair names it in brackets", 100, "<SP>", "z", false, "can never be used"},
      {"a later pair names it in small letters", 100, "Space", "z", false, "names the space"},
      {"a later pair is a placeholder", 100, "(space)", "z", false, "can never be used"},
      {"a bare SP is a stat", 100, "SP", "z", false, ""},
      {"new names after the space", 241, "SPACE", "z", false, ""},
      {"codes that rise but for a name added", 235, "_", "~", true, "rise one by one but for the pair at line 236"},
      {"the same name added after the space", 241, "_", "~", true, ""},
      {"codes that rise, a name now 240th", 235, "_", "TILDE", true, ""},
      {"codes that do not rise", 235, "_", "~", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < 260; ++k) {
      const unsigned code = c.rising ? 0x100 + static_cast<unsigned>(k) : 0x200 + static_cast<unsigned>(k % 7);
      const std::string text = k == 239 ? c.space : k == 238 ? c.before : "GLYPH" + std::to_string(k);
      char word[16];
      std::snprintf(word, sizeof word, "%X ", code);
      lines.push_back(word + text);
    }
    if (c.added != SIZE_MAX) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(c.added), "80 HEROINE");
    std::string text = "\xEF\xBB\xBF";
    for (const std::string& line : lines) text += line + "\n";
    Reporter report;
    report.mode = ReportMode::kCheck;
    LoadTableFrom(table, text, report);
    std::string moved;
    for (const Diagnostic& d : report.diagnostics) {
      if (d.text.find("[space-pair-moved]") != std::string::npos) moved += d.text;
    }
    if (*c.said == '\0') {
      EXPECT_EQ(moved, "");
    } else {
      EXPECT_NE(moved.find("qv_table_eng.txt:240:"), std::string::npos) << moved;
      EXPECT_NE(moved.find(c.said), std::string::npos) << moved;
    }
  }
}

}  // namespace
