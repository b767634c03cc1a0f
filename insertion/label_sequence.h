#pragma once
// Most projects label each marker line with its entry's number, in decimal or in hex ("000-E:",
// "01-E:"), and the tool counts entries by their order, not by their labels: a line duplicated,
// deleted, swapped or joined to the one before moves every entry after it onto another entry's
// pointer-list line or field. A check follows the labels while they form a sequence and reports
// where it breaks, once per break; labels that are alike or free form none and are let be.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"

// One of the first entries' labels, kept until the start of the file is told (see LabelSequence).
struct StartLabel {
  bool valid = false;
  bool hexLetter = false;
  std::string stem;
  std::size_t width = 0;
  std::uint64_t decimal = 0;  // UINT64_MAX when the number has a hex letter
  std::uint64_t hex = 0;
  Subject subject;
  std::string line;
  std::string label;
  // The next entry's marker inside its text, with the label after this one's: where it starts
  // (SIZE_MAX: none), and the marker as it stands.
  std::size_t innerAt = SIZE_MAX;
  std::string innerMarker;
};

struct LabelSequence {
  bool hex = false;           // a label so far had a hex letter
  bool hasLast = false;
  std::uint64_t last = 0;     // the last label's number
  std::string stem;           // the characters before the number, the same in every label
  std::size_t width = 0;      // the labels' number width
  std::uint64_t steps = 0;    // labels in a row that followed the one before
  bool joinPending = false;   // a marker inside the last entry's text accounts for one skip
  // A break waits for the next label, which tells what kind it is.
  bool pending = false;
  bool pendingRestart = false;      // its label is 0 or 1, which may start a numbering again
  std::uint64_t pendingBefore = 0;  // the number before the break
  std::uint64_t pendingLabel = 0;
  std::string pendingLine;
  std::string pendingLabelText;
  Subject pendingSubject;
  // The start of the file has no labels before it to follow: its first labels are kept until the
  // sequence has been followed long enough to tell a break, and a break among them is then told
  // from the labels on both sides of it, read as the entries' numbers from the first entry on.
  bool startTold = false;
  std::vector<StartLabel> start;
};

// Follows the label of one more entry (text: its text after the prefix, at the subject's work
// column).
void FollowLabel(LabelSequence& sequence, const Subject& entry, std::string_view text, Reporter& report);

// After the file's last entry: reports a break still waiting.
void EndLabels(LabelSequence& sequence, Reporter& report);
