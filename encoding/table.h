#pragma once
// The character table: which byte the game uses for each character of the translation, and the
// names of further codes that bracket groups can refer to. Loaded once, then only searched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "encoding/file_calls.h"

constexpr std::size_t kTableSize = 500;
constexpr std::size_t kTableTextSize = 500;  // a text of up to 499 bytes and its terminator
// The space's record: its text is a single space whatever the file gives there.
constexpr std::size_t kSpaceRecord = 239;

struct TableEntry {
  std::int32_t code;
  std::array<char, kTableTextSize> text;  // zero-terminated, compared byte by byte
};

// Searching the records one by one for every character of a long script is the run's largest
// cost, so loading also builds two indexes that give the same answers as that search: the first
// matching record's code for every one-byte text, and for every longer text.
struct Table {
  std::array<TableEntry, kTableSize> entries{};
  int tableLen = 0;  // records 0 to tableLen - 1 are the ones searched
  // For every byte c, the low byte of the code of the first record whose text is the single
  // byte c; 0 when there is none, which is reported just like a low byte of 0.
  std::array<std::uint8_t, 256> charCodes{};
  // The whole code of the first record with each text (the keys are the records' texts).
  std::unordered_map<std::string_view, std::int32_t> nameCodes;
  // The first record's text that is one UTF-8 character of several bytes, if any: a table
  // written in UTF-8.
  std::string_view utf8Text;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

// A check's look at the space's pair that ends after the run. The text word of the 240th pair,
// which the space's text replaces, when no other pair has it (empty when there is none to look
// for): where it stands, and whether the project uses it, a character or a name of that text
// that failed to convert. The table loader returns it; the conversions note its use.
struct SpacePairText {
  std::string word;
  std::string line;  // the line it stands on, which place shows
  Place place;       // its text is line's, set when it is shown
  bool used = false;
};

// Reads the table file from the current folder into table, through files.
SpacePairText LoadTable(Table& table, Reporter& report, const FileCalls& files = kStdioFileCalls);

// The same from the file's text; the table is emptied first.
SpacePairText LoadTableFrom(Table& table, std::string_view text, Reporter& report);

// Rebuilds the indexes from records 0 to tableLen - 1 (LoadTableFrom does this itself).
void IndexTable(Table& table);

// Reports the character c at byte `at` of the work buffer, which the table cannot convert (and
// notes it in spacePair, when given).
void ReportUnconvertible(const Table& table, char c, const Subject& subject, std::size_t at, Reporter& report,
                         SpacePairText* spacePair = nullptr);

// The code byte of one plain character, or 0 (reported, as the work buffer's byte at) when the
// table has none for it.
inline std::uint8_t ConvChar(const Table& table, char c, const Subject& subject, std::size_t at, Reporter& report,
                             SpacePairText* spacePair = nullptr) {
  const std::uint8_t code = table.charCodes[static_cast<unsigned char>(c)];
  if (code == 0) ReportUnconvertible(table, c, subject, at, report, spacePair);
  return code;
}

// Notes that a check reported text, a character or a name of the file that failed to convert
// (spacePair may be null: nothing is looked for).
void NoteFailedText(SpacePairText* spacePair, std::string_view text, SourceFile file, const Reporter& report);

// After the run: the 240th pair's own text, which is never read, is used by the project.
void CheckSpacePairUse(const SpacePairText& spacePair, Reporter& report);

// The whole code of the first record whose text is name, or 0 when none matches.
std::int32_t FindCodeByName(const Table& table, std::string_view name);
