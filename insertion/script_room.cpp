#include "insertion/script_room.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "encoding/encoder.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"
#include "insertion/entry_walker.h"
#include "insertion/prep_string.h"
#include "insertion/script_pass.h"

namespace {

// The longest text a target can start: a scan that finds no end code within it finds no text.
constexpr std::uint64_t kTextLimit = std::uint64_t{64} << 10;
// A run of one value after the area is filler when it is at least this long.
constexpr std::uint64_t kFillerMin = 16;
// Texts 4-aligned may have up to this many bytes of one value between them.
constexpr std::uint64_t kAlignGap = 3;

// Whether a slot's 4 bytes lie inside an image of size bytes.
bool SlotInImage(const ListedSlot& slot, std::uint64_t size) {
  return size >= 4 && slot.offset <= size - 4;
}

// Whether a value read from a slot addresses a byte of an image of size bytes.
bool AddressesImage(std::uint32_t value, std::uint64_t size) {
  return value >= kRomAddressBase && value - kRomAddressBase < size;
}

// The value of a hex digit, or 16 for any other byte.
constexpr std::array<std::uint8_t, 256> kHexDigitValue = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(16);
  for (int c = 0; c < 10; ++c) values[static_cast<std::size_t>('0' + c)] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values[static_cast<std::size_t>('A' + c)] = static_cast<std::uint8_t>(10 + c);
    values[static_cast<std::size_t>('a' + c)] = static_cast<std::uint8_t>(10 + c);
  }
  return values;
}();

// Reads the number that starts at pos (which holds no whitespace) as a run reads it. A hex
// number of 1 to 8 digits followed by whitespace or the end, as nearly every slot is written, is
// read here directly; anything else by ScanHex.
bool ScanListedNumber(std::string_view text, std::size_t& pos, std::uint32_t& value) {
  std::size_t at = pos;
  std::uint32_t v = 0;
  for (; at < text.size() && at - pos <= 8; ++at) {
    const std::uint8_t digit = kHexDigitValue[static_cast<unsigned char>(text[at])];
    if (digit > 15) break;
    v = (v << 4) | digit;
  }
  if (at == pos || at - pos > 8 || (at < text.size() && !IsSpace(static_cast<unsigned char>(text[at])))) {
    return ScanHex(text, pos, value);
  }
  value = v;
  pos = at;
  return true;
}

// Calls found(at, value) for each number that stands on line k of the list, up to its
// FFFFFFFF or a word that is no number; returns whether the line's numbers run on to its end.
template <typename Found>
bool ForEachNumberOnLine(const PointerList& list, std::size_t k, Found&& found) {
  const std::string_view text(list.text.data(), list.text.size());
  const std::size_t lines = list.lineStarts.size();
  const std::size_t next = k + 1 < lines ? list.lineStarts[k + 1] : text.size();
  std::size_t pos = list.lineStarts[k];
  for (;;) {
    while (pos < next && IsSpace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= next) return k + 1 < lines;
    const std::size_t at = pos;
    std::uint32_t value = 0;
    if (!ScanListedNumber(text, pos, value) || value == kPointerListEnd) return false;
    found(at, value);
  }
}

// The place of slot s, which stands on line k of the list, for a message.
Place SlotPlace(const PointerList& list, const ListedSlots& listed, std::size_t s, std::size_t k) {
  std::size_t at = list.lineStarts[k];
  std::size_t number = listed.firstOfLine[k];
  ForEachNumberOnLine(list, k, [&](std::size_t where, std::uint32_t) {
    if (number++ == s) at = where;
  });
  return PointerListPlace(list, at, k);
}

// Where the slots end that are looked at for entry k: its first 4096 at most, so that lists
// that all run on to the end of a long file cost no more than the run itself.
std::size_t EntrySlotsEnd(const ListedSlots& listed, std::size_t k) {
  constexpr std::size_t kLooked = 4096;
  return std::min(listed.listEnd[k], listed.firstOfLine[k] + kLooked);
}

// Reads each slot's value in rom; false when the image cannot be read.
bool ReadTargets(RomImage& rom, std::vector<ListedSlot>& slots) {
  for (ListedSlot& slot : slots) {
    std::array<std::uint8_t, 4> bytes{};
    if (SlotInImage(slot, rom.size)) {
      // Most slots are read where the image is held; a copy only where that fails.
      const std::uint8_t* const held = ViewOriginal(rom, slot.offset, bytes.size());
      if (held != nullptr) {
        std::memcpy(bytes.data(), held, bytes.size());
      } else if (!ReadOriginal(rom, slot.offset, bytes)) {
        return false;
      }
    }
    slot.value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                 (std::uint32_t{bytes[3]} << 24);
  }
  return true;
}

// Finds end codes (FF 00) for targets in increasing order, reading each byte of the image at
// most once however many targets lie close together: the image is read in windows of 64 KiB,
// kept while the targets stay in them.
struct EndCodeScan {
  std::uint64_t lastEnd = 0;  // the end (after its 00) of the last end code found, or 0
  std::uint64_t cursor = 0;   // every pair of bytes starting before it has been looked at
  // The window: the image's bytes [windowStart, windowStart + windowSize), where the image holds
  // them, or copied into copy.
  const std::uint8_t* window = nullptr;
  std::uint64_t windowStart = 0;
  std::uint64_t windowSize = 0;
  std::vector<std::uint8_t> copy;
};

// Bytes [at, at + count) of rom (count at most 64 KiB), through scan's window; null when they
// cannot be read.
const std::uint8_t* WindowBytes(RomImage& rom, EndCodeScan& scan, std::uint64_t at, std::uint64_t count) {
  if (scan.window == nullptr || at < scan.windowStart || at + count > scan.windowStart + scan.windowSize) {
    scan.windowStart = at;
    scan.windowSize = std::min(kTextLimit, rom.size - at);
    scan.window = ViewOriginal(rom, at, scan.windowSize);
    if (scan.window == nullptr) {
      scan.copy.resize(static_cast<std::size_t>(scan.windowSize));
      if (!ReadOriginal(rom, at, scan.copy)) return nullptr;
      scan.window = scan.copy.data();
    }
  }
  return scan.window + (at - scan.windowStart);
}

// Where the first end code whose FF is at or after offset ends (after its 00), when it ends
// within limit bytes of offset and inside the image; 0 when there is none. Offsets come in
// increasing order.
std::uint64_t EndCodeEnd(RomImage& rom, EndCodeScan& scan, std::uint64_t offset, std::uint64_t limit) {
  if (offset >= rom.size) return 0;
  if (scan.lastEnd >= 2 && scan.lastEnd - 2 >= offset) return scan.lastEnd - offset <= limit ? scan.lastEnd : 0;
  const std::uint64_t stop = std::min(rom.size, offset + limit);  // the end code must end by here
  std::uint64_t at = std::max(offset, scan.cursor);
  while (at + 1 < stop) {
    // The pairs of bytes from at that the window holds (it is moved when it holds not even one).
    const std::uint8_t* const first = WindowBytes(rom, scan, at, 2);
    if (first == nullptr) return 0;
    const std::uint64_t count = std::min(scan.windowStart + scan.windowSize, stop) - at;
    const std::uint8_t* const pairsEnd = first + (count - 1);  // where the last pair starts
    for (const std::uint8_t* ff = first; ff < pairsEnd; ++ff) {
      ff = static_cast<const std::uint8_t*>(std::memchr(ff, 0xFF, static_cast<std::size_t>(pairsEnd - ff)));
      if (ff == nullptr) break;
      if (ff[1] == 0x00) {
        const auto i = static_cast<std::uint64_t>(ff - first);
        scan.lastEnd = at + i + 2;
        scan.cursor = at + i + 1;
        return scan.lastEnd;
      }
    }
    at += count - 1;  // the last byte starts the next pair
  }
  scan.cursor = std::max(scan.cursor, at);
  return 0;
}

// The original texts: each target's, from the target to its first end code. A target inside an
// earlier target's text, or followed by no end code, starts none.
struct OriginalText {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
enum class TargetKind : std::uint8_t { kText, kInside, kNoEnd };
struct TargetInfo {
  std::uint64_t target = 0;
  std::uint32_t text = 0;  // kText: its text; kInside: the text it lies in
  TargetKind kind = TargetKind::kText;
};

// The targets of the slots, each once, in increasing order, with their texts.
void FindTexts(RomImage& rom, const std::vector<ListedSlot>& slots, std::vector<TargetInfo>& targets,
               std::vector<OriginalText>& texts) {
  for (const ListedSlot& slot : slots) {
    if (AddressesImage(slot.value, rom.size)) targets.push_back({slot.value - kRomAddressBase, 0, TargetKind::kText});
  }
  // A game's list mostly follows its texts' order, so the targets are often sorted already.
  const auto before = [](const TargetInfo& a, const TargetInfo& b) { return a.target < b.target; };
  if (!std::is_sorted(targets.begin(), targets.end(), before)) std::sort(targets.begin(), targets.end(), before);
  targets.erase(std::unique(targets.begin(), targets.end(),
                            [](const TargetInfo& a, const TargetInfo& b) { return a.target == b.target; }),
                targets.end());
  EndCodeScan scan;
  for (TargetInfo& info : targets) {
    if (!texts.empty() && info.target < texts.back().end) {
      info.kind = TargetKind::kInside;
      info.text = static_cast<std::uint32_t>(texts.size() - 1);
      continue;
    }
    const std::uint64_t end = EndCodeEnd(rom, scan, info.target, kTextLimit);
    if (end == 0) {
      info.kind = TargetKind::kNoEnd;
      continue;
    }
    info.text = static_cast<std::uint32_t>(texts.size());
    texts.push_back({info.target, end});
  }
}

// Notes in each slot with a target which of targets it is. Slots are listed mostly in the order
// of their texts, so the one after the last slot's is tried first.
void LinkTargets(std::vector<ListedSlot>& slots, const std::vector<TargetInfo>& targets, std::uint64_t imageSize) {
  std::size_t hint = 0;
  for (ListedSlot& slot : slots) {
    slot.target = kNoTarget;
    if (!AddressesImage(slot.value, imageSize)) continue;
    const std::uint64_t target = slot.value - kRomAddressBase;
    if (hint < targets.size() && targets[hint].target == target) {
    } else if (hint + 1 < targets.size() && targets[hint + 1].target == target) {
      ++hint;
    } else {
      const auto at = std::lower_bound(targets.begin(), targets.end(), target,
                                       [](const TargetInfo& info, std::uint64_t t) { return info.target < t; });
      hint = static_cast<std::size_t>(at - targets.begin());
    }
    slot.target = static_cast<std::uint32_t>(hint);
  }
}

const TargetInfo* InfoOf(const std::vector<TargetInfo>& targets, const ListedSlot& slot) {
  return slot.target < targets.size() ? &targets[slot.target] : nullptr;
}

// Whether the bytes [from, to) between two texts join them: up to 3 bytes of one value before a
// 4-aligned text, or unreferenced texts (they end with an end code).
bool Joins(RomImage& rom, std::uint64_t from, std::uint64_t to) {
  if (from == to) return true;
  const std::uint64_t gap = to - from;
  if (gap <= kAlignGap && to % 4 == 0) {
    std::array<std::uint8_t, kAlignGap> bytes{};
    const std::span<std::uint8_t> span(bytes.data(), static_cast<std::size_t>(gap));
    if (ReadOriginal(rom, from, span) && std::all_of(span.begin(), span.end(), [&](std::uint8_t b) { return b == span[0]; })) {
      return true;
    }
  }
  if (gap < 2 || gap > kTextLimit) return false;
  std::array<std::uint8_t, 2> last{};
  return ReadOriginal(rom, to - 2, last) && last[0] == 0xFF && last[1] == 0x00;
}

// The run of joined texts that holds start, or begins at most 3 bytes after it: [areaStart,
// areaEnd). False when there is none.
bool FindArea(RomImage& rom, const std::vector<OriginalText>& texts, std::uint64_t start, std::uint64_t& areaStart,
              std::uint64_t& areaEnd) {
  std::size_t runFirst = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0 && !Joins(rom, texts[i - 1].end, texts[i].start)) runFirst = i;
    const bool holds = texts[runFirst].start <= start && start < texts[i].end;
    const bool startsAfter = texts[runFirst].start >= start && texts[runFirst].start - start <= kAlignGap;
    if (!holds && !startsAfter) continue;
    std::size_t last = i;
    while (last + 1 < texts.size() && Joins(rom, texts[last].end, texts[last + 1].start)) ++last;
    areaStart = texts[runFirst].start;
    areaEnd = texts[last].end;
    return true;
  }
  return false;
}

// The run of one value from offset: its length (bounded by the image and the cartridge), and
// the value.
std::uint64_t FillerRun(RomImage& rom, std::uint64_t offset, std::uint8_t& value) {
  const std::uint64_t stop = std::min(rom.size, kLargestCartridge);
  std::array<std::uint8_t, 4096> buffer{};
  std::uint64_t count = 0;
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t n = std::min<std::uint64_t>(buffer.size(), stop - at);
    if (!ReadOriginal(rom, at, std::span<std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) break;
    if (at == offset) value = buffer[0];
    for (std::uint64_t i = 0; i < n; ++i) {
      if (buffer[i] != value) return count + i;
    }
    count += n;
    at += n;
  }
  return count;
}

// The marker lines of the script that the messages need, read again from the file: the line's
// text, and the entry as its messages name it.
struct EntryLine {
  std::string text;
  std::string label;
  Subject subject;
  WorkBuffer work;
  std::size_t workLength = 0;
};

// Reads the marker lines of the wanted entries again, in one pass over the script; an entry
// whose line is not found (the file changed meanwhile) is left out.
using EntryLines = std::vector<std::unique_ptr<EntryLine>>;
EntryLines ReadEntryLines(std::vector<const EntrySpan*> wanted) {
  EntryLines lines;
  std::sort(wanted.begin(), wanted.end(), [](const EntrySpan* a, const EntrySpan* b) { return a->index < b->index; });
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  TextFile file;
  if (wanted.empty() || !OpenTextFile(file, FileName(SourceFile::kScript))) return lines;
  Line line{};
  std::size_t next = 0;
  while (next < wanted.size() && ReadLine(file, line)) {
    const EntrySpan& span = *wanted[next];
    if (file.lineNumber < span.line || (file.lineNumber == span.line && file.lineColumn + 1 < span.textColumn)) continue;
    ++next;
    if (file.lineNumber != span.line || file.lineColumn + 1 != span.textColumn) continue;
    const char* marker = FindEntryMarker(line);
    if (marker == nullptr) continue;
    auto out = std::make_unique<EntryLine>();
    const std::size_t length = PrepString(line, out->work, kScriptPrefix);
    out->workLength = std::strlen(out->work.data());
    out->text = std::string(line.data(), length);
    if (!out->text.empty() && out->text.back() == '\n') out->text.pop_back();
    out->label = std::string(line.data(), static_cast<std::size_t>(marker - line.data()));
    out->subject.line = Place{SourceFile::kScript, span.line, span.textColumn, {}, span.textColumn};
    out->subject.line.text = out->text;
    out->subject.workColumn = span.textColumn + kScriptPrefix;
    out->subject.kind = EntryKind::kScript;
    out->subject.index = span.index;
    out->subject.label = out->label;
    lines.push_back(std::move(out));
  }
  return lines;
}

EntryLine* LineOf(const EntryLines& lines, const EntrySpan& span) {
  for (const auto& line : lines) {
    if (line->subject.index == span.index) return line.get();
  }
  return nullptr;
}

// A subject for an entry whose line cannot be read again (the script changed meanwhile).
Subject BareEntry(const EntrySpan& span) {
  Subject subject;
  subject.line = Place{SourceFile::kScript, span.line, span.textColumn, {}, span.textColumn};
  subject.workColumn = span.textColumn + kScriptPrefix;
  subject.kind = EntryKind::kScript;
  subject.index = span.index;
  return subject;
}

// The column of the character (or bracket group) of an entry's text whose bytes include byte
// `byte` of its converted text: the shortest start of the text that converts to more than byte
// bytes ends with it.
std::uint64_t ColumnOfByte(EntryLine& entry, const Table& table, std::uint64_t byte) {
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  const std::size_t length = entry.workLength > 0 ? entry.workLength - 1 : 0;  // its last character is not converted
  std::size_t unit = 0;
  for (std::size_t at = 0; at < length;) {
    std::size_t next = at + 1;
    if (entry.work[at] == '[') {
      while (next < length && entry.work[next] != ']') ++next;
      if (next < length) ++next;
    }
    WorkBuffer prefix;
    std::memcpy(prefix.data(), entry.work.data(), next);
    prefix[next] = '\n';
    prefix.extent = next + 1;
    int count = 0;
    ConvComplexString(prefix, count, table, entry.subject, quiet);
    if (static_cast<std::uint64_t>(count) > byte) return entry.subject.workColumn + at;
    unit = at;
    at = next;
  }
  return entry.subject.workColumn + unit;
}

// The written entry whose text holds the first byte at or after offset, or null.
const EntrySpan* WriterAt(const std::vector<const EntrySpan*>& written, std::uint64_t offset) {
  const auto at = std::partition_point(written.begin(), written.end(),
                                       [&](const EntrySpan* span) { return span->start + span->length <= offset; });
  return at == written.end() ? nullptr : *at;
}

// Whether two texts hold the same bytes.
bool SameBytes(RomImage& rom, const OriginalText& a, const OriginalText& b) {
  if (a.end - a.start != b.end - b.start) return false;
  std::vector<std::uint8_t> left(static_cast<std::size_t>(a.end - a.start));
  std::vector<std::uint8_t> right(left.size());
  return ReadOriginal(rom, a.start, left) && ReadOriginal(rom, b.start, right) && left == right;
}

// Whether rom holds, at offset, the bytes an entry's text is made of.
bool HoldsText(RomImage& rom, std::uint64_t offset, const EntrySpan& span, std::vector<std::uint8_t>& bytes) {
  // The first bytes tell most texts apart; only those that agree are read whole.
  std::array<std::uint8_t, 8> head{};
  const std::span<std::uint8_t> first(head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(span.length, 8)));
  if (!ReadOriginal(rom, offset, first) || SpanHead(first) != span.head) return false;
  bytes.resize(static_cast<std::size_t>(span.length));
  return ReadOriginal(rom, offset, bytes) && SpanHash(bytes) == span.hash;
}

// The image a check looks at, and the clean copy the room is read from when there is one.
struct ImageAndCopy {
  RomImage* image = nullptr;
  const std::vector<ListedSlot>* slots = nullptr;  // as read in image
  RomImage* clean = nullptr;                       // or null
  const std::vector<ListedSlot>* cleanSlots = nullptr;
};

// How many written entries the image already holds as this run writes them: a slot of the
// entry holds this run's address for it, and the entry's bytes stand there, where a clean copy
// (when there is one) holds another address or other bytes: an untranslated text that stays
// where the game has it is no sign of an earlier run. Counted to the end only while `wanted` of
// them can still be reached (below it, the count is only known to be lower).
std::uint64_t EntriesAlreadyThere(const ImageAndCopy& images, const std::vector<const EntrySpan*>& written,
                                  const ListedSlots& listed, std::uint64_t wanted) {
  std::uint64_t matched = 0;
  std::uint64_t left = written.size();
  std::vector<std::uint8_t> bytes;
  for (const EntrySpan* span : written) {
    if (matched + left < wanted) break;
    --left;
    if (span->index >= listed.listEnd.size()) continue;
    const auto k = static_cast<std::size_t>(span->index);
    const auto address = static_cast<std::uint32_t>(span->start + kRomAddressBase);
    std::size_t pointing = SIZE_MAX;  // a slot that holds the address
    for (std::size_t s = listed.firstOfLine[k]; s < EntrySlotsEnd(listed, k) && pointing == SIZE_MAX; ++s) {
      if ((*images.slots)[s].value == address) pointing = s;
    }
    if (pointing == SIZE_MAX || !HoldsText(*images.image, span->start, *span, bytes)) continue;
    const bool inClean = images.clean != nullptr && (*images.cleanSlots)[pointing].value == address &&
                         HoldsText(*images.clean, span->start, *span, bytes);
    if (!inClean) ++matched;
  }
  return matched;
}

// How many written entries have a slot whose value in the image differs from the clean copy's.
std::uint64_t EntriesMoved(const ImageAndCopy& images, const std::vector<const EntrySpan*>& written,
                           const ListedSlots& listed) {
  std::uint64_t moved = 0;
  for (const EntrySpan* span : written) {
    if (span->index >= listed.listEnd.size()) continue;
    const auto k = static_cast<std::size_t>(span->index);
    for (std::size_t s = listed.firstOfLine[k]; s < EntrySlotsEnd(listed, k); ++s) {
      if ((*images.slots)[s].value != (*images.cleanSlots)[s].value) {
        ++moved;
        break;
      }
    }
  }
  return moved;
}

}  // namespace

ListedSlots ReadListedSlots(const PointerList& list) {
  ListedSlots listed;
  std::vector<ListedSlot>& slots = listed.slots;
  slots.reserve(list.text.size() / 8);
  const std::size_t lines = list.lineStarts.size();
  listed.firstOfLine.assign(lines + 1, 0);
  std::vector<bool> runsOn(lines, false);
  for (std::size_t k = 0; k < lines; ++k) {
    listed.firstOfLine[k] = slots.size();
    runsOn[k] = ForEachNumberOnLine(list, k, [&](std::size_t, std::uint32_t value) {
      slots.push_back({value, 0});
    });
  }
  listed.firstOfLine[lines] = slots.size();
  listed.listEnd.assign(lines, 0);
  for (std::size_t k = lines; k-- > 0;) {
    listed.listEnd[k] = runsOn[k] ? listed.listEnd[k + 1] : listed.firstOfLine[k + 1];
  }
  return listed;
}

void CheckScriptRoom(const ScriptRoomInput& input, Reporter& report) {
  RoomTally& room = report.tally.room;
  room = RoomTally{};
  room.looked = true;
  room.start = input.scriptStart;
  std::vector<const EntrySpan*> written;
  for (const EntrySpan& span : *input.entries) {
    if (span.length > 0) written.push_back(&span);
  }
  if (input.original == nullptr) {
    room.unknown = RoomUnknown::kNoImage;
    return;
  }
  if (written.empty()) {
    room.unknown = RoomUnknown::kNoScript;
    return;
  }
  const PointerList& list = *input.pointers;
  if (!list.readable) {
    room.unknown = RoomUnknown::kNoPointers;
    return;
  }
  RomImage& original = *input.original;
  ListedSlots& listed = *input.listed;
  std::vector<ListedSlot>& slots = listed.slots;
  const std::vector<std::size_t>& firstOfLine = listed.firstOfLine;
  const auto entryCount = static_cast<std::uint64_t>(input.entries->size());

  // An image that already holds this run's texts where its slots point: not restored.
  const auto half = [](std::uint64_t part, std::uint64_t whole) { return whole > 0 && 2 * part >= whole; };
  // The slots as the original image holds them (that image may be test.gba too).
  if (!ReadTargets(original, slots)) {
    room.unknown = RoomUnknown::kNoImage;
    return;
  }
  if (input.image != nullptr) {
    std::vector<ListedSlot> imageSlots;
    if (input.image != input.original) {
      imageSlots = slots;
      if (!ReadTargets(*input.image, imageSlots)) imageSlots.clear();
    }
    const std::vector<ListedSlot>& inImage = input.image != input.original ? imageSlots : slots;
    const std::uint64_t wanted = (written.size() + 1) / 2;
    ImageAndCopy images{input.image, &inImage, nullptr, nullptr};
    if (input.image != input.original) {
      images.clean = input.original;
      images.cleanSlots = &slots;
    }
    const std::uint64_t matched = inImage.empty() ? 0 : EntriesAlreadyThere(images, written, listed, wanted);
    if (half(matched, written.size())) {
      ImageAlreadyInserted(report, matched, written.size(), input.originalIsClean);
      if (!input.originalIsClean) {
        room.unknown = RoomUnknown::kInserted;
        return;
      }
    } else if (images.clean != nullptr && !inImage.empty()) {
      // Slots that differ from the clean copy's: an earlier run of another script wrote them.
      const std::uint64_t moved = EntriesMoved(images, written, listed);
      if (half(moved, written.size())) ImageNotRestored(report, moved, written.size());
    }
  }

  std::vector<TargetInfo> targets;
  std::vector<OriginalText> texts;
  FindTexts(original, slots, targets, texts);
  LinkTargets(slots, targets, original.size);
  std::uint64_t areaStart = 0;
  std::uint64_t areaEnd = 0;
  if (!FindArea(original, texts, input.scriptStart, areaStart, areaEnd)) {
    room.unknown = RoomUnknown::kNoArea;
    return;
  }
  const auto inArea = [&](const ListedSlot& slot) {
    const TargetInfo* info = InfoOf(targets, slot);
    return info != nullptr && info->target >= areaStart && info->target < areaEnd;
  };
  std::uint64_t found = 0;
  for (const EntrySpan* span : written) {
    if (span->index >= listed.listEnd.size()) continue;
    const auto k = static_cast<std::size_t>(span->index);
    for (std::size_t s = firstOfLine[k]; s < EntrySlotsEnd(listed, k); ++s) {
      if (inArea(slots[s])) {
        ++found;
        break;
      }
    }
  }
  if (!half(found, written.size())) {
    room.unknown = RoomUnknown::kTooFew;
    room.found = found;
    room.needed = written.size();
    return;
  }

  // The room: the area from the script's start, then the filler after it.
  room.areaEnd = std::max(areaEnd, input.scriptStart);
  room.end = room.areaEnd;
  room.endsAt = RoomEnd::kArea;
  std::uint8_t fillerByte = 0;
  const std::uint64_t filler = FillerRun(original, areaEnd, fillerByte);
  if (filler >= kFillerMin) {
    room.filler = filler;
    room.fillerByte = fillerByte;
    room.end += filler;
    room.endsAt = RoomEnd::kFiller;
  }
  // It ends earlier where the run writes anything but a text,
  if (input.owners != nullptr) {
    ThingKind what = ThingKind::kEntryText;
    const std::uint64_t cut =
        FirstWriteOfOtherKind(*input.owners, ThingKind::kEntryText, input.scriptStart, room.end, what);
    if (cut < room.end) {
      room.end = cut;
      room.endsAt = what == ThingKind::kPointerSlot ? RoomEnd::kPointerSlot
                    : what == ThingKind::kEnemyField ? RoomEnd::kEnemyField
                                                     : RoomEnd::kMenuSlot;
    }
  }
  // and at the first original text that the game still points to after the run.
  struct Kept {
    std::uint64_t line;  // the pointer-list line, that is the entry
    std::size_t slot;
    OriginalText text;
  };
  // A slot that the run sets (another entry lists it too, or its list runs on into the line)
  // points to that entry's text afterwards.
  std::vector<Kept> kept;
  for (std::size_t k = 0; k + 1 < firstOfLine.size(); ++k) {
    const bool emptyEntry = k < entryCount && (*input.entries)[k].length == 0;
    if (!emptyEntry && k < entryCount) continue;
    for (std::size_t s = firstOfLine[k]; s < firstOfLine[k + 1]; ++s) {
      const std::uint64_t offset = slots[s].offset;
      if (input.owners != nullptr && WritesOfKind(*input.owners, ThingKind::kPointerSlot, offset, offset + 4)) continue;
      const TargetInfo* info = InfoOf(targets, slots[s]);
      if (info == nullptr || info->kind != TargetKind::kText) continue;
      const OriginalText& text = texts[info->text];
      if (!kept.empty() && kept.back().line == k && kept.back().text.start == text.start) continue;
      kept.push_back({k, s, text});
      if (text.end > input.scriptStart && text.start < room.end) {
        room.end = std::max(text.start, input.scriptStart);
        room.endsAt = emptyEntry ? RoomEnd::kEmptyEntry : RoomEnd::kExtraLine;
        room.endsAtIndex = emptyEntry ? k : PointerListPlace(list, list.lineStarts[k], k).line;
      }
    }
  }

  // What the script does in it: the entry that crosses the room's end, and the texts that must
  // stay that it overwrites (their lines are read again for the first three of them, which are
  // shown; the others only count).
  const std::uint64_t scriptEnd = input.scriptEnd;
  const EntrySpan* crossing = scriptEnd > room.end ? WriterAt(written, room.end) : nullptr;
  struct Overwrite {
    const Kept* text;
    const EntrySpan* writer;
  };
  std::vector<Overwrite> overwrites;
  for (const Kept& text : kept) {
    const std::uint64_t from = std::max(text.text.start, input.scriptStart);
    if (from >= scriptEnd || text.text.end <= input.scriptStart) continue;
    const EntrySpan* writer = WriterAt(written, from);
    if (writer == nullptr || writer->start >= text.text.end) continue;
    overwrites.push_back({&text, writer});
  }
  std::vector<const EntrySpan*> wanted;
  if (crossing != nullptr) wanted.push_back(crossing);
  for (std::size_t i = 0; i < overwrites.size() && i < 3; ++i) {
    wanted.push_back(overwrites[i].writer);
    if (overwrites[i].text->line < entryCount) wanted.push_back(&(*input.entries)[overwrites[i].text->line]);
  }
  const EntryLines lines = ReadEntryLines(wanted);
  const auto subjectOf = [&](const EntrySpan& span) {
    const EntryLine* line = LineOf(lines, span);
    return line != nullptr ? line->subject : BareEntry(span);
  };
  if (crossing != nullptr) {
    EntryLine* line = LineOf(lines, *crossing);
    const std::uint64_t byte = room.end > crossing->start ? room.end - crossing->start : 0;
    const Subject subject = subjectOf(*crossing);
    ScriptOverRoom(report, subject, line != nullptr ? ColumnOfByte(*line, *input.table, byte) : subject.workColumn,
                   room, scriptEnd);
  } else if (scriptEnd > room.areaEnd && room.filler > 0) {
    ScriptInFiller(report, room, scriptEnd);
  }
  for (const Overwrite& overwrite : overwrites) {
    const Kept& text = *overwrite.text;
    const Subject writer = subjectOf(*overwrite.writer);
    if (text.line < entryCount) {
      const Subject subject = subjectOf((*input.entries)[text.line]);
      OriginalTextOverwritten(report, subject.line, &subject, text.text.start, text.text.end - 1, writer);
    } else {
      OriginalTextOverwritten(report, PointerListPlace(list, list.lineStarts[text.line], text.line), nullptr,
                              text.text.start, text.text.end - 1, writer);
    }
  }

  // The slots themselves.
  std::uint64_t withTarget = 0;
  for (const ListedSlot& slot : slots) withTarget += slot.target != kNoTarget ? 1 : 0;
  const bool mostHaveTargets = 2 * withTarget > slots.size();
  for (std::size_t k = 0; k + 1 < firstOfLine.size(); ++k) {
    const ListedSlot* first = nullptr;  // the line's first slot with a text, and that text
    const OriginalText* firstText = nullptr;
    bool disagreed = false;
    for (std::size_t s = firstOfLine[k]; s < firstOfLine[k + 1]; ++s) {
      const ListedSlot& slot = slots[s];
      const TargetInfo* info = InfoOf(targets, slot);
      if (info == nullptr) {
        if (mostHaveTargets && SlotInImage(slot, original.size)) {
          SlotWithoutTarget(report, SlotPlace(list, listed, s, k), slot.offset, slot.value);
        }
        continue;
      }
      if (info->kind != TargetKind::kText) {
        const bool inside = info->kind == TargetKind::kInside;
        SlotTargetNoText(report, SlotPlace(list, listed, s, k), slot.offset, info->target, inside,
                         inside ? texts[info->text].start : 0, inside ? texts[info->text].end : 0);
        continue;
      }
      // Slots of one entry whose targets are different texts with different bytes.
      const OriginalText& text = texts[info->text];
      if (first == nullptr) {
        first = &slot;
        firstText = &text;
      } else if (!disagreed && text.start != firstText->start && !SameBytes(original, *firstText, text)) {
        EntrySlotsDisagree(report, SlotPlace(list, listed, s, k), first->offset, firstText->start, slot.offset,
                           text.start);
        disagreed = true;
      }
    }
  }
}
