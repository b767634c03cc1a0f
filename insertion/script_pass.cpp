#include "insertion/script_pass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "insertion/entry_walker.h"
#include "insertion/text_box.h"

namespace {

// A text, wrapped or not, and its groups fit in the record of its entry.
static_assert(kWrappedSize <= kLongestRecorded && kWorkSize <= kLongestRecorded);

// A text ends with its end code, [END] (FF 00): without one the game reads on into the next
// text, and whatever follows it (spaces after [END], say) is written all the same.
void CheckEntryEnd(const WorkBuffer& work, std::size_t n, const Subject& entry, Reporter& report) {
  if (n == 0 || (n >= 2 && work[n - 2] == '\xFF' && work[n - 1] == '\0')) return;
  for (std::size_t i = n - 1; i-- > 0;) {
    if (work[i] == '\xFF' && work[i + 1] == '\0') return EndCodeNotLast(report, entry, n - (i + 2));
  }
  EntryWithoutEnd(report, entry);
}

// A text in the box: checked against it, and wrapped to it when the project asks for that (with
// breaks). Returns the bytes to write; groups (the text's) become those of the wrapped text.
std::span<const std::uint8_t> FitToBox(std::span<const std::uint8_t> bytes, const TextBox& box,
                                       const PlainWidths& measured, std::vector<BracketGroup>& groups,
                                       std::size_t groupsAt, WrappedText* wrapped, TextBreaks* breaks,
                                       std::uint64_t& wraps, const Subject& entry, Reporter& report) {
  const std::span<const BracketGroup> own(groups.data() + groupsAt, groups.size() - groupsAt);
  if (breaks != nullptr) breaks->count = 0;
  CheckTextBox(bytes, own, box, measured.sums.data(), breaks, entry, report);
  if (breaks == nullptr || breaks->count == 0) return bytes;
  wraps += breaks->count;
  wrapped->count = ApplyBreaks(bytes, *breaks, wrapped->bytes);
  AddBreakGroups(groups, groupsAt, *breaks);
  return {wrapped->bytes.data(), wrapped->count};
}

// Where the text of entry index goes with free areas named: its place (or, packed, next, where
// it goes without areas). The first text that fits nowhere is recorded.
std::uint64_t PlaceEntry(const TextPlaces& places, std::uint64_t index, std::uint64_t next,
                         std::span<const std::uint8_t> bytes, const Subject& entry) {
  std::uint64_t start = next;
  if (PlaceText(*places.placement, places.spaces, index, bytes.size(), start)) return places.write ? start : next;
  if (places.unplaced != nullptr && !places.unplaced->found) {
    UnplacedText& unplaced = *places.unplaced;
    unplaced.found = true;
    unplaced.line = std::string(entry.line.text);
    unplaced.entry = entry;
    unplaced.entry.line.text = unplaced.line;
    unplaced.entry.label = std::string_view(unplaced.line).substr(0, std::min(entry.label.size(), unplaced.line.size()));
    unplaced.length = bytes.size();
  }
  return next;
}

}  // namespace

ScriptTally InsertScript(TextFile& script, const Table& table, SpacePairText& spacePair, ImageWrites& writes,
                         const PointerList& pointers, Reporter& report, ScriptRecord* record,
                         const ProjectSettings* project, const TextPlaces* places) {
  // With a box, each text is measured (and wrapped) from its bracket groups: the record's, or
  // the pass's own in a real run. Without one, the record keeps none.
  const TextBox* box = project != nullptr && HasBox(project->box) ? &project->box : nullptr;
  std::vector<BracketGroup> ownGroups;
  const bool keepGroups = record != nullptr && box != nullptr;
  if (record != nullptr) record->groupsKept = keepGroups;
  std::vector<BracketGroup>* groups = keepGroups ? &record->groups : box != nullptr ? &ownGroups : nullptr;
  std::unique_ptr<WrappedText> wrapped = box != nullptr && box->wrap ? std::make_unique<WrappedText>() : nullptr;
  std::unique_ptr<TextBreaks> breaks = wrapped != nullptr ? std::make_unique<TextBreaks>() : nullptr;
  std::unique_ptr<PlainWidths> measured = box != nullptr ? std::make_unique<PlainWidths>() : nullptr;
  if (measured != nullptr) measured->widths = box->charWidths.data();
  std::uint64_t wraps = 0;
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  ScriptTally tally;
  std::uint64_t next = kScriptStart;
  std::size_t consumed = 0;  // how far into the pointer list the entries' lists reached
  // Where the line just read begins in the script, for the record.
  const auto lineAt = [&script] { return TextFilePosition(script) - script.partBytes; };
  const EntryCounts counts = ForEachEntry(
      script, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t index, const Line& line, WorkBuffer& work, const Subject& entry) {
        int count = 0;
        if (!keepGroups) ownGroups.clear();
        const std::size_t groupsAt = groups != nullptr ? groups->size() : 0;
        ConvComplexString(work, count, table, entry, report, groups, &spacePair, measured.get());
        const auto n = static_cast<std::size_t>(count);
        CheckEntryEnd(work, n, entry, report);
        std::span<const std::uint8_t> bytes = AsBytes(work, n);
        if (box != nullptr) {
          bytes = FitToBox(bytes, *box, *measured, *groups, groupsAt, wrapped.get(), breaks.get(), wraps, entry, report);
        }
        const std::uint64_t start = places != nullptr ? PlaceEntry(*places, index, next, bytes, entry) : next;
        WriteAt(writes, report, entry, ThingKind::kEntryText, start, bytes);
        next = start + bytes.size();
        const PatchedList patched = UpdatePointers(index, start, writes, pointers, entry, report);
        consumed = std::max(consumed, patched.end);
        tally.slots += patched.slots;
        if (record != nullptr) {
          // The line's text is its bytes up to its newline, if it had one.
          const bool lineEnded = line[entry.line.text.size()] == '\n';
          RecordEntry(*record, entry, lineAt(), start, bytes, groupsAt, false, lineEnded);
        }
      },
      [&](std::uint64_t, const Subject& entry) {
        if (record != nullptr) RecordEntry(*record, entry, lineAt(), next, {}, record->groups.size(), true);
      });
  CheckListLength(pointers, counts.entries, consumed, report);
  tally.entriesWritten = counts.entries - counts.empty;
  tally.entriesEmpty = counts.empty;
  tally.scriptEnd = next;
  tally.wrapped = wraps;
  if (script.failed) CantReadFile(report, SourceFile::kScript);
  return tally;
}
