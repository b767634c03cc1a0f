#include "insertion/pointer_patching.h"

#include <algorithm>
#include <string_view>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "insertion/cartridge.h"
#include "insertion/entry_log.h"

namespace {

// A check's look at how one entry's list ended: at its FFFFFFFF (on its own line, or on a later
// one), at a token that is no number, or at the end of the file.
void CheckListEnd(const PointerList& list, std::uint64_t entryIndex, std::size_t pos, bool terminated,
                  std::uint32_t lastSlot, const Subject& entry, Reporter& report) {
  const std::string_view text(list.text.data(), list.text.size());
  const std::size_t lineStart = list.lineStarts[entryIndex];
  const std::size_t lineEnd = entryIndex + 1 < list.lineStarts.size() ? list.lineStarts[entryIndex + 1] : text.size();
  std::size_t token = pos;
  while (token < text.size() && IsSpace(static_cast<unsigned char>(text[token]))) ++token;
  if (!terminated && token < text.size()) {
    std::size_t tokenEnd = token;
    while (tokenEnd < text.size() && !IsSpace(static_cast<unsigned char>(text[tokenEnd]))) ++tokenEnd;
    // A word such as 1O30 is read up to its first character that is no hex digit: its 1 is a
    // slot, written, and the list ends at O30.
    std::size_t word = token;
    while (word > lineStart && word > 0 && !IsSpace(static_cast<unsigned char>(text[word - 1]))) --word;
    NotAPointer(report, entry, PointerListPlace(list, word), text.substr(token, tokenEnd - token),
                text.substr(word, token - word), lastSlot);
  } else if (!terminated || pos > lineEnd) {
    std::size_t end = lineEnd;
    while (end > lineStart && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    ListRunsOn(report, entry, PointerListPlace(list, end));
  }
}

// A check's look at a written entry whose list ends at its end mark before any slot: the word
// that was read as FFFFFFFF ends where the list ended.
void CheckNoSlots(const PointerList& list, std::size_t end, const Subject& entry, Reporter& report) {
  if (PrintsLog(report)) return;
  const std::string_view text(list.text.data(), list.text.size());
  std::size_t word = std::min(end, text.size());
  while (word > 0 && !IsSpace(static_cast<unsigned char>(text[word - 1]))) --word;
  ListWithoutSlots(report, entry, PointerListPlace(list, word, static_cast<std::size_t>(entry.index)),
                   text.substr(word, std::min(end, text.size()) - word));
}

}  // namespace

namespace {

// A slot stands at its number in the pointer list (a list indexed without places has none).
// Most numbers of an entry stand on its own line: that line's place is found once.
struct SlotPlaces {
  Subject subject;
  std::size_t lineStart = 0;  // the text of the line that subject's place is on
  std::size_t lineEnd = 0;
};

void PlaceSlot(const PointerList& list, std::size_t token, std::size_t entryLine, SlotPlaces& places) {
  if (list.lineNumbers.empty()) return;
  Place& place = places.subject.line;
  if (token >= places.lineStart && token < places.lineEnd) {
    place.column = place.textColumn + (token - places.lineStart);
  } else {
    place = PointerListPlace(list, token, entryLine);
    const bool found = place.column >= place.textColumn;
    places.lineStart = found ? token - (place.column - place.textColumn) : 0;
    places.lineEnd = found ? places.lineStart + place.text.size() : 0;
  }
  places.subject.workColumn = place.column;
}

}  // namespace

PatchedList UpdatePointers(std::uint64_t entryIndex, std::uint64_t entryStart, ImageWrites& writes,
                           const PointerList& list, const Subject& entry, Reporter& report) {
  PatchedList patched;
  if (!list.readable) {
    CantOpenPointerList(report);
    return patched;
  }
  if (entryIndex >= list.lineStarts.size()) NoPointerLine(report, entry, list.lineStarts.size());
  // A check prints no log, and formats none.
  const bool logged = PrintsLog(report);
  EntryLog log;
  if (logged) EntryLogHeader(log, entryIndex);

  // Every slot of the entry receives the same address, lowest byte first.
  const auto address = static_cast<std::uint32_t>(entryStart + kRomAddressBase);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>((address >> 8) & 0xFF),
      static_cast<std::uint8_t>((address >> 16) & 0xFF), static_cast<std::uint8_t>(address >> 24)};
  SlotPlaces places;
  places.subject = entry;
  places.subject.line = Place{};
  places.subject.line.file = SourceFile::kPointers;
  std::uint32_t slot = 0;
  // An entry beyond the file's last line finds no number: only its header is printed.
  const std::size_t line = static_cast<std::size_t>(std::min<std::uint64_t>(entryIndex, SIZE_MAX));
  const ListEnd end = ForEachListedSlot(list, line, [&](std::size_t s) {
    slot = list.slots[s].offset;
    PlaceSlot(list, list.slots[s].at, line, places);
    ++patched.slots;
    if (logged) EntryLogSlot(log, report, address, slot);
    WriteAt(writes, report, places.subject, ThingKind::kPointerSlot, slot, bytes);
    return true;
  });
  EntryLogFlush(log, report);
  patched.end = end.last != nullptr ? end.stopAt : list.text.size();
  if (end.last != nullptr) {
    CheckListEnd(list, entryIndex, patched.end, end.last->stop == ListStop::kTerminator, slot, entry, report);
    if (patched.slots == 0 && end.last->stop == ListStop::kTerminator) CheckNoSlots(list, patched.end, entry, report);
  }
  return patched;
}

void CheckListLength(const PointerList& list, std::uint64_t entries, std::size_t consumed, Reporter& report) {
  if (!list.readable) return;
  std::uint64_t first = UINT64_MAX;
  std::uint64_t extra = 0;
  for (std::uint64_t k = entries; k < list.lineStarts.size(); ++k) {
    if (list.lineStarts[k] < consumed) continue;
    const ListedLine& line = list.lines[k];
    if (line.end == line.first && line.stop != ListStop::kTerminator) continue;
    if (first == UINT64_MAX) first = k;
    ++extra;
  }
  if (extra > 0 && entries == 0) {
    ScriptWithoutEntries(report, extra);
  } else if (extra > 0) {
    ListLongerThanScript(report, PointerListPlace(list, list.lineStarts[first]), entries, extra);
  }
}
