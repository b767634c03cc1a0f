#include "insertion/script_pass.h"

#include <algorithm>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "insertion/entry_walker.h"

namespace {

// A text ends with its end code, [END] (FF 00): without one the game reads on into the next
// text, and whatever follows it (spaces after [END], say) is written all the same.
void CheckEntryEnd(const WorkBuffer& work, std::size_t n, const Subject& entry, Reporter& report) {
  if (n == 0 || (n >= 2 && work[n - 2] == '\xFF' && work[n - 1] == '\0')) return;
  for (std::size_t i = n - 1; i-- > 0;) {
    if (work[i] == '\xFF' && work[i + 1] == '\0') return EndCodeNotLast(report, entry, n - (i + 2));
  }
  EntryWithoutEnd(report, entry);
}

}  // namespace

ScriptTally InsertScript(TextFile& script, const Table& table, ImageWrites& writes, const PointerList& pointers,
                         Reporter& report, ScriptRecord* record) {
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  ScriptTally tally;
  std::uint64_t next = kScriptStart;
  std::size_t consumed = 0;  // how far into the pointer list the entries' lists reached
  const EntryCounts counts = ForEachEntry(
      script, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t index, const Line&, WorkBuffer& work, const Subject& entry) {
        int count = 0;
        const std::size_t groupsAt = record != nullptr ? record->groups.size() : 0;
        ConvComplexString(work, count, table, entry, report, record != nullptr ? &record->groups : nullptr);
        const auto n = static_cast<std::size_t>(count);
        CheckEntryEnd(work, n, entry, report);
        const std::uint64_t start = next;
        WriteAt(writes, report, entry, ThingKind::kEntryText, start, AsBytes(work, n));
        next += n;
        const PatchedList patched = UpdatePointers(index, start, writes, pointers, entry, report);
        consumed = std::max(consumed, patched.end);
        tally.slots += patched.slots;
        if (record != nullptr) RecordEntry(*record, entry, start, AsBytes(work, n), groupsAt);
      },
      [&](std::uint64_t, const Subject& entry) {
        if (record != nullptr) RecordEntry(*record, entry, next, {}, record->groups.size());
      });
  CheckListLength(pointers, counts.entries, consumed, report);
  tally.entriesWritten = counts.entries - counts.empty;
  tally.entriesEmpty = counts.empty;
  tally.scriptEnd = next;
  return tally;
}
