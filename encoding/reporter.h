#pragma once
// Where the run's messages go. Every part of the run that can find a problem is handed the
// reporter: it says how to report (the log of a real run, or the located diagnostics of a
// check) and what is being worked on (the file, its line, the entry), so that a message
// knows its place. The messages themselves, with their exact texts, are in messages.h.
//
// A real run prints each message as the log has it, at once. A check collects diagnostics,
// "file:line:column: error|warning: message" with the line and a caret under the column, and
// folds repeats: a problem of the same kind and subject in the same file is shown once, with
// two more places as notes and its count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "encoding/text_file.h"

enum class ReportMode : std::uint8_t { kLog, kCheck };

// The tool's input files, as diagnostics name them.
enum class SourceFile : std::uint8_t { kNone, kTable, kScript, kPointers, kEnemies, kMenus, kImage };
inline constexpr std::size_t kSourceFiles = 7;

enum class Severity : std::uint8_t { kNote, kWarning, kError };

// A place in an input file: physical line (from 1; 0 when no line applies) and column (from
// 1), with the text of the line (or of the part of it that was read) for the echo.
struct Place {
  SourceFile file = SourceFile::kNone;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string_view text;         // the line as read, without its line end
  std::uint64_t textColumn = 1;  // the column of text's first byte
};

// What an entry's messages name it by.
enum class EntryKind : std::uint8_t { kNone, kScript, kEnemy, kMenu };
struct EntryContext {
  EntryKind kind = EntryKind::kNone;
  std::uint64_t index = 0;      // the entry's index, or the menu slot's number
  std::string label;            // the characters before "-E:" on its line
  std::uint64_t blockLine = 0;  // a menu slot's block header line
};

struct Diagnostic {
  Severity severity;
  SourceFile file;
  std::string text;               // the first occurrence: its line, echo and caret, and notes
  std::vector<std::string> more;  // up to two further places, as notes
  std::uint64_t count = 0;
};

// What the run did, for the check's summary.
struct RunTally {
  std::uint64_t entriesWritten = 0;
  std::uint64_t entriesEmpty = 0;
  std::uint64_t scriptStart = 0;
  std::uint64_t scriptEnd = 0;
  std::uint64_t slots = 0;
  std::uint64_t enemyNames = 0;
  std::uint64_t menuBlocks = 0;
  std::uint64_t menuSlots = 0;
  std::uint64_t imageBefore = 0;
  std::uint64_t imageAfter = 0;
  bool imageOpened = false;
};

struct Reporter {
  ReportMode mode = ReportMode::kLog;
  std::string folder;  // put before file names in diagnostics: "" or "FOLDER/"

  // The line being worked on, and the column of the work buffer's first byte in it.
  Place line;
  std::uint64_t workColumn = 1;
  EntryContext entry;

  // A check's findings, in the order they were first found.
  std::vector<Diagnostic> diagnostics;
  std::unordered_map<std::string, std::size_t> causes;
  // A table that is missing or whose pairs have shifted is one diagnostic; the characters and
  // names that fail because of it are counted there instead of listed.
  std::size_t brokenTable = SIZE_MAX;
  std::uint64_t charsFailed = 0;
  std::uint64_t namesFailed = 0;
  RunTally tally;

  bool Checking() const { return mode == ReportMode::kCheck; }
};

// The length of the valid UTF-8 sequence that starts at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i);

// Text from an input file as it may be shown on a terminal: control bytes and bytes that are
// not valid UTF-8 as \xNN.
std::string Shown(std::string_view text);

// The name a diagnostic gives a file: the folder, then the file's own name.
std::string DisplayName(const Reporter& report, SourceFile file);

// Tells a check which line of which file is being worked on (the one file last read into line),
// and where the work buffer's text, the line from column prefixLen on, begins in it.
void SetLinePlace(Reporter& report, SourceFile source, const TextFile& file, const Line& line, std::size_t prefixLen);

// The place of byte index `at` of the work buffer, in the line being worked on.
Place WorkPlace(const Reporter& report, std::size_t at);

// The place of byte `offset` of a file whose whole text is at hand.
Place PlaceInText(SourceFile file, std::string_view text, std::uint64_t offset);

// Adds one occurrence of a problem in file. key names its cause (kind and subject); where()
// gives its place and message (a text, or a function that makes it) its text, and are asked
// only when the occurrence is shown (a problem can repeat a hundred thousand times). notes are
// printed after the first occurrence. Returns the diagnostic's index.
template <typename WherePlace, typename Message, typename Notes>
std::size_t Report(Reporter& report, Severity severity, SourceFile file, std::string_view key, WherePlace&& where,
                   Message&& message, Notes&& notes);
template <typename WherePlace, typename Message>
std::size_t Report(Reporter& report, Severity severity, SourceFile file, std::string_view key, WherePlace&& where,
                   Message&& message) {
  return Report(report, severity, file, key, where, message, [] { return std::string(); });
}

// Formats "file:line:column: severity: message" with the echo and caret (or "file: severity:
// message" where no line applies).
std::string FormatDiagnostic(const Reporter& report, Severity severity, const Place& place, std::string_view message);

// Formats a note line for a further place.
std::string FormatNote(const Reporter& report, const Place& place, std::string_view message);

// Prints every diagnostic with its notes and count, then returns the numbers of errors and of
// warnings.
void PrintDiagnostics(const Reporter& report, std::uint64_t& errors, std::uint64_t& warnings);

// Adds an occurrence of the cause key (see Report).
std::size_t AddOccurrence(Reporter& report, Severity severity, SourceFile file, const std::string& key, bool& shown);

template <typename WherePlace, typename Message, typename Notes>
std::size_t Report(Reporter& report, Severity severity, SourceFile file, std::string_view key, WherePlace&& where,
                   Message&& message, Notes&& notes) {
  bool shown = false;
  std::string cause(key);
  cause += static_cast<char>(file);
  const std::size_t index = AddOccurrence(report, severity, file, cause, shown);
  if (shown) {
    Diagnostic& d = report.diagnostics[index];
    const Place place = where();
    if (d.count == 1) {
      if constexpr (std::is_invocable_v<Message>) {
        d.text = FormatDiagnostic(report, severity, place, message());
      } else {
        d.text = FormatDiagnostic(report, severity, place, message);
      }
      d.text += notes();
    } else if (place.line != 0) {
      d.more.push_back(FormatNote(report, place, "also here"));
    }
  }
  return index;
}
