#include "insertion/label_sequence.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"

namespace {

// Labels in a row that must follow each other before a break is worth a word.
constexpr std::uint64_t kEstablished = 3;
// The first entries kept for the start: a break among them lets the labels follow each other
// again, long enough to tell a break, within this many entries.
constexpr std::size_t kStartEntries = 8;

struct LabelNumber {
  bool valid = false;
  bool hexLetter = false;
  std::string_view stem;
  std::uint64_t decimal = 0;
  std::uint64_t hex = 0;
  std::size_t width = 0;
};

LabelNumber ReadLabel(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  LabelNumber number;
  std::size_t start = label.size();
  while (start > 0 && IsHexDigit(static_cast<unsigned char>(label[start - 1]))) --start;
  // A stem's last letter may look like a hex digit ("E01"): the stem is the part before the
  // digits, with the hex letters after the first decimal digit counted in the number.
  while (start < label.size() && !(label[start] >= '0' && label[start] <= '9')) ++start;
  if (start == label.size() || label.size() - start > 12) return number;
  number.valid = true;
  number.stem = label.substr(0, start);
  number.width = label.size() - start;
  bool decimal = true;
  for (const char c : label.substr(start)) {
    const auto u = static_cast<unsigned char>(c);
    const bool digit = u >= '0' && u <= '9';
    decimal = decimal && digit;
    number.hexLetter = number.hexLetter || !digit;
    number.hex = number.hex * 16 + (digit ? u - '0' : (u | 0x20U) - 'a' + 10);
    if (digit) number.decimal = number.decimal * 10 + (u - '0');
  }
  if (!decimal) number.decimal = UINT64_MAX;
  return number;
}

std::string Formatted(std::uint64_t value, bool hex, std::size_t width) {
  std::string digits;
  do {
    const auto digit = static_cast<unsigned>(value % (hex ? 16 : 10));
    digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    value /= hex ? 16 : 10;
  } while (value > 0);
  while (digits.size() < width) digits.insert(digits.begin(), '0');
  return digits;
}

// hex: the labels are hex numbers, which the next label can be the first to show.
void Flush(LabelSequence& s, bool hasNext, std::uint64_t next, bool hex, Reporter& report) {
  if (!s.pending) return;
  s.pending = false;
  // A label of 0 or 1 starts a numbering again, as chapters that count from their own start do,
  // unless the next label goes on with the numbering before it: then it is one label mistyped.
  if (s.pendingRestart && !(hasNext && next == s.pendingBefore + 2)) return;
  const std::uint64_t expected = s.pendingBefore + 1;
  LabelBreak kind = LabelBreak::kOther;
  if (s.pendingLabel == s.pendingBefore) {
    kind = LabelBreak::kRepeated;
  } else if (s.pendingLabel == s.pendingBefore + 2 && hasNext && next == s.pendingBefore + 1) {
    kind = LabelBreak::kSwapped;
  } else if (s.pendingLabel == s.pendingBefore + 2) {
    kind = LabelBreak::kSkipped;
  }
  s.pendingSubject.line.text = s.pendingLine;
  s.pendingSubject.label = s.pendingLabelText;
  LabelOutOfSequence(report, s.pendingSubject, s.stem + Formatted(expected, hex, s.width), kind);
}

StartLabel KeptLabel(const Subject& entry, const LabelNumber& number, std::string_view text) {
  StartLabel kept;
  kept.valid = number.valid;
  kept.hexLetter = number.hexLetter;
  kept.stem = std::string(number.stem);
  kept.width = number.width;
  kept.decimal = number.decimal;
  kept.hex = number.hex;
  kept.subject = entry;
  kept.line = std::string(entry.line.text);
  kept.label = std::string(entry.label);
  if (!number.valid) return kept;
  const std::size_t labelWidth = kept.stem.size() + kept.width;
  for (std::size_t at = text.find("-E:"); at != std::string_view::npos; at = text.find("-E:", at + 1)) {
    if (at < labelWidth) continue;
    const LabelNumber inner = ReadLabel(text.substr(at - labelWidth, labelWidth));
    if (!inner.valid || inner.stem != number.stem || inner.width != number.width) continue;
    if (inner.hex != number.hex + 1 && (inner.decimal == UINT64_MAX || inner.decimal != number.decimal + 1)) continue;
    kept.innerAt = at - labelWidth;
    kept.innerMarker = std::string(text.substr(at - labelWidth, labelWidth + 3));
    break;
  }
  return kept;
}

void SayBreak(const StartLabel& kept, std::uint64_t expected, bool hex, LabelBreak kind, Reporter& report) {
  Subject subject = kept.subject;
  subject.line.text = kept.line;
  subject.label = kept.label;
  LabelOutOfSequence(report, subject, kept.stem + Formatted(expected, hex, kept.width), kind);
}

// Tells a break among the first entries' labels. They are read as the entries' numbers from the
// first entry on, plus one constant offset, which a break changes: a deleted line raises it by
// one, a duplicate lowers it by one, and two swapped lines raise it for the first and lower it for
// the second. Only one such break is told, when at least kEstablished other labels agree with it;
// labels that fit none (alike, free, another numbering) are let be.
void TellStart(LabelSequence& s, Reporter& report) {
  s.startTold = true;
  const std::vector<StartLabel> labels = std::move(s.start);
  s.start = {};
  const std::size_t count = labels.size();
  if (count < 2) return;
  bool hex = false;
  for (const StartLabel& label : labels) {
    if (!label.valid || label.stem != labels[0].stem || label.width != labels[0].width) return;
    hex = hex || label.hexLetter;
  }
  std::vector<std::int64_t> offset(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t value = hex ? labels[i].hex : labels[i].decimal;
    offset[i] = static_cast<std::int64_t>(value) - static_cast<std::int64_t>(i);
  }
  const auto value = [&](std::size_t i) { return static_cast<std::uint64_t>(offset[i] + static_cast<std::int64_t>(i)); };
  const auto allFrom = [&](std::size_t from, std::int64_t wanted) {
    return std::all_of(offset.begin() + static_cast<std::ptrdiff_t>(from), offset.end(),
                       [&](std::int64_t d) { return d == wanted; });
  };
  std::size_t at = 1;
  while (at < count && offset[at] == offset[0]) ++at;
  if (at == count) return;
  const std::int64_t before = offset[0];
  if (at == 1 && count > 2 && offset[0] == offset[1] + 2 && allFrom(2, offset[1] + 1)) {
    if (count - 2 >= kEstablished) SayBreak(labels[0], value(1), hex, LabelBreak::kSwapped, report);
  } else if (offset[at] == before + 1 && allFrom(at, before + 1)) {
    if (count - 1 < kEstablished) return;
    const StartLabel& joined = labels[at - 1];
    if (joined.innerAt != SIZE_MAX) {
      Subject subject = joined.subject;
      subject.line.text = joined.line;
      subject.label = joined.label;
      MarkerInsideEntry(report, subject, joined.innerAt, joined.innerMarker);
    } else {
      SayBreak(labels[at], value(at - 1) + 1, hex, LabelBreak::kSkipped, report);
    }
  } else if (offset[at] == before - 1 && allFrom(at, before - 1)) {
    if (count - 1 >= kEstablished) SayBreak(labels[at], value(at - 1) + 1, hex, LabelBreak::kRepeated, report);
  } else if (offset[at] == before + 1 && at + 1 < count && offset[at + 1] == before - 1 && allFrom(at + 2, before)) {
    if (count - 2 >= kEstablished) SayBreak(labels[at], value(at - 1) + 1, hex, LabelBreak::kSwapped, report);
  } else if (at + 1 < count && allFrom(at + 1, before)) {
    // One label mistyped between labels that agree on both sides of it.
    if (count - 1 >= kEstablished) SayBreak(labels[at], value(at - 1) + 1, hex, LabelBreak::kOther, report);
  }
}

}  // namespace

void FollowLabel(LabelSequence& s, const Subject& entry, std::string_view text, Reporter& report) {
  if (PrintsLog(report)) return;
  const LabelNumber label = ReadLabel(entry.label);
  const bool sameForm = label.valid && s.hasLast && label.stem == s.stem && label.width == s.width;
  const bool hex = s.hex || label.hexLetter;
  const std::uint64_t value = hex || label.decimal == UINT64_MAX ? label.hex : label.decimal;
  const bool valueOk = label.valid && (hex || label.decimal != UINT64_MAX);
  if (s.pending) Flush(s, sameForm && valueOk, value, hex, report);
  if (!label.valid) {
    s.hasLast = false;
    s.steps = 0;
  } else {
    const bool follows = sameForm && valueOk && value == s.last + 1;
    const bool joined = sameForm && valueOk && s.joinPending && value == s.last + 2;
    if (follows || joined) {
      ++s.steps;
    } else if (sameForm && valueOk && s.steps >= kEstablished) {
      s.pending = true;
      s.pendingRestart = value <= 1;
      s.pendingBefore = s.last;
      s.pendingLabel = value;
      s.pendingLine = std::string(entry.line.text);
      s.pendingLabelText = std::string(entry.label);
      s.pendingSubject = entry;
      s.steps = 1;  // a new run starts here: once per break, not once per later entry
    } else {
      s.steps = sameForm && valueOk ? 1 : 0;
    }
    s.hex = hex;
    s.hasLast = valueOk;
    s.last = value;
    if (s.stem != label.stem) s.stem.assign(label.stem);
    s.width = label.width;
  }
  if (!s.startTold) {
    s.start.push_back(KeptLabel(entry, label, text));
    if (s.steps >= kEstablished) {
      TellStart(s, report);
    } else if (s.start.size() >= kStartEntries) {
      s.startTold = true;
      s.start = {};
    }
  }
  s.joinPending = false;
  // Another entry's marker, with a label of the sequence's form, inside this entry's text: two
  // lines joined into one.
  if (s.hasLast && s.steps >= kEstablished) {
    const std::size_t labelWidth = s.stem.size() + s.width;
    for (std::size_t at = text.find("-E:"); at != std::string_view::npos; at = text.find("-E:", at + 1)) {
      if (at < labelWidth) continue;
      const LabelNumber inner = ReadLabel(text.substr(at - labelWidth, labelWidth));
      const std::uint64_t innerValue = s.hex || inner.hexLetter ? inner.hex : inner.decimal;
      if (!inner.valid || inner.stem != s.stem || inner.width != s.width || innerValue != s.last + 1) continue;
      MarkerInsideEntry(report, entry, at - labelWidth, text.substr(at - labelWidth, labelWidth + 3));
      s.joinPending = true;
      break;
    }
  }
}

void EndLabels(LabelSequence& s, Reporter& report) {
  if (!s.startTold) TellStart(s, report);
  if (s.pending) Flush(s, false, 0, s.hex, report);
}
