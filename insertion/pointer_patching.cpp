#include "insertion/pointer_patching.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"
#include "insertion/entry_log.h"

void LoadPointerList(PointerList& list, const char* path, bool withPlaces) {
  std::vector<char> text;
  const bool readable = ReadWholeFile(path, text);
  IndexPointerList(list, std::move(text), withPlaces);
  list.readable = readable;
}

void IndexPointerList(PointerList& list, std::vector<char> text, bool withPlaces) {
  list = PointerList{};
  list.readable = true;
  list.text = std::move(text);
  list.lineStarts.reserve(list.text.size() / 16);
  TextFile reader;
  OpenTextMemory(reader, std::string_view(list.text.data(), list.text.size()));
  reader.trackLines = withPlaces;
  Line line;
  for (;;) {
    const std::size_t start = TextFilePosition(reader);
    if (!ReadLine(reader, line)) break;
    list.lineStarts.push_back(start);
    if (withPlaces) {
      list.lineNumbers.push_back(reader.lineNumber);
      list.lineColumns.push_back(reader.lineColumn);
    }
  }
}

Place PointerListPlace(const PointerList& list, std::uint64_t offset, std::size_t line) {
  Place place;
  place.file = SourceFile::kPointers;
  if (list.lineNumbers.empty()) return place;  // indexed without places
  // Most numbers stand on the line the search starts from.
  const auto& starts = list.lineStarts;
  std::size_t k = line;
  if (!(k < starts.size() && starts[k] <= offset && (k + 1 == starts.size() || offset < starts[k + 1]))) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    if (after == starts.begin()) return place;
    k = static_cast<std::size_t>(after - starts.begin() - 1);
  }
  if (k >= list.lineNumbers.size()) return place;  // indexed without places
  const std::string_view text(list.text.data(), list.text.size());
  const std::size_t start = list.lineStarts[k];
  std::size_t end = k + 1 < list.lineStarts.size() ? list.lineStarts[k + 1] : text.size();
  while (end > start && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  place.line = list.lineNumbers[k];
  place.textColumn = list.lineColumns[k] + 1;
  place.column = place.textColumn + (offset - start);
  place.text = text.substr(start, end - start);
  return place;
}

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

}  // namespace

std::size_t UpdatePointers(std::uint64_t entryIndex, std::uint64_t entryStart, ImageWrites& writes,
                           const PointerList& list, const Subject& entry, Reporter& report) {
  if (!list.readable) {
    CantOpenPointerList(report);
    return 0;
  }
  if (entryIndex >= list.lineStarts.size()) NoPointerLine(report, entry, list.lineStarts.size());
  EntryLog log;
  EntryLogHeader(log, entryIndex);

  // Every slot of the entry receives the same address, lowest byte first.
  const auto address = static_cast<std::uint32_t>(entryStart + kRomAddressBase);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>((address >> 8) & 0xFF),
      static_cast<std::uint8_t>((address >> 16) & 0xFF), static_cast<std::uint8_t>(address >> 24)};
  const std::string_view text(list.text.data(), list.text.size());
  // An entry beyond the file's last line finds no number: only its header is printed.
  std::size_t pos = entryIndex < list.lineStarts.size() ? list.lineStarts[entryIndex] : text.size();
  std::uint32_t slot = 0;
  bool terminated = false;
  Subject slotSubject = entry;
  slotSubject.line = Place{};
  slotSubject.line.file = SourceFile::kPointers;
  std::size_t placeStart = 0;  // the text of the line that slotSubject's place is on
  std::size_t placeEnd = 0;
  for (;;) {
    const std::size_t at = pos;
    if (!ScanHex(text, pos, slot)) break;
    if (slot == kPointerListEnd) {
      terminated = true;
      break;
    }
    // A slot stands at its number in the pointer list (a list indexed without places has none).
    // Most numbers stand on the entry's own line: its place is found once.
    if (!list.lineNumbers.empty()) {
      std::size_t token = at;
      while (IsSpace(static_cast<unsigned char>(text[token]))) ++token;
      if (token >= placeStart && token < placeEnd) {
        slotSubject.line.column = slotSubject.line.textColumn + (token - placeStart);
      } else {
        slotSubject.line = PointerListPlace(list, token, entryIndex);
        const bool found = slotSubject.line.column >= slotSubject.line.textColumn;
        placeStart = found ? token - (slotSubject.line.column - slotSubject.line.textColumn) : 0;
        placeEnd = found ? placeStart + slotSubject.line.text.size() : 0;
      }
      slotSubject.workColumn = slotSubject.line.column;
    }
    ++report.tally.slots;
    EntryLogSlot(log, report, address, slot);
    WriteAt(writes, report, slotSubject, ThingKind::kPointerSlot, slot, bytes);
  }
  EntryLogFlush(log, report);
  if (entryIndex < list.lineStarts.size()) CheckListEnd(list, entryIndex, pos, terminated, slot, entry, report);
  return pos;
}

void CheckListLength(const PointerList& list, std::uint64_t entries, std::size_t consumed, Reporter& report) {
  if (!list.readable) return;
  const std::string_view text(list.text.data(), list.text.size());
  std::uint64_t first = UINT64_MAX;
  std::uint64_t extra = 0;
  for (std::uint64_t k = entries; k < list.lineStarts.size(); ++k) {
    const std::size_t start = list.lineStarts[k];
    if (start < consumed) continue;
    const std::size_t end = k + 1 < list.lineStarts.size() ? list.lineStarts[k + 1] : text.size();
    std::size_t pos = 0;
    std::uint32_t slot = 0;
    if (!ScanHex(text.substr(start, end - start), pos, slot)) continue;
    if (first == UINT64_MAX) first = k;
    ++extra;
  }
  if (extra > 0) ListLongerThanScript(report, PointerListPlace(list, list.lineStarts[first]), entries, extra);
}
