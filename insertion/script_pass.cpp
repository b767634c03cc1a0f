#include "insertion/script_pass.h"

#include "encoding/encoder.h"
#include "encoding/messages.h"
#include "insertion/entry_walker.h"

void InsertScript(TextFile& script, ImageWrites& rom, const PointerList& pointers, Reporter& report) {
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  std::uint64_t next = kScriptStart;
  const EntryCounts counts = ForEachEntry(
      script, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t index, const Line&, WorkBuffer& work) {
        int count = 0;
        ConvComplexString(work, count, report);
        const auto n = static_cast<std::size_t>(count);
        if (report.Checking() && n > 0 && !(n >= 2 && work[n - 2] == '\xFF' && work[n - 1] == '\0')) {
          EntryWithoutEnd(report);
        }
        const std::uint64_t start = next;
        WriteAt(rom, report, ThingKind::kEntryText, start, AsBytes(work, n));
        next += n;
        UpdatePointers(index, start, rom, pointers, report);
      });
  report.tally.entriesWritten = counts.entries - counts.empty;
  report.tally.entriesEmpty = counts.empty;
  report.tally.scriptStart = kScriptStart;
  report.tally.scriptEnd = next;
}
