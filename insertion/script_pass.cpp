#include "insertion/script_pass.h"

#include <algorithm>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "insertion/entry_walker.h"

void InsertScript(TextFile& script, const Table& table, ImageWrites& rom, const PointerList& pointers,
                  Reporter& report) {
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  std::uint64_t next = kScriptStart;
  std::size_t consumed = 0;  // how far into the pointer list the entries' lists reached
  const EntryCounts counts = ForEachEntry(
      script, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t index, const Line&, WorkBuffer& work, const Subject& entry) {
        int count = 0;
        ConvComplexString(work, count, table, entry, report);
        const auto n = static_cast<std::size_t>(count);
        if (n > 0 && !(n >= 2 && work[n - 2] == '\xFF' && work[n - 1] == '\0')) EntryWithoutEnd(report, entry);
        const std::uint64_t start = next;
        WriteAt(rom, report, entry, ThingKind::kEntryText, start, AsBytes(work, n));
        next += n;
        consumed = std::max(consumed, UpdatePointers(index, start, rom, pointers, entry, report));
      });
  CheckListLength(pointers, counts.entries, consumed, report);
  report.tally.entriesWritten = counts.entries - counts.empty;
  report.tally.entriesEmpty = counts.empty;
  report.tally.scriptStart = kScriptStart;
  report.tally.scriptEnd = next;
}
