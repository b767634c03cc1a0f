#pragma once
// What --check prints, taken apart: its diagnostics, then a blank line and the summary, whose
// last line counts the errors and warnings. The case runner compares the two apart: the
// diagnostics always exactly, the summary exactly only in the cases that are about it, and in
// every case whether the summary agrees with the diagnostics and with what the case knows of
// its image.

#include <cstdint>
#include <optional>
#include <string>

struct CheckOutput {
  std::string diagnostics;  // every line before the summary's blank line; "" when there are none
  std::string summary;      // from the line "summary:" to the end
};

// Takes a check's output apart. False when it does not end in a summary (a "summary:" line after
// a blank line or at the start, lines of "  name: ...", and the line that counts the errors and
// warnings).
bool SplitCheckOutput(const std::string& output, CheckOutput& parts);

struct DiagnosticCounts {
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t accepted = 0;  // warnings that the project accepts
};

// Counts the errors and warnings among diagnostics, as the summary counts them: a diagnostic
// shown once with "N in all" is one; a warning followed by the note "accepted here" (shown by
// --check --all) is an accepted one. False with a message when a line is none of a diagnostic's
// first line, a note, or the source line and caret under a located error or warning.
bool CountDiagnostics(const std::string& diagnostics, DiagnosticCounts& counts, std::string& error);

// The summary's last line for these counts: "N errors, M warnings", singular for one, then
// ", K warnings accepted" where there are.
std::string CountsLine(const DiagnosticCounts& counts);

// What the summary says of the image, known without it: whether the check could open it, its
// size before the run, and its size after a real run where one shows it.
struct ImageFacts {
  bool opened = true;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> sizeAfter;
};

// Empty when the summary agrees with the diagnostics (its counts line), with the image's facts
// (its image line) and with itself (the sizes of the script and the room and what is left of
// the room), else what disagrees first. Lines that it does not know are let be: a new line of the
// summary changes only the cases that record their summary exactly.
std::string SummaryDisagreement(const std::string& summary, const std::string& diagnostics, const ImageFacts& image);
