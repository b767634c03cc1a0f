/*
 * Turns what a run reports into text: located diagnostics that a check collects and prints
 * together, or the log of a real run. An occurrence in a check is keyed by CauseKey and counted by
 * AddOccurrence, which folds repeats into one Diagnostic; its text comes from the formatting
 * functions, and PrintDiagnostics writes the result. Log text goes to standard output unless
 * HoldLog has set a buffer, which ReleaseLog prints and DropLog discards. Reporter holds the
 * shared state, and its causes and lastIndex are positions in diagnostics, so entries must not be
 * removed or reordered between occurrences.
 */
#include "diagnostics/reporter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

// Indexed by the numeric value of Severity, so the order must match the enum's.
constexpr std::array<const char*, 3> kSeverityNames = {"note", "warning", "error"};

}  // namespace

// The lead byte fixes the length and gives the top bits of the value; each later byte adds six.
// ASCII and stray continuation bytes give 0, as do C0 and C1, which could only begin overlong
// forms. i must be less than text.size().
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3Fu);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, which needs no three
  // bytes, ED A0 80 to the surrogate D800, and F4 90 80 80 to 110000, past the last code point.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

namespace {

// The line as a terminal may show it: control bytes and bytes that are not valid UTF-8 as
// \xNN. caretAt is the byte index of the place; caret receives its column in what is shown.
std::string Visible(std::string_view text, std::size_t caretAt, std::size_t& caret) {
  std::string shown;
  // SIZE_MAX means that the place has not been met yet.
  caret = SIZE_MAX;
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == caretAt) caret = width;
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t sequence = c >= 0x80 ? Utf8Length(text, i) : 0;
    // A byte-order mark is valid UTF-8 but shows nothing: it is shown as its bytes.
    if (sequence == 3 && text.substr(i, 3) == "\xEF\xBB\xBF") sequence = 0;
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++width;
      ++i;
    } else if (sequence > 0) {
      shown.append(text.substr(i, sequence));
      ++width;
      // A place inside a character puts the caret under that character, whose column is width - 1
      // now that it has been counted.
      for (std::size_t k = 1; k < sequence; ++k) {
        if (i + k == caretAt) caret = width - 1;
      }
      i += sequence;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      shown += escaped;
      width += 4;
      ++i;
    }
  }
  // The place is at or past the end, as for a missing value or a line break that was trimmed off.
  // With 5 columns shown from 5 bytes and caretAt 7, the caret gets column 7.
  if (caret == SIZE_MAX) caret = width + (caretAt > text.size() ? caretAt - text.size() : 0);
  return shown;
}

std::string Location(const Reporter& report, const Place& place) {
  std::string at = DisplayName(report, place.file);
  if (place.line != 0) at += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
  return at;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::size_t caret = 0;
  return Visible(text, text.size(), caret);
}

std::string DisplayName(const Reporter& report, SourceFile file) { return report.folder + FileName(file); }

Place PlaceInText(SourceFile file, std::string_view text, std::uint64_t offset) {
  Place place;
  place.file = file;
  if (offset > text.size()) offset = text.size();
  std::size_t start = 0;
  std::uint64_t line = 1;
  // Stops before the offset, so a place on a newline belongs to the line which that newline ends.
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  place.line = line;
  place.column = offset - start + 1;
  place.text = text.substr(start, end - start);
  place.textColumn = 1;
  return place;
}

std::string FormatDiagnostic(const Reporter& report, Severity severity, const Place& place, std::string_view message,
                             std::string_view name) {
  std::string text = Location(report, place) + ": " + kSeverityNames[static_cast<std::size_t>(severity)] + ": ";
  text += message;
  if (!name.empty()) {
    text += " [";
    text += name;
    text += ']';
  }
  text += '\n';
  if (place.line == 0) return text;
  // A long line is shown around the place, with "..." where it is cut; so is a part of a line
  // over 4999 characters after its first.
  constexpr std::size_t kShownAround = 60;
  const std::string_view line = place.text;
  // The place as a byte index into the text at hand, which may begin at a later column than 1.
  const std::size_t at =
      place.column >= place.textColumn ? static_cast<std::size_t>(place.column - place.textColumn) : 0;
  std::size_t from = 0;
  std::size_t to = line.size();
  // With 300 bytes and the place at index 200, bytes 140 to 259 are shown and the caret starts
  // from index 60. The min keeps from within the line when the place lies past its end, since
  // substr throws beyond it.
  if (line.size() > 2 * kShownAround) {
    from = at > kShownAround ? std::min(at, line.size()) - kShownAround : 0;
    to = std::min(line.size(), from + 2 * kShownAround);
  }
  const bool cutBefore = place.textColumn > 1 || from > 0;
  std::size_t caret = 0;
  const std::string shown = Visible(line.substr(from, to - from), at - from, caret);
  text += cutBefore ? "..." + shown : shown;
  if (to < line.size()) text += "...";
  text += '\n';
  // The leading "..." takes three columns, so the caret moves right by as many.
  text += std::string(caret + (cutBefore ? 3 : 0), ' ');
  text += "^\n";
  return text;
}

std::string FormatNote(const Reporter& report, const Place& place, std::string_view message) {
  std::string text = Location(report, place) + ": note: ";
  text += message;
  text += '\n';
  return text;
}

// The file goes in as one byte of its enum value, so the same problem in two files gives two keys.
// The string serves only for comparison and is not printed.
void CauseKey(std::string& key, std::string_view message, std::string_view subject, SourceFile file) {
  key.assign(message);
  key += ':';
  key += subject;
  key += static_cast<char>(file);
}

// A repeat of the last cause skips the map. Otherwise try_emplace offers the current size as the
// index, which is right only because the new Diagnostic is appended straight after; its count
// starts at 0 and is raised below.
std::size_t AddOccurrence(Reporter& report, Severity severity, SourceFile file, const std::string& key, bool& shown) {
  if (report.lastIndex == kLogged || key != report.lastCause) {
    const auto [found, added] = report.causes.try_emplace(key, report.diagnostics.size());
    if (added) report.diagnostics.push_back({severity, file, {}, {}, 0, {}, 0, SIZE_MAX});
    report.lastCause = key;
    report.lastIndex = found->second;
  }
  Diagnostic& d = report.diagnostics[report.lastIndex];
  ++d.count;
  // The first occurrence gives the full text and the next two can give notes; from the fourth on,
  // only the count grows.
  shown = d.count <= 3;
  return report.lastIndex;
}

void AcceptWarnings(Reporter& report, std::vector<Acceptance> accepts) {
  // Must come before the loop, because AcceptOf searches report.accepts and the index it returns
  // refers to that list.
  report.accepts = std::move(accepts);
  for (Diagnostic& d : report.diagnostics) {
    if (d.severity == Severity::kWarning && d.accepted == SIZE_MAX) {
      d.accepted = AcceptOf(report, d.name, d.file, [&] { return d.line; });
    }
  }
  // Occurrences from now on are looked up anew.
  report.lastIndex = kLogged;
}

// The totals count diagnostics, not occurrences: a warning met 50 times adds one. An accepted
// warning goes into accepted alone, even when it is not printed.
void PrintDiagnostics(const Reporter& report, std::uint64_t& errors, std::uint64_t& warnings,
                      std::uint64_t& accepted) {
  errors = 0;
  warnings = 0;
  accepted = 0;
  for (const Diagnostic& d : report.diagnostics) {
    if (d.accepted != SIZE_MAX) {
      ++accepted;
      if (!report.showAccepted) continue;
    }
    std::fputs(d.text.c_str(), stdout);
    if (d.accepted != SIZE_MAX) {
      const Acceptance& accept = report.accepts[d.accepted];
      // The place needs no text, since a note shows only the file, line and column.
      Place place;
      place.file = SourceFile::kProject;
      place.line = accept.at;
      place.column = accept.column;
      std::fputs(FormatNote(report, place, "accepted here").c_str(), stdout);
    }
    for (const std::string& note : d.more) std::fputs(note.c_str(), stdout);
    if (d.count > 1) {
      std::printf("%s: note: %llu in all\n", DisplayName(report, d.file).c_str(),
                  static_cast<unsigned long long>(d.count));
    }
    if (d.severity == Severity::kError) ++errors;
    if (d.severity == Severity::kWarning && d.accepted == SIZE_MAX) ++warnings;
  }
}

namespace {

// The log held back receives text (kept apart, so that printing at once stays as short as it was).
[[gnu::noinline]] void HoldText(std::string& held, std::string_view text) { held.append(text); }

}  // namespace

// A file named in the log form replaces the argument passed in.
void PrintLogLine(const LogForm& log, std::string_view argument, std::string* held) {
  if (log.file != SourceFile::kNone) argument = FileName(log.file);
  // An empty piece has no bytes to give fwrite (and perhaps no address).
  for (const std::string_view piece : {log.before, argument, log.after}) {
    if (piece.empty()) continue;
    if (held != nullptr) {
      HoldText(*held, piece);
    } else {
      std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
  }
}

void WriteLogText(const Reporter& report, std::string_view text) {
  if (report.held != nullptr) return HoldText(*report.held, text);
  // A run has one thread, and a long script prints a piece per entry: the stream's lock is not
  // taken for each where the C library lets it be left.
#if defined(__GLIBC__)
  fwrite_unlocked(text.data(), 1, text.size(), stdout);
#else
  std::fwrite(text.data(), 1, text.size(), stdout);
#endif
}

// Only the address is kept, so held must outlive the holding, up to ReleaseLog or DropLog.
void HoldLog(Reporter& report, std::string& held) { report.held = &held; }

void ReleaseLog(Reporter& report) {
  std::string* const held = report.held;
  // Cleared before printing: while held is set, WriteLogText would append the buffer to itself
  // instead of writing it out.
  report.held = nullptr;
  if (held == nullptr) return;
  PrintLogText(report, *held);
  held->clear();
}

// Does nothing when no log is held, so it may be called either way.
void DropLog(Reporter& report) {
  if (report.held != nullptr) report.held->clear();
  report.held = nullptr;
}
