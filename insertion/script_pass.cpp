#include "insertion/script_pass.h"

#include <algorithm>
#include <memory>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "insertion/entry_walker.h"
#include "insertion/text_box.h"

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

// A text in the box: checked against it, and wrapped to it when the project asks for that.
// Returns the bytes to write.
std::span<const std::uint8_t> FitToBox(std::span<const std::uint8_t> bytes, const TextBox& box,
                                       const TextGroups& groups, WrappedText* wrapped, TextBreaks* breaks,
                                       std::uint64_t& wraps, const Subject& entry, Reporter& report) {
  if (breaks != nullptr) breaks->count = 0;
  CheckTextBox(bytes, groups, box, breaks, entry, report);
  if (breaks == nullptr || breaks->count == 0) return bytes;
  wraps += breaks->count;
  ApplyBreaks(bytes, nullptr, *breaks, *wrapped);
  return {wrapped->bytes.data(), wrapped->count};
}

}  // namespace

void InsertScript(TextFile& script, const Table& table, ImageWrites& rom, const PointerList& pointers,
                  Reporter& report, std::vector<EntrySpan>* spans, const ProjectSettings* project) {
  // With a box, each text is measured (and wrapped) from where its bytes came from.
  const TextBox* box = project != nullptr && HasBox(project->box) ? &project->box : nullptr;
  std::unique_ptr<TextGroups> groups = box != nullptr ? std::make_unique<TextGroups>() : nullptr;
  std::unique_ptr<WrappedText> wrapped = box != nullptr && box->wrap ? std::make_unique<WrappedText>() : nullptr;
  std::unique_ptr<TextBreaks> breaks = wrapped != nullptr ? std::make_unique<TextBreaks>() : nullptr;
  std::uint64_t wraps = 0;
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  std::uint64_t next = kScriptStart;
  std::size_t consumed = 0;  // how far into the pointer list the entries' lists reached
  const EntryCounts counts = ForEachEntry(
      script, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t index, const Line&, WorkBuffer& work, const Subject& entry) {
        int count = 0;
        ConvComplexString(work, count, table, entry, report, groups.get());
        const auto n = static_cast<std::size_t>(count);
        CheckEntryEnd(work, n, entry, report);
        std::span<const std::uint8_t> bytes = AsBytes(work, n);
        if (box != nullptr) bytes = FitToBox(bytes, *box, *groups, wrapped.get(), breaks.get(), wraps, entry, report);
        const std::uint64_t start = next;
        WriteAt(rom, report, entry, ThingKind::kEntryText, start, bytes);
        next += bytes.size();
        consumed = std::max(consumed, UpdatePointers(index, start, rom, pointers, entry, report));
        if (spans != nullptr) {
          spans->push_back(
              {index, start, bytes.size(), entry.line.line, entry.line.textColumn, SpanHash(bytes), SpanHead(bytes)});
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
  report.tally.box.wrapped += wraps;
}
