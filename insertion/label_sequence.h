#pragma once
// Most projects label each marker line with its entry's number, in decimal or in hex ("000-E:",
// "01-E:"), and the tool counts entries by their order, not by their labels: a line duplicated,
// deleted, swapped or joined to the one before moves every entry after it onto another entry's
// pointer-list line or field. A check follows the labels while they form a sequence and reports
// where it breaks, once per break; labels that are alike or free form none and are let be.

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"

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
  std::uint64_t pendingBefore = 0;  // the number before the break
  std::uint64_t pendingLabel = 0;
  std::string pendingLine;
  std::string pendingLabelText;
  Subject pendingSubject;
};

// Follows the label of one more entry (text: its text after the prefix, at the subject's work
// column).
void FollowLabel(LabelSequence& sequence, const Subject& entry, std::string_view text, Reporter& report);

// After the file's last entry: reports a break still waiting.
void EndLabels(LabelSequence& sequence, Reporter& report);
