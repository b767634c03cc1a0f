// What the script pass records of an entry, for the room's messages: its subject as they name it,
// and the column of the character (or bracket group) that any byte of its converted text comes
// from, held against converting every start of the text on its own.

#include "insertion/entry_span.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "encoding/encoder.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/script_pass.h"
#include "tests/support/tool_run.h"

namespace {

constexpr std::uint64_t kWorkColumn = 7;

// The work buffer holding text and its newline, as PrepString leaves it.
void Fill(WorkBuffer& work, const std::string& text) {
  work = WorkBuffer{};
  std::memcpy(work.data(), text.data(), text.size());
  work[text.size()] = '\n';
  work.extent = text.size() + 1;
}

// The model: the column of the unit (a character, or a bracket group to its ]) that ends the
// shortest start of the text converting to more than byte bytes.
std::uint64_t ModelColumn(const std::string& text, const Table& table, std::uint64_t byte) {
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at + 1;
    if (text[at] == '[') {
      while (next < text.size() && text[next] != ']') ++next;
      if (next < text.size()) ++next;
    }
    WorkBuffer prefix;
    Fill(prefix, text.substr(0, next));
    int count = 0;
    ConvComplexString(prefix, count, table, Subject{}, quiet);
    if (static_cast<std::uint64_t>(count) > byte) return kWorkColumn + at;
    at = next;
  }
  return 0;
}

class RecordedEntry : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Reporter quiet;
    quiet.mode = ReportMode::kCheck;
    LoadTableFrom(*table_, ReadFileText(std::string(QV_CASES_DIR) + "/default_table.txt"), quiet);
  }
  static inline std::unique_ptr<Table> table_ = std::make_unique<Table>();
};

TEST_F(RecordedEntry, EveryByteIsFoundAtTheCharacterOrGroupItComesFrom) {
  const std::vector<std::string> texts = {
      "Hello",
      "Hi[WAIT]there[END]",
      "[PAUSE 3C]A[41 42 43]B[END]",
      "[]x[nothing known]y[END]",  // groups of no bytes, or an unknown code
      "[END][END]",
      "A[41 42",  // a group that runs to the line's end
      "caf\xC3\xA9 [WAIT][END]",
  };
  // Several entries in one record: each finds its own groups, and its line in the script.
  ScriptRecord record;
  std::string script;
  std::uint64_t start = 0x64B4EC;
  std::vector<std::uint64_t> lengths;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string line = "00" + std::to_string(k) + "-E:" + texts[k];
    Subject entry;
    entry.line = Place{SourceFile::kScript, 10 + k, 1, line, 1};
    entry.workColumn = kWorkColumn;
    entry.kind = EntryKind::kScript;
    entry.index = k;
    entry.label = std::string_view(line).substr(0, 3);
    WorkBuffer work;
    Fill(work, texts[k]);
    Reporter quiet;
    quiet.mode = ReportMode::kCheck;
    int count = 0;
    const std::size_t groupsAt = record.groups.size();
    ConvComplexString(work, count, *table_, entry, quiet, &record.groups);
    script += "# a comment\n";
    RecordEntry(record, entry, script.size(), start, AsBytes(work, static_cast<std::uint64_t>(count)), groupsAt);
    script += line + "\n";
    start += static_cast<std::uint64_t>(count);
    lengths.push_back(static_cast<std::uint64_t>(count));
  }
  ASSERT_EQ(record.spans.size(), texts.size());
  record.text = script;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(texts[k]);
    const EntrySpan& span = record.spans[k];
    ASSERT_EQ(span.length, lengths[k]);
    // From the groups kept, and from the line converted again.
    for (const bool kept : {true, false}) {
      record.groupsKept = kept;
      for (std::uint64_t byte = 0; byte < span.length; ++byte) {
        EXPECT_EQ(ColumnOfByte(record, span, byte, table_.get()), ModelColumn(texts[k], *table_, byte))
            << "byte " << byte << (kept ? ", groups kept" : ", converted again");
      }
    }
    record.groupsKept = true;
    std::string read;
    const Subject subject = RecordedSubject(record, span, read);
    EXPECT_EQ(subject.line.text, "00" + std::to_string(k) + "-E:" + texts[k]);
    EXPECT_EQ(subject.line.line, 10 + k);
    EXPECT_EQ(subject.label, "00" + std::to_string(k));
    EXPECT_EQ(subject.index, k);
    EXPECT_EQ(subject.workColumn, kWorkColumn);
  }
}

TEST_F(RecordedEntry, AnEmptyEntryKeepsItsLineAndWritesNothing) {
  ScriptRecord record;
  const std::string line = "007-E:";
  Subject entry;
  entry.line = Place{SourceFile::kScript, 3, 1, line, 1};
  entry.workColumn = 7;
  entry.kind = EntryKind::kScript;
  entry.index = 7;
  entry.label = std::string_view(line).substr(0, 3);
  RecordEntry(record, entry, 0, 0x64B4F0, {}, 0, true);
  const std::string script = line + "\n";
  record.text = script;
  std::string read;
  ASSERT_EQ(record.spans.size(), 1u);
  EXPECT_TRUE(record.spans[0].empty);
  EXPECT_EQ(record.spans[0].length, 0u);
  EXPECT_EQ(record.spans[0].start, 0x64B4F0u);
  EXPECT_EQ(RecordedSubject(record, record.spans[0], read).line.text, line);
  EXPECT_EQ(RecordedSubject(record, record.spans[0], read).label, "007");
}

// The lines are read again from the script's file: after CR LF and LF line ends, past comments,
// and for the first part of a line longer than 4999 characters, each entry's subject shows its
// line as the pass read it.
TEST_F(RecordedEntry, LinesAreReadAgainFromTheScriptAsThePassReadThem) {
  // The long line's second part, from column 5000, holds an entry of its own.
  const std::string longLine = "001-E:" + std::string(kLineSize - 1 - 6, 'a') + "002-E:Z[END]";
  const std::string text = "header\r\n000-E:Hi[END]\r\n" + longLine + "\r\n003-E:\r\n# note\n004-E:Bye[END]\n";
  const std::filesystem::path file = UniqueTempPath("qv_entry_lines");
  std::ofstream(file, std::ios::binary) << text;
  TextFile script;
  ASSERT_TRUE(OpenTextFile(script, file.string().c_str()));
  ScriptRecord record;
  record.file = FilePtr(std::fopen(file.string().c_str(), "rb"));
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  SpacePairText spacePair;
  ImageWrites writes;
  PointerList pointers;
  InsertScript(script, *table_, spacePair, writes, pointers, quiet, &record);
  const std::vector<std::string> lines = {"000-E:Hi[END]", longLine.substr(0, kLineSize - 1), "002-E:Z[END]",
                                          "003-E:", "004-E:Bye[END]"};
  ASSERT_EQ(record.spans.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string read;
    const Subject subject = RecordedSubject(record, record.spans[k], read);
    EXPECT_EQ(subject.line.text, lines[k]) << k;
    EXPECT_EQ(subject.label, "00" + std::to_string(k)) << k;
    EXPECT_EQ(subject.index, k);
    EXPECT_EQ(subject.line.line, std::vector<std::uint64_t>({2, 3, 3, 4, 6})[k]) << k;
    EXPECT_EQ(subject.line.textColumn, k == 2 ? kLineSize : 1u) << k;
    EXPECT_EQ(subject.workColumn, subject.line.textColumn + kScriptPrefix) << k;
  }
  // A script that has shrunk shows what is left of its lines.
  script = TextFile{};
  std::filesystem::resize_file(file, 14);
  std::string read;
  EXPECT_EQ(RecordedSubject(record, record.spans[0], read).line.text, "000-E:");
  EXPECT_EQ(RecordedSubject(record, record.spans[1], read).line.text, "");
  record.file.reset();
  std::filesystem::remove(file);
}


// A part of a line over 4999 characters ends without its newline: its last character is not
// converted, and an entry converted again leaves it out as its first conversion did.
TEST_F(RecordedEntry, ALinePartWithoutItsNewlineIsConvertedAgainAsItWas) {
  const std::string line = "009-E:AB[WAIT]C";
  Subject entry;
  entry.line = Place{SourceFile::kScript, 4, 1, line, 1};
  entry.workColumn = kWorkColumn;
  entry.kind = EntryKind::kScript;
  entry.label = std::string_view(line).substr(0, 3);
  WorkBuffer work;
  Fill(work, "AB[WAIT]");
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  int count = 0;
  ConvComplexString(work, count, *table_, entry, quiet);
  ScriptRecord record;
  record.groupsKept = false;
  RecordEntry(record, entry, 0, 0x64B4EC, AsBytes(work, static_cast<std::uint64_t>(count)), 0, false, false);
  const std::string script = line + "D";  // the line goes on in its next part
  record.text = script;
  const EntrySpan& span = record.spans[0];
  ASSERT_EQ(span.length, static_cast<std::uint64_t>(count));
  for (std::uint64_t byte = 0; byte < span.length; ++byte) {
    EXPECT_EQ(ColumnOfByte(record, span, byte, table_.get()), ModelColumn("AB[WAIT]", *table_, byte)) << "byte " << byte;
  }
}
}  // namespace
