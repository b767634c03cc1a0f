/*
 * Cuts a check's printed output into diagnostics and summary, and tests whether the two tell the
 * same story. SplitCheckOutput makes the cut; SummaryDisagreement counts the diagnostics afresh,
 * compares the counts line, then reads the script line into a ScriptLine that the room line is
 * held against, and ends with the image line. A printed line is read with sscanf, written again
 * from the numbers found and compared with the original, because sscanf alone lets wrong plurals,
 * padding and trailing text pass. The checks of summary lines return an empty string for
 * agreement, otherwise the message to show.
 */
#include "tests/support/check_summary.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The first newline is the blank line itself, so cutting one character after a match drops that
// line from both parts.
constexpr std::string_view kSummaryHead = "\nsummary:\n";

// The lines of a text whose every line ends with a newline; false when the last one does not.
bool SplitLines(const std::string& text, std::vector<std::string>& lines) {
  // After the loop, start is one past the last newline, which equals the size just when nothing
  // follows it. "a\nb" gives the line "a", start 2 and size 3, so false. Empty text gives true and
  // no lines.
  lines.clear();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return start == text.size();
}

// substr cuts the count to what is there, so a text shorter than the start compares unequal and
// nothing throws.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Zero takes the plural: "0 errors", "1 error", "2 errors".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// digits is a least width, filled with zeros: 0x1000 with 6 gives "001000", and a longer value is
// printed whole. The caller writes the "0x".
std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "file:line:column", as against "file".
bool IsLocated(std::string_view place) {
  // Works from the end, so colons earlier in the path do no harm. In "a.txt:12:5" the last colon
  // is at 8 and the one before it at 5, which leaves "5" and "12" as the numbers.
  const auto column = place.rfind(':');
  if (column == std::string_view::npos || !IsNumber(place.substr(column + 1))) return false;
  const auto line = place.rfind(':', column - 1);
  return line != std::string_view::npos && IsNumber(place.substr(line + 1, column - line - 1));
}

// The first character that is not a space must also be the last one, so a source line that merely
// ends in '^' is no caret line.
bool IsCaret(std::string_view line) {
  return !line.empty() && line.back() == '^' && line.find_first_not_of(' ') == line.size() - 1;
}

// The counts are assigned before the last comparison, so they mean something to the caller only
// when the result is true.
bool ParseCounts(const std::string& line, DiagnosticCounts& counts) {
  unsigned long long errors = 0;
  unsigned long long warnings = 0;
  unsigned long long accepted = 0;
  const auto last = line.rfind(", ");
  // The accepted count is read from the last ", " on: in "2 errors, 1 warning, 3 warnings
  // accepted" that is ", 3 warnings accepted".
  if (line.ends_with(" accepted") && last != std::string::npos &&
      std::sscanf(line.c_str() + last, ", %llu warning", &accepted) != 1) {
    return false;
  }
  // %*[s] must match at least one 's', so "1 error, ..." needs the second format.
  if (std::sscanf(line.c_str(), "%llu error%*[s], %llu warning", &errors, &warnings) != 2 &&
      std::sscanf(line.c_str(), "%llu error, %llu warning", &errors, &warnings) != 2) {
    return false;
  }
  counts = {errors, warnings, accepted};
  // Writing the line again turns down what sscanf let through, such as "1 errors" or text after
  // the last count.
  return CountsLine(counts) == line;
}

struct ScriptLine {
  std::optional<std::uint64_t> start;  // when the line gives the script's range
  std::uint64_t bytes = 0;             // 0 when it gives none
};

// Fills script once every check on the line has passed; on a problem it returns the message and
// leaves script as it was.
std::string ReadScriptLine(const std::string& line, ScriptLine& script) {
  unsigned long long written = 0;
  unsigned long long empty = 0;
  unsigned long long from = 0;
  unsigned long long to = 0;
  unsigned long long bytes = 0;
  const int read =
      std::sscanf(line.c_str(), "  script: %llu entr%*[a-z] written, %llu empty, from 0x%llx to 0x%llx (%llu byte",
                  &written, &empty, &from, &to, &bytes);
  // The skipped "y" or "ies" is not counted by sscanf, so 2 means a line without a range and 5 a
  // whole one. With 3 or 4 the range breaks off.
  if (read != 2 && read != 5) return "the summary's script line is not understood: '" + line + "'";
  std::string rebuilt =
      "  script: " + Counted(written, "entry", "entries") + " written, " + std::to_string(empty) + " empty";
  if (read == 5) {
    rebuilt += ", from 0x" + Hex(from, 6) + " to 0x" + Hex(to, 6) + " (" + Counted(bytes, "byte", "bytes") + ")";
  }
  if (rebuilt != line) return "the summary's script line is not understood: '" + line + "'";
  // The end is exclusive: 0x1000 to 0x1010 is 16 bytes. The order is tested first because the
  // unsigned difference would wrap.
  if (read == 5 && (to < from || to - from != bytes)) {
    return "the script's range and its bytes disagree: '" + line + "'";
  }
  if (read == 2 && written > 0) return "entries are written, but the script line gives no range: '" + line + "'";
  if (read == 5) script.start = from;
  script.bytes = bytes;
  return "";
}

std::string CheckRoomLine(const std::string& line, const ScriptLine& script) {
  // bytes stays 0 when the script line gives no range, so a size above 0 contradicts this reason.
  if (line == "  room: unknown: the script writes no text" && script.bytes > 0) {
    return "the room line says that the script writes no text, but the script line gives its bytes: '" + line + "'";
  }
  // The room begins where the script does.
  unsigned long long start = 0;
  if (std::sscanf(line.c_str(), "  room: unknown: no original text of the script's entries is found at 0x%llx",
                  &start) == 1 &&
      script.start && start != *script.start) {
    return "the room line and the script line begin the script at different places: '" + line + "'";
  }
  // Other reasons for an unknown room are accepted as they stand, since there are no numbers to
  // compare.
  if (StartsWith(line, "  room: unknown: ")) return "";
  unsigned long long end = 0;
  unsigned long long size = 0;
  if (std::sscanf(line.c_str(), "  room: 0x%llx to 0x%llx (%llu byte", &start, &end, &size) != 3) {
    return "the summary's room line is not understood: '" + line + "'";
  }
  // The closing bracket is left off, because the line may go on with ':' or ';' and more text
  // before it.
  const std::string head =
      "  room: 0x" + Hex(start, 6) + " to 0x" + Hex(end, 6) + " (" + Counted(size, "byte", "bytes");
  const auto tail = line.rfind("); the script uses ");
  unsigned long long used = 0;
  unsigned long long rest = 0;
  char word[8] = "";
  // The order matters: the head must match before the character after it is looked at, and tail
  // must be found before it is added to the pointer. %7s leaves room for the terminator in word,
  // and the rebuilt tail rejects anything after "left" or "over".
  if (!StartsWith(line, head) || (line[head.size()] != ':' && line[head.size()] != ';') || tail == std::string::npos ||
      std::sscanf(line.c_str() + tail, "); the script uses %llu, %llu %7s", &used, &rest, word) != 3 ||
      line.substr(tail) != "); the script uses " + std::to_string(used) + ", " + std::to_string(rest) + " " + word ||
      (std::string_view(word) != "left" && std::string_view(word) != "over")) {
    return "the summary's room line is not understood: '" + line + "'";
  }
  if (end < start || end - start != size) return "the room's range and its bytes disagree: '" + line + "'";
  if (script.start && start != *script.start) {
    return "the room line and the script line begin the script at different places: '" + line + "'";
  }
  if (used != script.bytes) return "the room line and the script line give the script different sizes: '" + line + "'";
  // An exact fit counts as "0 left". With a room of 100 bytes, a script of 120 must read "20
  // over"; choosing the side first keeps the unsigned subtraction from wrapping.
  const bool fits = used <= size;
  if ((std::string_view(word) == "left") != fits || rest != (fits ? size - used : used - size)) {
    return "the room line's room, the script's bytes and what is left disagree: '" + line + "'";
  }
  return "";
}

std::string CheckImageLine(const std::string& line, const ImageFacts& image) {
  if (!image.opened) {
    return line == "  image: not opened" ? "" : "the image could not be opened, but the summary says '" + line + "'";
  }
  unsigned long long before = 0;
  unsigned long long after = 0;
  // A width of 1 means sizes without leading zeros, and "0x0" for an empty image.
  if (std::sscanf(line.c_str(), "  image: 0x%llx bytes, 0x%llx after the run", &before, &after) != 2 ||
      line != "  image: 0x" + Hex(before, 1) + " bytes, 0x" + Hex(after, 1) + " after the run") {
    return "the summary's image line is not understood: '" + line + "'";
  }
  if (before != image.size) {
    return "the image holds 0x" + Hex(image.size, 1) + " bytes, but the summary says '" + line + "'";
  }
  if (after < before) return "the image shrinks in the summary: '" + line + "'";
  // The size after the run is compared just when the case knows it; otherwise it is enough that
  // the image does not shrink.
  if (image.sizeAfter && after != *image.sizeAfter) {
    return "the real run leaves 0x" + Hex(*image.sizeAfter, 1) + " bytes, but the summary says '" + line + "'";
  }
  return "";
}

}  // namespace

std::string CountsLine(const DiagnosticCounts& counts) {
  std::string line = Counted(counts.errors, "error", "errors") + ", " + Counted(counts.warnings, "warning", "warnings");
  if (counts.accepted > 0) line += ", " + Counted(counts.accepted, "warning", "warnings") + " accepted";
  return line;
}

bool SplitCheckOutput(const std::string& output, CheckOutput& parts) {
  // The last match is taken, so an earlier "summary:" among the diagnostics does not cut the
  // output too soon.
  const auto at = output.rfind(kSummaryHead);
  // The diagnostics end with a newline: the summary's blank line is the one after them.
  if (at == std::string::npos || (at > 0 && output[at - 1] != '\n')) return false;
  std::vector<std::string> lines;
  if (!SplitLines(output.substr(at + 1), lines) || lines.size() < 2) return false;
  // Leaves out the heading and the counts line, which have forms of their own.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (!StartsWith(lines[i], "  ") || lines[i].find(": ") == std::string::npos) return false;
  }
  DiagnosticCounts counts;
  if (!ParseCounts(lines.back(), counts)) return false;
  // For "a\n\nsummary:\n..." at is 2, so the diagnostics are "a\n" and the summary starts at its
  // heading. parts is untouched when any test above fails.
  parts.diagnostics = output.substr(0, at);
  parts.summary = output.substr(at + 1);
  return true;
}

bool CountDiagnostics(const std::string& diagnostics, DiagnosticCounts& counts, std::string& error) {
  counts = {};
  std::vector<std::string> lines;
  if (!SplitLines(diagnostics, lines)) {
    error = "the diagnostics do not end with a newline";
    return false;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto colon = line.find(": ");
    const std::string_view said =
        colon == std::string::npos ? std::string_view() : std::string_view(line).substr(colon + 2);
    // The severity must follow the first ": " of the line directly; a later "error: " inside a
    // message does not count.
    const bool isError = StartsWith(said, "error: ");
    const bool isWarning = StartsWith(said, "warning: ");
    if (!isError && !isWarning && !StartsWith(said, "note: ")) {
      error = "line " + std::to_string(i + 1) + " of the diagnostics is none: '" + line + "'";
      return false;
    }
    counts.errors += isError ? 1 : 0;
    const bool located = IsLocated(std::string_view(line).substr(0, colon));
    // A located error or warning shows the source line, and the caret under the column; so may a
    // note of its own (a note that belongs to a diagnostic above it is one line).
    const bool shown = located && i + 2 < lines.size() && IsCaret(lines[i + 2]);
    const std::size_t next = shown ? i + 3 : i + 1;
    const bool accepted = isWarning && next < lines.size() && lines[next].ends_with(": note: accepted here");
    counts.warnings += isWarning && !accepted ? 1 : 0;
    counts.accepted += accepted ? 1 : 0;
    if (!located) continue;
    if ((isError || isWarning) && !shown) {
      error = "line " + std::to_string(i + 1) + " of the diagnostics has no source line and caret: '" + line + "'";
      return false;
    }
    // Steps over the source line and the caret, which would otherwise be reported as no
    // diagnostic; the loop's own step passes the first line. The "accepted here" note is still
    // visited, and as a note it adds to no count.
    if (shown) i += 2;
  }
  return true;
}

std::string SummaryDisagreement(const std::string& summary, const std::string& diagnostics, const ImageFacts& image) {
  std::vector<std::string> lines;
  if (!SplitLines(summary, lines) || lines.size() < 2 || lines.front() != "summary:") {
    return "the summary is not one: '" + summary + "'";
  }
  DiagnosticCounts counts;
  std::string error;
  if (!CountDiagnostics(diagnostics, counts, error)) return error;
  // Accepted warnings are shown only by --check --all; without it, only the summary counts them.
  DiagnosticCounts said;
  // Takes the summary's word for the accepted count when the diagnostics show none; errors and
  // other warnings must still match the count made here.
  if (counts.accepted == 0 && ParseCounts(lines.back(), said)) counts.accepted = said.accepted;
  if (lines.back() != CountsLine(counts)) {
    return "the summary's last line is '" + lines.back() + "', but the diagnostics hold " + CountsLine(counts);
  }
  ScriptLine script;
  // Pointers into lines, which does not change after the split. The room is checked after the
  // loop, so it may stand before the script line it is compared with.
  const std::string* room = nullptr;
  const std::string* imageLine = nullptr;
  bool hasScript = false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (StartsWith(lines[i], "  script: ")) {
      if (std::string problem = ReadScriptLine(lines[i], script); !problem.empty()) return problem;
      hasScript = true;
    }
    if (StartsWith(lines[i], "  room: ")) room = &lines[i];
    if (StartsWith(lines[i], "  image: ")) imageLine = &lines[i];
  }
  // The script and image lines are required, while a summary without a room line passes.
  if (!hasScript || imageLine == nullptr) return "the summary has no script line or no image line";
  if (room != nullptr) {
    if (std::string problem = CheckRoomLine(*room, script); !problem.empty()) return problem;
  }
  return CheckImageLine(*imageLine, image);
}
