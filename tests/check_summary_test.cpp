// The case runner's view of a check's output: where the summary begins, what the diagnostics
// count, and which summaries disagree with them. Most cases keep no exact summary; this is what
// stands for it there.

#include "tests/support/check_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture holds two errors and one warning. One error, for pointers1.dat, has no position and
// so no source line below it; the other, at 2:6, shows a source line that itself reads "x: error:"
// and must not count as a third. Its notes come in three shapes: with a source line and caret,
// with a position only, and with neither.
const std::string kDiagnostics =
    "qv_script_eng.txt:1:9: warning: entry 0 (label \"01 \") does not end with [END] (FF 00)\n"
    "01 -E:Ab\n"
    "        ^\n"
    "qv_script_eng.txt:3:9: note: also here\n"
    "qv_script_eng.txt: note: 2 in all\n"
    "pointers1.dat:1:11: note: the pointer slot at 0x001000 is listed twice in its list\n"
    "1000 1000 FFFFFFFF\n"
    "          ^\n"
    "pointers1.dat: error: cannot open the pointer list\n"
    "qv_menus_eng.txt:2:6: error: menu slot 0 overwrites bytes 0x64B4EE-0x64B4EF\n"
    "x: error: a source line that reads like a diagnostic\n"
    "     ^\n"
    "qv_script_eng.txt:1:7: note: the text of entry 0 was written here\n";

// The numbers agree with each other, and the tests below rely on that: 0x64B4F0 - 0x64B4EC is 4
// bytes, 0x64B4F4 - 0x64B4EC is 8, and 8 - 4 leaves 4. The last line gives the counts of
// kDiagnostics, so the two strings have to change together.
const std::string kSummary =
    "summary:\n"
    "  script: 2 entries written, 1 empty, from 0x64B4EC to 0x64B4F0 (4 bytes)\n"
    "  pointer slots: 2\n"
    "  room: 0x64B4EC to 0x64B4F4 (8 bytes: the original script to 0x64B4F4); the script uses 4, 4 left\n"
    "  image: 0x650000 bytes, 0x650004 after the run\n"
    "2 errors, 1 warning\n";

TEST(CheckSummary, SplitsTheOutputAtTheSummarysBlankLine) {
  CheckOutput parts;
  // The "\n" added here is the separating blank line; it belongs to neither part.
  ASSERT_TRUE(SplitCheckOutput(kDiagnostics + "\n" + kSummary, parts));
  EXPECT_EQ(parts.diagnostics, kDiagnostics);
  EXPECT_EQ(parts.summary, kSummary);
  // With no diagnostics, the output begins with the separator itself.
  ASSERT_TRUE(SplitCheckOutput("\n" + kSummary, parts));
  EXPECT_EQ(parts.diagnostics, "");
  EXPECT_EQ(parts.summary, kSummary);
  // A source line "summary:" shown in a diagnostic starts no summary.
  const std::string echoed = "qv_script_eng.txt:2:1: warning: w\n\nsummary:\n^\n";
  // Two blank lines are followed by "summary:" here. After the first comes "^", which is neither
  // an indented line nor a counts line, so the split has to fall at the second.
  ASSERT_TRUE(SplitCheckOutput(echoed + "\n" + kSummary, parts));
  EXPECT_EQ(parts.diagnostics, echoed);
  // Diagnostics alone, as expected.check holds them, have no summary.
  EXPECT_FALSE(SplitCheckOutput(kDiagnostics, parts));
  EXPECT_FALSE(SplitCheckOutput(echoed, parts));
  EXPECT_FALSE(SplitCheckOutput("", parts));
  // A summary without its last newline is cut short and is not taken.
  EXPECT_FALSE(SplitCheckOutput(kDiagnostics + "\n" + kSummary.substr(0, kSummary.size() - 1), parts));
  EXPECT_FALSE(SplitCheckOutput(kDiagnostics + kSummary, parts)) << "no blank line before it";
  EXPECT_FALSE(SplitCheckOutput("\nsummary:\nscript: 1\n0 errors, 0 warnings\n", parts)) << "a line not indented";
}

TEST(CheckSummary, CountsErrorsAndWarningsButNotNotesOrShownLines) {
  DiagnosticCounts counts;
  std::string error;
  ASSERT_TRUE(CountDiagnostics(kDiagnostics, counts, error)) << error;
  EXPECT_EQ(counts.errors, 2u);
  EXPECT_EQ(counts.warnings, 1u);
  EXPECT_EQ(CountsLine(counts), "2 errors, 1 warning");
  // The counts still hold 2 and 1 from the call above, so this also shows that a call starts again
  // from zero.
  ASSERT_TRUE(CountDiagnostics("", counts, error)) << error;
  EXPECT_EQ(CountsLine(counts), "0 errors, 0 warnings");
  // --check --all shows an accepted warning with the accept that took it.
  ASSERT_TRUE(CountDiagnostics("qv_script_eng.txt:1:9: warning: w [bytes-after-end]\n000-E:Hi[END] \n        ^\n"
                               "qv_project.txt:1:8: note: accepted here\n"
                               "qv_script_eng.txt:2:9: warning: w [bytes-after-end]\n001-E:Hi[END] \n        ^\n",
                               counts, error))
      << error;
  // Two warnings are shown, but the first is followed by the note "accepted here" and moves to the
  // accepted ones, which leaves 1.
  EXPECT_EQ(CountsLine(counts), "0 errors, 1 warning, 1 warning accepted");

  // Output that cannot be read has to fail, not be counted in part. Notes are freer than errors
  // here: kDiagnostics has located notes with no source line, while a located error without one is
  // refused.
  for (const std::string bad : {
           "a line of no diagnostic\n",
           "qv_script_eng.txt:1:9: error: a located error without its line\n",
           "qv_script_eng.txt:1:9: error: e\n01 -E:Ab\nno caret\n",
           "pointers1.dat: error: no newline at the end",
       }) {
    EXPECT_FALSE(CountDiagnostics(bad, counts, error)) << bad;
  }
}

TEST(CheckSummary, AgreesWithItsDiagnosticsAndTheImage) {
  // The image was opened, with 0x650000 bytes before the run and 0x650004 after it. In the facts
  // below, {} as the last value stands for no size after a run, and false for an image not opened.
  const ImageFacts image{true, 0x650000, 0x650004};
  EXPECT_EQ(SummaryDisagreement(kSummary, kDiagnostics, image), "");
  EXPECT_EQ(SummaryDisagreement(kSummary, kDiagnostics, {true, 0x650000, {}}), "") << "no real run to compare";
  // A line that the agreement does not know is let be.
  std::string more = kSummary;
  more.insert(more.find("  image:"), "  free areas: 2, 300 bytes\n");
  EXPECT_EQ(SummaryDisagreement(more, kDiagnostics, image), "");
  std::string blank = kSummary;
  const auto room = blank.find("  room:");
  // Only the line's text is replaced; its newline stays. The address in the new text is still the
  // script's start, 0x64B4EC, because another one would be a disagreement.
  blank.replace(
      room, blank.find('\n', room) - room,
      "  room: unknown: no original text of the script's entries is found at 0x64B4EC (a blank stand-in image?)");
  EXPECT_EQ(SummaryDisagreement(blank, kDiagnostics, image), "");
  const std::string nothing =
      "summary:\n  script: 0 entries written, 0 empty\n  room: unknown: the script writes no text\n"
      "  image: not opened\n0 errors, 0 warnings\n";
  EXPECT_EQ(SummaryDisagreement(nothing, "", {false, 0, {}}), "");
  const std::string unread =
      "summary:\n  script: 1 entry written, 0 empty, from 0x64B4EC to 0x64B4ED (1 byte)\n"
      "  room: unknown: the image could not be read\n  image: not opened\n0 errors, 0 warnings\n";
  // One entry of one byte also tries the singular forms: 0x64B4ED - 0x64B4EC is 1.
  EXPECT_EQ(SummaryDisagreement(unread, "", {false, 0, {}}), "");
}

TEST(CheckSummary, FindsEachDisagreement) {
  const ImageFacts image{true, 0x650000, 0x650004};
  // Replaces the first place where the text stands. If kSummary no longer contains it, find gives
  // npos and replace throws std::out_of_range, so an outdated fault fails loudly instead of
  // testing an unchanged summary.
  const auto changed = [](const std::string& from, const std::string& to) {
    std::string summary = kSummary;
    summary.replace(summary.find(from), from.size(), to);
    return summary;
  };
  struct Fault {
    std::string summary;
    std::string what;
  };
  // Where it can, a fault keeps the rest consistent, so that one comparison alone can find it:
  // "uses 5, 3 left" still adds up to 8 and clashes only with the script line's 4 bytes. Faults
  // that put in a new room line rename the old one to "rooms:", a name the agreement does not know
  // and passes over.
  const std::vector<Fault> faults = {
      {changed("2 errors, 1 warning", "1 error, 1 warning"), "an error not counted"},
      {changed("2 errors, 1 warning", "2 errors, 1 warnings"), "a plural for one"},
      {changed("2 errors, 1 warning\n", ""), "no counts line"},
      {changed("(4 bytes)", "(5 bytes)"), "the script's bytes and its range"},
      {changed(", from 0x64B4EC to 0x64B4F0 (4 bytes)", ""), "entries written without a range"},
      {changed("2 entries", "2 entry"), "the script line's plural"},
      {changed("(8 bytes:", "(9 bytes:"), "the room's bytes and its range"},
      {changed("uses 4, 4 left", "uses 4, 3 left"), "what is left of the room"},
      {changed("uses 4, 4 left", "uses 4, 4 over"), "over where the script fits"},
      {changed("uses 4, 4 left", "uses 5, 3 left"), "the room's and the script's sizes of the script"},
      {changed("  room: 0x64B4EC", "  room: unknown: the script writes no text\n  rooms: 0x64B4EC"),
       "no text, but a script of 4 bytes"},
      {changed("  room: 0x64B4EC to 0x64B4F4 (8 bytes", "  room: 0x64B4ED to 0x64B4F5 (8 bytes"),
       "the room begins elsewhere than the script"},
      {changed("  room: 0x64B4EC",
               "  room: unknown: no original text of the script's entries is found at 0x64B4ED (a blank stand-in "
               "image?)\n  rooms: 0x64B4EC"),
       "the original texts are looked for elsewhere than the script"},
      {changed("0x650000 bytes", "0x640000 bytes"), "the image's size before"},
      {changed("0x650004 after", "0x650000 after"), "the image's size after the real run"},
      {changed("  image: 0x650000 bytes, 0x650004 after the run", "  image: not opened"), "not opened, but opened"},
      {changed("  image: ", "  picture: "), "no image line"},
      {changed("  script: ", "  text: "), "no script line"},
      {changed("summary:", "Summary:"), "not a summary"},
  };
  for (const Fault& fault : faults) {
    // Only the presence of a complaint is checked, not its wording.
    EXPECT_NE(SummaryDisagreement(fault.summary, kDiagnostics, image), "") << fault.what;
  }
  // From here the summary stays as it is and the facts or the diagnostics change instead.
  EXPECT_NE(SummaryDisagreement(kSummary, kDiagnostics, {true, 0x650000, 0x650008}), "")
      << "another size after the run";
  EXPECT_NE(SummaryDisagreement(kSummary, kDiagnostics, {false, 0, {}}), "") << "an image that was not opened";
  EXPECT_NE(SummaryDisagreement(kSummary, kDiagnostics + "pointers1.dat: warning: w\n", image), "")
      << "a warning more in the diagnostics";
}

}  // namespace
