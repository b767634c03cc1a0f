#include "insertion/pointer_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"

namespace {

// How the list's reading takes each byte: a hex digit's value, whitespace, or anything else.
constexpr std::uint8_t kListSpace = 16;
constexpr std::uint8_t kListOther = 17;
constexpr std::array<std::uint8_t, 256> kListBytes = [] {
  std::array<std::uint8_t, 256> bytes{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    bytes[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
               : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
               : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
               : IsSpace(byte)        ? kListSpace
                                      : kListOther;
  }
  return bytes;
}();

inline std::uint8_t ListByte(char c) { return kListBytes[static_cast<unsigned char>(c)]; }

// Reads the number at token (no whitespace) as ScanHex does. A hex number of 1 to 8 digits
// followed by whitespace or the end, as nearly every slot is written, is read here directly.
bool ReadNumber(std::string_view text, std::size_t token, std::size_t& pos, std::uint32_t& value) {
  std::size_t at = token;
  std::uint32_t v = 0;
  const std::size_t stop = std::min(text.size(), token + 8);
  for (; at < stop; ++at) {
    const std::uint8_t digit = ListByte(text[at]);
    if (digit >= kListSpace) break;
    v = (v << 4) | digit;
  }
  if (at == token || (at < text.size() && ListByte(text[at]) != kListSpace)) {
    pos = token;
    return ScanHex(text, pos, value);
  }
  value = v;
  pos = at;
  return true;
}

// Reads numbers as one stream from pos, on line `line` of the file, until the next one would
// start at or after bound (the next line's start, or the end of the text), and appends them.
ListedLine ReadStretch(std::string_view text, std::size_t pos, std::size_t bound, std::size_t line,
                       std::vector<ListedSlot>& slots) {
  ListedLine stretch;
  stretch.first = slots.size();
  stretch.line = line;
  for (;;) {
    std::size_t token = pos;
    while (token < text.size() && ListByte(text[token]) == kListSpace) ++token;
    stretch.stopAt = pos;
    if (token == text.size()) {
      stretch.stop = ListStop::kFileEnd;
      break;
    }
    if (token >= bound) {
      stretch.stop = ListStop::kRunsOn;
      break;
    }
    std::uint32_t value = 0;
    if (!ReadNumber(text, token, pos, value)) {
      stretch.stop = ListStop::kNotANumber;
      break;
    }
    if (value == kPointerListEnd) {
      stretch.stop = ListStop::kTerminator;
      stretch.stopAt = pos;
      break;
    }
    slots.push_back({value, token});
  }
  stretch.end = slots.size();
  return stretch;
}

// Where the stream of a stretch that runs on goes on: at its stop, which is the next line's
// start, or lies on a later line when its last number ran over a cut. There it goes on with
// that line's own slots after the one whose number ends at the stop; when the line's own
// reading never stands at the stop (its first word was no number, say), the stream is read
// from the stop as a stretch of its own.
void LinkStretch(PointerList& list, std::size_t i) {
  const std::string_view text(list.text.data(), list.text.size());
  const std::vector<std::size_t>& starts = list.lineStarts;
  const std::size_t at = list.lines[i].stopAt;
  const std::size_t bound = list.lines[i].line + 1;  // the line the stretch's stop was bound by
  std::size_t line = bound;
  if (at > starts[bound]) {
    line = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  }
  std::size_t slot = list.lines[line].first;
  bool joins = at <= starts[line];  // only whitespace before the line, or its very start
  for (std::size_t s = list.lines[line].first; !joins && s < list.lines[line].end && list.slots[s].at < at; ++s) {
    std::size_t end = list.slots[s].at;
    std::uint32_t value = 0;
    joins = ScanHex(text, end, value) && end == at;
    slot = s + 1;
  }
  if (!joins) {
    const std::size_t next = line + 1 < starts.size() ? starts[line + 1] : text.size();
    list.lines.push_back(ReadStretch(text, at, next, line, list.slots));
    line = list.lines.size() - 1;
    slot = list.lines[line].first;
  }
  list.lines[i].nextLine = line;
  list.lines[i].nextSlot = slot;
}

void ReadSlots(PointerList& list) {
  const std::string_view text(list.text.data(), list.text.size());
  const std::size_t lines = list.lineStarts.size();
  list.slots.reserve(text.size() / 8);
  list.lines.reserve(lines);
  for (std::size_t k = 0; k < lines; ++k) {
    const std::size_t bound = k + 1 < lines ? list.lineStarts[k + 1] : text.size();
    list.lines.push_back(ReadStretch(text, list.lineStarts[k], bound, k, list.slots));
  }
  // The stretches read apart are linked in turn, as they are added.
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (list.lines[i].stop == ListStop::kRunsOn) LinkStretch(list, i);
  }
}

}  // namespace

void LoadPointerList(PointerList& list, const char* path, bool withPlaces, const FileCalls& files) {
  std::vector<char> text;
  const bool readable = ReadWholeFile(path, text, files);
  IndexPointerList(list, std::move(text), withPlaces);
  list.readable = readable;
}

namespace {

// Where the line that begins at start ends, as ReadLine reads lines (after its newline, or at a
// cut of the 5000-byte rule); start itself at the end of the text.
std::size_t LineEnd(std::string_view text, std::size_t start) {
  // Most lines end in a newline well inside the rule's limit.
  const std::size_t rest = text.size() - start;
  const void* newline = std::memchr(text.data() + start, '\n', std::min(rest, kLineSize - 1));
  if (newline != nullptr) return static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
  if (rest < kLineSize - 1) return text.size();
  TextFile reader;
  OpenTextMemory(reader, text.substr(start));
  reader.trackLines = false;
  Line line;
  ReadLine(reader, line);
  return start + static_cast<std::size_t>(TextFilePosition(reader));
}

void IndexLines(PointerList& list) {
  const std::string_view text(list.text.data(), list.text.size());
  for (std::size_t start = 0; start < text.size(); start = LineEnd(text, start)) list.lineStarts.push_back(start);
}

// The same, with each line's place in the file.
void IndexLinesWithPlaces(PointerList& list) {
  TextFile reader;
  OpenTextMemory(reader, std::string_view(list.text.data(), list.text.size()));
  Line line;
  for (;;) {
    const std::size_t start = TextFilePosition(reader);
    if (!ReadLine(reader, line)) break;
    list.lineStarts.push_back(start);
    list.lineNumbers.push_back(reader.lineNumber);
    list.lineColumns.push_back(reader.lineColumn);
  }
}

}  // namespace

void IndexPointerList(PointerList& list, std::vector<char> text, bool withPlaces) {
  list = PointerList{};
  list.readable = true;
  list.text = std::move(text);
  list.lineStarts.reserve(list.text.size() / 16);
  if (withPlaces) {
    IndexLinesWithPlaces(list);
  } else {
    IndexLines(list);
  }
  ReadSlots(list);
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
