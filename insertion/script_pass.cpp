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

void InsertScript(TextFile& script, const Table& table, ImageWrites& writes, const PointerList& pointers,
                  Reporter& report, std::vector<EntrySpan>* spans) {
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
        CheckEntryEnd(work, n, entry, report);
        const std::uint64_t start = next;
        WriteAt(writes, report, entry, ThingKind::kEntryText, start, AsBytes(work, n));
        next += n;
        consumed = std::max(consumed, UpdatePointers(index, start, writes, pointers, entry, report));
        if (spans != nullptr) {
          const auto bytes = AsBytes(work, n);
          spans->push_back({index, start, n, entry.line.line, entry.line.textColumn, SpanHash(bytes), SpanHead(bytes)});
        }
      },
      [&](std::uint64_t index, const Subject& entry) {
        if (spans != nullptr) spans->push_back({index, next, 0, entry.line.line, entry.line.textColumn, 0, 0});
      });
  CheckListLength(pointers, counts.entries, consumed, report);
  report.tally.entriesWritten = counts.entries - counts.empty;
  report.tally.entriesEmpty = counts.empty;
  report.tally.scriptStart = kScriptStart;
  report.tally.scriptEnd = next;
}
