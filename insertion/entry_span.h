#pragma once
// What a check's script pass records of each entry it writes: where its text went, enough of
// its bytes to know them again in an image, and what the room's messages about it need (where
// its line stands in the script, and where its bracket groups stood). The lines themselves are
// not kept: the few that messages show are read again from the script.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/subject.h"
#include "encoding/encoder.h"
#include "encoding/text_file.h"

// The columns of a script line before its text: the marker and any label.
constexpr std::size_t kScriptPrefix = 6;

// One entry of the script as the script pass wrote it, kept small: a long script has hundreds
// of thousands. Its index is its place in ScriptRecord::spans.
struct EntrySpan {
  std::uint64_t start = 0;
  std::uint64_t hash = 0;    // of the bytes written (SpanHash)
  std::uint64_t head = 0;    // their first 8 bytes (SpanHead)
  std::uint64_t line = 0;    // its marker line
  std::uint64_t lineAt = 0;  // where its line as read begins in the script
  std::uint16_t length = 0;  // at most kLongestRecorded; 0: an empty entry, or one of no bytes
  // Its line as read, without the line end: the script's bytes [lineAt, lineAt + lineSize), the
  // first labelSize bytes its label (both under the 5000 bytes a line is read in).
  std::uint16_t lineSize = 0;
  std::uint16_t labelSize : 14 = 0;
  std::uint16_t empty : 1 = 0;      // skipped: its slots are not set
  std::uint16_t lineEnded : 1 = 0;  // its line as read ended with its newline
  std::uint16_t groupCount = 0;     // its bracket groups, in ScriptRecord::groups after those before it
};
static_assert(sizeof(EntrySpan) == 48);

// The longest text, and the most bracket groups, that an entry's record holds.
inline constexpr std::size_t kLongestRecorded = UINT16_MAX;

// A line read in parts (over 4999 characters) whose later part holds an entry: the column of that
// part's first byte (every other entry's line is read from column 1).
struct PartColumn {
  std::uint64_t index;
  std::uint64_t column;
};

// Every entry, in order, empty ones too, and where their lines are read again: the script's file,
// kept open for that, or (without one) its text in memory. The entries' bracket groups are kept
// where a box wraps the texts; otherwise the one entry whose column a message needs is converted
// again.
struct ScriptRecord {
  std::vector<EntrySpan> spans;
  bool groupsKept = true;
  std::vector<BracketGroup> groups;
  std::vector<PartColumn> partColumns;  // by index
  FilePtr file;
  std::string_view text;
};

// The entry's index: its place in the record.
inline std::uint64_t IndexOf(const ScriptRecord& record, const EntrySpan& span) {
  return static_cast<std::uint64_t>(&span - record.spans.data());
}

// A hash of bytes, to compare an entry's new text with bytes in an image.
std::uint64_t SpanHash(std::span<const std::uint8_t> bytes);
// The first (up to) 8 bytes, lowest first, zero-padded.
std::uint64_t SpanHead(std::span<const std::uint8_t> bytes);

// Adds an entry that wrote bytes at start (or, empty, was skipped there); its subject names it
// on its line, which begins at byte lineAt of the script (and ended with its newline when
// lineEnded), and the bracket groups that its conversion added to record.groups from groupsAt
// on are its own.
void RecordEntry(ScriptRecord& record, const Subject& entry, std::uint64_t lineAt, std::uint64_t start,
                 std::span<const std::uint8_t> bytes, std::size_t groupsAt, bool empty = false, bool lineEnded = true);

// The entry as its messages name it, on its marker line, read again into line (the subject is
// valid while line is). A line that cannot be read again is shown empty.
Subject RecordedSubject(const ScriptRecord& record, const EntrySpan& span, std::string& line);

// The column of the character (or bracket group) of the entry's text whose bytes include byte
// `byte` of its converted text; table: what it was converted with (without one, where the record
// keeps no groups, the column of the text's start).
std::uint64_t ColumnOfByte(const ScriptRecord& record, const EntrySpan& span, std::uint64_t byte, const Table* table);
