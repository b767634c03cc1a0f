#pragma once
// Where the run's messages go. A run is made with a reporter of one of two kinds, chosen once:
// a real run's reporter prints each message as the log has it, at once; a check's collects
// located diagnostics, "file:line:column: error|warning: message" with the line and a caret
// under the column, and folds repeats: a problem of the same kind and subject in the same file
// is shown once, with two more places as notes and its count. The messages themselves, with
// their exact texts, are the catalogue's (messages.h); what a message is about is passed to it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "diagnostics/source_files.h"
#include "diagnostics/subject.h"

enum class ReportMode : std::uint8_t { kLog, kCheck };

enum class Severity : std::uint8_t { kNote, kWarning, kError };

struct Diagnostic {
  Severity severity;
  SourceFile file;
  std::string text;               // the first occurrence: its line, echo and caret, and notes
  std::vector<std::string> more;  // up to two further places, as notes
  std::uint64_t count = 0;
  std::string_view name;          // the message's stable name
  std::uint64_t line = 0;         // its first occurrence's line (0: none)
  std::size_t accepted = SIZE_MAX;  // a warning that the project accepts: the index of its accept
};

// A warning the project accepts (accept NAME [FILE:LINE] in the project file): every
// occurrence of the message NAME, or those at one line of one file. It is counted, and shown
// only when the check is asked for all.
struct Acceptance {
  std::string name;
  SourceFile file = SourceFile::kNone;  // kNone: the whole project
  std::uint64_t line = 0;
  std::uint64_t at = 0;      // its own line in the project file
  std::uint64_t column = 0;  // and the column of its name there
  std::string text;          // that line's text, for the note when it matches nothing
  std::uint64_t matched = 0;
};

// A diagnostic's index; kLogged for a message that a real run printed, or that a check leaves
// out.
inline constexpr std::size_t kLogged = SIZE_MAX;

struct Reporter {
  ReportMode mode = ReportMode::kLog;
  std::string folder;  // put before file names in diagnostics: "" or "FOLDER/"

  // A check's findings, in the order they were first found.
  std::vector<Diagnostic> diagnostics;
  std::unordered_map<std::string, std::size_t> causes;
  // The cause of the last occurrence, and its diagnostic: a problem often repeats line after
  // line, and is then counted without its cause being looked up again. key: the memory each
  // occurrence's key is made in.
  std::string lastCause;
  std::size_t lastIndex = kLogged;
  std::string key;
  // A table that is missing or whose pairs have shifted is one diagnostic; the characters and
  // names that fail because of it are counted there instead of listed.
  std::size_t brokenTable = kLogged;
  std::uint64_t charsFailed = 0;
  std::uint64_t namesFailed = 0;
  // Files saved in an encoding that the tool cannot read: one diagnostic says so, and nothing
  // else is reported of them.
  std::array<bool, kSourceFiles> unreadable{};
  // The warnings the project accepts, and whether a check shows them (--all).
  std::vector<Acceptance> accepts;
  bool showAccepted = false;
  // A real run's log held back: while set, what the log prints goes here instead of standard
  // output, to be printed (ReleaseLog) or dropped (DropLog) when the run knows whether it writes.
  std::string* held = nullptr;
};

// Whether the reporter prints the log, as a real run's does; a check's collects diagnostics
// instead. The one question of the mode that the messages need.
inline bool PrintsLog(const Reporter& report) { return report.mode == ReportMode::kLog; }

// How a real run's log prints a message: before, then the message's argument (the name of
// `file` when one is given), then after. A message without a log text is the check's alone.
struct LogForm {
  std::string_view before;
  SourceFile file = SourceFile::kNone;
  std::string_view after;
};

// One message of the system (a row of the catalogue, message_list.def): its name, its stable
// name, its log text, and for a check its severity and the words that every located form of it
// holds.
struct MessageKind {
  std::string_view name;
  std::string_view stableName;  // kebab-case, the same whatever its text says
  LogForm log;
  bool checkOnly = false;  // a real run never prints it (its log is empty)
  Severity severity;
  std::string_view located;  // empty: a check never reports it
};

// The length of the valid UTF-8 sequence that starts at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i);

// Text from an input file as it may be shown on a terminal: control bytes and bytes that are
// not valid UTF-8 as \xNN.
std::string Shown(std::string_view text);

// The name a diagnostic gives a file: the folder, then the file's own name.
std::string DisplayName(const Reporter& report, SourceFile file);

// The place of byte `offset` of a file whose whole text is at hand.
Place PlaceInText(SourceFile file, std::string_view text, std::uint64_t offset);

// Formats "file:line:column: severity: message [name]" with the echo and caret (or "file:
// severity: message [name]" where no line applies); name is the message's stable name.
std::string FormatDiagnostic(const Reporter& report, Severity severity, const Place& place, std::string_view message,
                             std::string_view name = {});

// Formats a note line for a further place.
std::string FormatNote(const Reporter& report, const Place& place, std::string_view message);

// Prints every diagnostic with its notes and count, then returns the numbers of errors and of
// warnings; accepted: the accepted warnings, which are printed only when report.showAccepted.
void PrintDiagnostics(const Reporter& report, std::uint64_t& errors, std::uint64_t& warnings,
                      std::uint64_t& accepted);

// The accept that takes a warning of message name in file at line (a function giving it, asked
// only where an accept names one line); SIZE_MAX when none does.
template <typename Line>
std::size_t AcceptOf(Reporter& report, std::string_view name, SourceFile file, Line&& line) {
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < report.accepts.size(); ++i) {
    Acceptance& accept = report.accepts[i];
    if (accept.name != name) continue;
    if (accept.file != SourceFile::kNone) {
      if (accept.file != file) continue;
      if (at == 0) at = line();
      if (accept.line != at) continue;
    }
    ++accept.matched;
    return i;
  }
  return SIZE_MAX;
}

// Puts the project's accepts into the reporter, and accepts the warnings found before them (a
// diagnostic of several places by its first).
void AcceptWarnings(Reporter& report, std::vector<Acceptance> accepts);

// Prints a message's log line: log.before, argument (or the file's name), log.after; into held
// when given, else on standard output.
void PrintLogLine(const LogForm& log, std::string_view argument, std::string* held = nullptr);

// Puts text (not empty) into the log: into the log held back, or on standard output.
void WriteLogText(const Reporter& report, std::string_view text);

// Prints text of a real run's log as it stands (the entries' pointer lines); a check prints none.
inline void PrintLogText(const Reporter& report, std::string_view text) {
  if (PrintsLog(report) && !text.empty()) WriteLogText(report, text);
}

// Holds the log back in held from now on (see Reporter::held).
void HoldLog(Reporter& report, std::string& held);
// Prints the log held back, and prints the log at once again.
void ReleaseLog(Reporter& report);
// Drops the log held back, and prints the log at once again.
void DropLog(Reporter& report);

// The key of a diagnostic's cause: the message's name, and its subject in file. Occurrences of
// one key are one diagnostic. Made in key, whose memory is used again.
void CauseKey(std::string& key, std::string_view message, std::string_view subject, SourceFile file);

// Adds an occurrence of the cause key (see Say).
std::size_t AddOccurrence(Reporter& report, Severity severity, SourceFile file, const std::string& key, bool& shown);

// Prints a message's log line in a real run; a check says nothing of this occurrence.
inline void Log(const Reporter& report, const MessageKind& kind, std::string_view logArgument) {
  if (PrintsLog(report) && !kind.log.before.empty()) PrintLogLine(kind.log, logArgument, report.held);
}

// Says one message, the way the reporter was made to. A real run prints its log line (nothing
// when it has none) and returns kLogged. A check adds an occurrence to the diagnostic of its
// cause: the message's name and causeKey (its subject) in file. where() gives its place and
// message (a text, or a function that makes it) its text; both, and notes() (printed after
// the first occurrence), are asked only when the occurrence is shown, since a problem can
// repeat a hundred thousand times. Returns the diagnostic's index.
template <typename WherePlace, typename Message, typename Notes>
std::size_t Say(Reporter& report, const MessageKind& kind, std::string_view logArgument, SourceFile file,
                std::string_view causeKey, WherePlace&& where, Message&& message, Notes&& notes) {
  if (PrintsLog(report)) {
    if (!kind.log.before.empty()) PrintLogLine(kind.log, logArgument, report.held);
    return kLogged;
  }
  if (report.unreadable[static_cast<std::size_t>(file)]) return kLogged;
  const Severity severity = kind.severity;
  bool shown = false;
  CauseKey(report.key, kind.name, causeKey, file);
  std::size_t accepted = SIZE_MAX;
  if (severity == Severity::kWarning && !report.accepts.empty()) {
    accepted = AcceptOf(report, kind.stableName, file, [&] { return where().line; });
    // Accepted occurrences are a diagnostic of their own, beside those that are not.
    if (accepted != SIZE_MAX) report.key += "\naccepted " + std::to_string(accepted);
  }
  const std::size_t index = AddOccurrence(report, severity, file, report.key, shown);
  if (shown) {
    Diagnostic& d = report.diagnostics[index];
    const Place place = where();
    if (d.count == 1) {
      d.name = kind.stableName;
      d.line = place.line;
      d.accepted = accepted;
      if constexpr (std::is_invocable_v<Message>) {
        d.text = FormatDiagnostic(report, severity, place, message(), kind.stableName);
      } else {
        d.text = FormatDiagnostic(report, severity, place, message, kind.stableName);
      }
      d.text += notes();
    } else if (place.line != 0) {
      d.more.push_back(FormatNote(report, place, "also here"));
    }
  }
  return index;
}
