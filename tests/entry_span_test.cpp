// What the script pass records of an entry, for the room's messages: its subject as they name it,
// and the column of the character (or bracket group) that any byte of its converted text comes
// from, held against converting every start of the text on its own.

#include "insertion/entry_span.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoding/encoder.h"
#include "encoding/table.h"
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
  // Several entries in one record: each finds its own groups.
  ScriptRecord record;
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
    RecordEntry(record, entry, start, AsBytes(work, static_cast<std::uint64_t>(count)), groupsAt);
    start += static_cast<std::uint64_t>(count);
    lengths.push_back(static_cast<std::uint64_t>(count));
  }
  ASSERT_EQ(record.spans.size(), texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(texts[k]);
    const EntrySpan& span = record.spans[k];
    ASSERT_EQ(span.length, lengths[k]);
    for (std::uint64_t byte = 0; byte < span.length; ++byte) {
      EXPECT_EQ(ColumnOfByte(record, span, byte), ModelColumn(texts[k], *table_, byte)) << "byte " << byte;
    }
    const Subject subject = RecordedSubject(record, span);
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
  RecordEntry(record, entry, 0x64B4F0, {}, 0, true);
  ASSERT_EQ(record.spans.size(), 1u);
  EXPECT_TRUE(record.spans[0].empty);
  EXPECT_EQ(record.spans[0].length, 0u);
  EXPECT_EQ(record.spans[0].start, 0x64B4F0u);
  EXPECT_EQ(RecordedSubject(record, record.spans[0]).line.text, line);
  EXPECT_EQ(RecordedSubject(record, record.spans[0]).label, "007");
}

}  // namespace
