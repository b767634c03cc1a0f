#include "insertion/script_room.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/decoder.h"
#include "insertion/cartridge.h"
#include "insertion/free_areas.h"
#include "insertion/list_order.h"
#include "insertion/original_texts.h"

namespace {

// A run of one value after the area is filler when it is at least this long.
constexpr std::uint64_t kFillerMin = 16;
// The slots looked at for an entry: its first 4096 at most, so that lists that all run on to
// the end of a long file cost no more than the run itself.
constexpr std::size_t kLooked = 4096;
// The runs of filler that a script over its room is told of, at most.
constexpr std::size_t kSuggestedAreas = 3;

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

}  // namespace

bool FindOriginalScriptArea(RomImage& rom, const std::vector<OriginalText>& texts, std::uint64_t start,
                            std::uint64_t& areaStart, std::uint64_t& areaEnd) {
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

namespace {

// The run of one value from offset: its length (bounded by the image and the cartridge), and
// the value.
std::uint64_t FillerRun(RomImage& rom, std::uint64_t offset, std::uint8_t& value) {
  const std::uint64_t stop = std::min(rom.size, kLargestCartridge);
  std::array<std::uint8_t, 4096> buffer{};
  std::uint64_t count = 0;
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t n = std::min<std::uint64_t>(buffer.size(), stop - at);
    if (!ReadOriginalOnce(rom, at, std::span<std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) break;
    if (at == offset) value = buffer[0];
    for (std::uint64_t i = 0; i < n; ++i) {
      if (buffer[i] != value) return count + i;
    }
    count += n;
    at += n;
  }
  return count;
}

// The written entry whose text holds the first byte at or after offset, or null.
const EntrySpan* WriterAt(const std::vector<const EntrySpan*>& written, std::uint64_t offset) {
  const auto at = std::partition_point(written.begin(), written.end(),
                                       [&](const EntrySpan* span) { return span->start + span->length <= offset; });
  return at == written.end() ? nullptr : *at;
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

// The first of the slots looked at for entry k (see kLooked) for which test(s) holds, or SIZE_MAX.
template <typename Test>
std::size_t FindLookedSlot(const PointerList& list, std::uint64_t k, Test&& test) {
  std::size_t found = SIZE_MAX;
  if (k >= list.lineStarts.size()) return found;
  std::size_t looked = 0;
  ForEachListedSlot(list, static_cast<std::size_t>(k), [&](std::size_t s) {
    if (test(s)) {
      found = s;
      return false;
    }
    return ++looked < kLooked;
  });
  return found;
}

// Whether image holds entry span (of index k) as this run writes it: one of its slots (values:
// as read in image) holds the address this run gives it, and its bytes stand there.
bool HoldsEntry(RomImage& image, const std::vector<SlotValue>& values, const PointerList& list, std::uint64_t k,
                const EntrySpan& span, std::vector<std::uint8_t>& bytes) {
  const auto address = static_cast<std::uint32_t>(span.start + kRomAddressBase);
  const std::size_t pointing = FindLookedSlot(list, k, [&](std::size_t s) { return values[s].value == address; });
  return pointing != SIZE_MAX && HoldsText(image, span.start, span, bytes);
}

// The written entries that tell whether an earlier run wrote test.gba: those that clean.gba
// does not already hold as this run writes them (an entry whose text is its original, where
// the game has it, reads the same in either), and how many of them test.gba holds so. And
// those that clean.gba holds so: how many, how many of them test.gba does not, and whether the
// script's last text is one of them (a script whose start is the game's own, unchanged, stops
// matching where its first changed text moves the rest).
struct EarlierRun {
  std::uint64_t telling = 0;
  std::uint64_t held = 0;
  std::uint64_t inClean = 0;
  std::uint64_t onlyInClean = 0;
  bool lastInClean = false;
};

EarlierRun EntriesAlreadyThere(RomImage& image, const std::vector<SlotValue>& imageSlots, RomImage& clean,
                               const std::vector<SlotValue>& cleanSlots, const std::vector<const EntrySpan*>& written,
                               const ScriptRecord& script, const PointerList& list) {
  EarlierRun found;
  std::vector<std::uint8_t> bytes;
  for (const EntrySpan* span : written) {
    const std::uint64_t k = IndexOf(script, *span);
    const bool inImage = HoldsEntry(image, imageSlots, list, k, *span, bytes);
    if (HoldsEntry(clean, cleanSlots, list, k, *span, bytes)) {
      ++found.inClean;
      found.onlyInClean += inImage ? 0u : 1u;
      found.lastInClean = span == written.back();
      continue;
    }
    ++found.telling;
    if (inImage) ++found.held;
  }
  return found;
}

// How many written entries have a slot whose value in the image differs from the clean copy's.
std::uint64_t EntriesMoved(const std::vector<SlotValue>& imageSlots, const std::vector<SlotValue>& cleanSlots,
                           const std::vector<const EntrySpan*>& written, const ScriptRecord& script,
                           const PointerList& list) {
  std::uint64_t moved = 0;
  for (const EntrySpan* span : written) {
    const std::size_t differs = FindLookedSlot(list, IndexOf(script, *span), [&](std::size_t s) {
      return imageSlots[s].value != cleanSlots[s].value;
    });
    if (differs != SIZE_MAX) ++moved;
  }
  return moved;
}

bool Half(std::uint64_t part, std::uint64_t whole) { return whole > 0 && 2 * part >= whole; }

// What the room's steps share: the input, the entries that write bytes, the original texts and
// the area found among them, and what is found of the room so far.
struct RoomLook {
  const ScriptRoomInput& input;
  std::vector<const EntrySpan*> written;
  OriginalTexts original;  // the slots and texts as the original image holds them
  std::uint64_t areaStart = 0;
  std::uint64_t areaEnd = 0;
  RoomTally room;
};

// Whether two images have the same cartridge header's title, code and version: an earlier run
// never writes there. Otherwise says that they seem different games.
bool SameGame(RomImage& image, RomImage& clean, Reporter& report) {
  constexpr std::uint64_t kTitle = 0xA0;  // title (12 bytes), game code (4), maker (2)
  constexpr std::size_t kNamed = 0x12;
  constexpr std::size_t kVersion = 0x1C;  // from kTitle: the version byte, then the checksum
  std::array<std::uint8_t, 0x20> a{};
  std::array<std::uint8_t, 0x20> b{};
  if (!ReadOriginal(image, kTitle, a) || !ReadOriginal(clean, kTitle, b)) return true;
  if (std::equal(a.begin(), a.begin() + kVersion + 2, b.begin())) return true;
  const auto named = [](const std::array<std::uint8_t, 0x20>& header) {
    return std::string(reinterpret_cast<const char*>(header.data()), kNamed);
  };
  ImagesOfOtherGames(report, named(a), named(b), a[kVersion], b[kVersion]);
  return false;
}

// Whether clean.gba can be read as the game's original: not when test.gba seems another game.
// False, having said why, when the room stays unknown.
bool CleanCopyIsUsable(RoomLook& look, Reporter& report) {
  const ScriptRoomInput& input = look.input;
  if (input.image == nullptr || input.image == input.original) return true;
  if (!SameGame(*input.image, *input.original, report)) {
    look.room.unknown = RoomUnknown::kOtherGame;
    return false;
  }
  return true;
}

// Whether test.gba was restored from clean.gba: it already holds this run's texts where its
// slots point, or its slots differ from clean.gba's. Without clean.gba nothing tells: a text
// that this run writes where its slot already points to it is also what a game holds whose
// original it is.
void LookForEarlierRun(RoomLook& look, Reporter& report) {
  const ScriptRoomInput& input = look.input;
  if (input.image == nullptr || input.image == input.original) return;
  const std::vector<const EntrySpan*>& written = look.written;
  std::vector<SlotValue> imageSlots;
  if (!ReadSlotValues(*input.image, *input.pointers, imageSlots) || imageSlots.empty()) return;
  const std::vector<SlotValue>& cleanSlots = look.original.slots;
  const EarlierRun earlier =
      EntriesAlreadyThere(*input.image, imageSlots, *input.original, cleanSlots, written, *input.script,
                          *input.pointers);
  // clean.gba holds this run's texts, to the script's end, where test.gba holds others: a run
  // wrote clean.gba. (Where test.gba holds them too, the two images are alike, as when a dump of
  // the game is inserted to prove the setup, and nothing tells which the game is.)
  if (Half(earlier.inClean, written.size()) && earlier.lastInClean && Half(earlier.onlyInClean, earlier.inClean)) {
    CleanImageAlreadyInserted(report, earlier.inClean, written.size(), earlier.onlyInClean);
    return;
  }
  if (Half(earlier.held, earlier.telling)) {
    ImageAlreadyInserted(report, earlier.held, earlier.telling);
    return;
  }
  // Slots that differ from the clean copy's: an earlier run of another script wrote them.
  const std::uint64_t moved = EntriesMoved(imageSlots, cleanSlots, written, *input.script, *input.pointers);
  if (Half(moved, written.size())) ImageNotRestored(report, moved, written.size());
}

// The original texts, the area among them that holds the script's start, and whether enough of
// the written entries point into it: false when the room stays unknown.
bool FindScriptArea(RoomLook& look) {
  const ScriptRoomInput& input = look.input;
  FindOriginalTexts(*input.original, look.original);
  if (!FindOriginalScriptArea(*input.original, look.original.texts, input.scriptStart, look.areaStart, look.areaEnd)) {
    look.room.unknown = RoomUnknown::kNoArea;
    return false;
  }
  const auto inArea = [&](std::size_t s) {
    const TargetInfo* info = TargetOf(look.original, s);
    return info != nullptr && info->target >= look.areaStart && info->target < look.areaEnd;
  };
  // Counted until they are enough.
  std::uint64_t found = 0;
  for (const EntrySpan* span : look.written) {
    if (FindLookedSlot(*input.pointers, IndexOf(*input.script, *span), inArea) != SIZE_MAX) ++found;
    if (Half(found, look.written.size())) break;
  }
  if (!Half(found, look.written.size())) {
    look.room.unknown = RoomUnknown::kTooFew;
    look.room.found = found;
    look.room.needed = look.written.size();
    return false;
  }
  return true;
}

// The room: the area from the script's start, then the filler after it; it ends earlier where
// the run writes anything but a text.
void MeasureRoom(RoomLook& look) {
  const ScriptRoomInput& input = look.input;
  RoomTally& room = look.room;
  room.areaEnd = std::max(look.areaEnd, input.scriptStart);
  room.end = room.areaEnd;
  room.endsAt = RoomEnd::kArea;
  std::uint8_t fillerByte = 0;
  const std::uint64_t filler = FillerRun(*input.original, look.areaEnd, fillerByte);
  if (filler >= kFillerMin) {
    room.filler = filler;
    room.fillerByte = fillerByte;
    room.end += filler;
    room.endsAt = RoomEnd::kFiller;
  }
  if (input.owners == nullptr) return;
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

// An original text that the game still points to after the run: a slot of pointer-list line
// `line` (an empty entry's, or one past the script's last entry) keeps pointing to it.
struct Kept {
  std::uint64_t line;
  std::size_t slot;
  OriginalText text;
};

// The texts kept; the room ends at the first of them that lies in it. A slot that the run sets
// (another entry lists it too, or its list runs on into the line) points to that entry's text
// afterwards.
std::vector<Kept> KeptTexts(RoomLook& look) {
  const ScriptRoomInput& input = look.input;
  const PointerList& list = *input.pointers;
  const std::vector<EntrySpan>& entries = input.script->spans;
  RoomTally& room = look.room;
  std::vector<Kept> kept;
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    const bool emptyEntry = k < entries.size() && entries[k].empty;
    if (!emptyEntry && k < entries.size()) continue;
    for (std::size_t s = LineSlotsBegin(list, k); s < LineSlotsEnd(list, k); ++s) {
      const std::uint64_t offset = list.slots[s].offset;
      if (input.owners != nullptr && WritesOfKind(*input.owners, ThingKind::kPointerSlot, offset, offset + 4)) continue;
      const TargetInfo* info = TargetOf(look.original, s);
      if (info == nullptr || info->kind != TargetKind::kText) continue;
      const OriginalText& text = look.original.texts[info->text];
      if (!kept.empty() && kept.back().line == k && kept.back().text.start == text.start) continue;
      kept.push_back({k, s, text});
      if (text.end > input.scriptStart && text.start < room.end) {
        room.end = std::max(text.start, input.scriptStart);
        room.endsAt = emptyEntry ? RoomEnd::kEmptyEntry : RoomEnd::kExtraLine;
        room.endsAtIndex = emptyEntry ? k : PointerListPlace(list, list.lineStarts[k], k).line;
      }
    }
  }
  return kept;
}

// How the original texts that messages show begin, decoded as the dump decodes them: the
// decoding is made once, when the first text is shown.
struct ShownStarts {
  const Table* table = nullptr;
  std::unique_ptr<DecodeTable> decode;
};

// The start of an original text as the dump decodes it (its first 32 bytes, then "..."), so
// that the translator sees which line of the game it is; "" without a table.
std::string OriginalStart(RomImage& rom, const OriginalText& text, ShownStarts& starts) {
  constexpr std::uint64_t kShown = 32;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(text.end - text.start, kShown)));
  // Read from the file: the texts shown lie all over the script area, and are read once.
  if (starts.table == nullptr || !ReadOriginalOnce(rom, text.start, bytes)) return "";
  if (!starts.decode) {
    starts.decode = std::make_unique<DecodeTable>();
    BuildDecodeTable(*starts.table, *starts.decode);
  }
  std::string start;
  DecodeBytes(*starts.decode, bytes, start);
  if (text.end - text.start > kShown) start += "...";
  return start;
}

// The kept texts of one pointer-list line, kept[from, to), that the script overwrites: one
// error for the line, with each text and the entries whose texts overwrite them.
void ReportOverwrittenTexts(const RoomLook& look, const std::vector<Kept>& kept, std::size_t from, std::size_t to,
                            ShownStarts& starts, Reporter& report) {
  const ScriptRoomInput& input = look.input;
  const ScriptRecord& script = *input.script;
  std::vector<TextRange> texts;
  std::vector<const EntrySpan*> writers;
  for (std::size_t i = from; i < to; ++i) {
    const OriginalText& text = kept[i].text;
    const std::uint64_t first = std::max(text.start, input.scriptStart);
    if (first >= input.scriptEnd || text.end <= input.scriptStart) continue;
    const EntrySpan* writer = WriterAt(look.written, first);
    if (writer == nullptr || writer->start >= text.end) continue;
    texts.push_back({text.start, text.end - 1, OriginalStart(*input.original, text, starts)});
    if (std::find(writers.begin(), writers.end(), writer) == writers.end()) writers.push_back(writer);
  }
  if (texts.empty()) return;
  std::sort(writers.begin(), writers.end());  // by index: the record holds the entries in order
  std::vector<Subject> writerSubjects;
  std::deque<std::string> lines;  // the lines of the subjects, read again
  for (const EntrySpan* writer : writers) {
    writerSubjects.push_back(RecordedSubject(script, *writer, lines.emplace_back()));
  }
  const std::uint64_t line = kept[from].line;
  if (line < script.spans.size()) {
    const Subject subject = RecordedSubject(script, script.spans[line], lines.emplace_back());
    OriginalTextOverwritten(report, subject.line, &subject, texts, writerSubjects);
  } else {
    const PointerList& list = *input.pointers;
    OriginalTextOverwritten(report, PointerListPlace(list, list.lineStarts[line], line), nullptr, texts,
                            writerSubjects);
  }
}

// What the script does in the room: the entry that crosses the room's end, and the kept texts
// that it overwrites.
void ReportScriptInRoom(const RoomLook& look, const std::vector<Kept>& kept, Reporter& report) {
  const ScriptRoomInput& input = look.input;
  const ScriptRecord& script = *input.script;
  const RoomTally& room = look.room;
  const std::uint64_t scriptEnd = input.scriptEnd;
  const EntrySpan* crossing = scriptEnd > room.end && !input.areasNamed ? WriterAt(look.written, room.end) : nullptr;
  if (crossing != nullptr) {
    const std::uint64_t byte = room.end > crossing->start ? room.end - crossing->start : 0;
    AreaAdvice advice;
    {
      AreaCheckInput filler;
      filler.room = &room;
      filler.original = input.original;
      filler.pointers = input.pointers;
      filler.owners = input.owners;
      filler.texts = &look.original;
      advice.suggest = true;
      advice.filler = FindFillerRuns(filler, kSuggestedAreas);
      advice.imageSize = input.original->size;
      advice.largest = kLargestCartridge;
    }
    std::string line;
    ScriptOverRoom(report, RecordedSubject(script, *crossing, line), ColumnOfByte(script, *crossing, byte, input.table), room,
                   scriptEnd, advice);
  } else if (scriptEnd > room.areaEnd && (!input.areasNamed || scriptEnd <= room.end) && room.filler > 0) {
    ScriptInFiller(report, room, scriptEnd);
  }
  ShownStarts starts{input.table, nullptr};
  for (std::size_t from = 0; from < kept.size();) {
    std::size_t to = from + 1;
    while (to < kept.size() && kept[to].line == kept[from].line) ++to;
    ReportOverwrittenTexts(look, kept, from, to, starts, report);
    from = to;
  }
}

// Which written entry's list sets each slot offset, the last one when several do: what the
// slot shows after the run. Made only when a message needs it.
struct SlotSetters {
  bool made = false;
  std::unordered_map<std::uint32_t, const EntrySpan*> by;
  std::deque<Subject> subjects;  // for the messages, kept while they are made, with their lines
  std::deque<std::string> lines;
};

const Subject* SetterOf(const RoomLook& look, SlotSetters& setters, std::uint32_t offset) {
  const PointerList& list = *look.input.pointers;
  if (!setters.made) {
    setters.made = true;
    for (const EntrySpan* span : look.written) {
      ForEachListedSlot(list, static_cast<std::size_t>(IndexOf(*look.input.script, *span)),
                        [&](std::size_t s) {
                          setters.by[list.slots[s].offset] = span;
                          return true;
                        });
    }
  }
  const auto at = setters.by.find(offset);
  if (at == setters.by.end()) return nullptr;
  setters.subjects.push_back(RecordedSubject(*look.input.script, *at->second, setters.lines.emplace_back()));
  return &setters.subjects.back();
}

// The slots themselves: those that point nowhere while most point to texts, those whose target
// starts no text, and a line whose slots point to different texts.
void CheckSlots(const RoomLook& look, Reporter& report) {
  const PointerList& list = *look.input.pointers;
  const std::vector<EntrySpan>& entries = look.input.script->spans;
  RomImage& original = *look.input.original;
  const OriginalTexts& found = look.original;
  const std::size_t own = list.lineStarts.empty() ? 0 : LineSlotsEnd(list, list.lineStarts.size() - 1);
  std::uint64_t atTexts = 0;
  for (std::size_t s = 0; s < own; ++s) {
    const TargetInfo* info = TargetOf(found, s);
    atTexts += info != nullptr && info->kind == TargetKind::kText ? 1u : 0u;
  }
  const bool mostAtTexts = 2 * atTexts > own;
  SlotSetters setters;
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    std::size_t first = SIZE_MAX;  // the line's first slot with a text, and that text
    const OriginalText* firstText = nullptr;
    bool disagreed = false;
    for (std::size_t s = LineSlotsBegin(list, k); s < LineSlotsEnd(list, k); ++s) {
      const ListedSlot& slot = list.slots[s];
      const auto place = [&] { return PointerListPlace(list, slot.at, k); };
      const TargetInfo* info = TargetOf(found, s);
      if (info == nullptr) {
        if (mostAtTexts && SlotInImage(slot.offset, original.size)) {
          SlotWithoutTarget(report, place(), slot.offset, found.slots[s].value);
        }
        continue;
      }
      if (info->kind != TargetKind::kText) {
        const bool inside = info->kind == TargetKind::kInside;
        SlotTargetNoText(report, place(), slot.offset, info->target, inside,
                         inside ? found.texts[info->text].start : 0, inside ? found.texts[info->text].end : 0);
        continue;
      }
      // Slots of one entry whose targets are different texts with different bytes.
      const OriginalText& text = found.texts[info->text];
      if (first == SIZE_MAX) {
        first = s;
        firstText = &text;
      } else if (!disagreed && text.start != firstText->start && !SameBytes(original, *firstText, text)) {
        SlotsAfterRun after;
        after.lineWritten = k < entries.size() && !entries[k].empty;
        after.lineEmpty = k < entries.size() && entries[k].empty;
        if (!after.lineWritten) {
          after.firstSetBy = SetterOf(look, setters, list.slots[first].offset);
          after.otherSetBy = SetterOf(look, setters, slot.offset);
        }
        EntrySlotsDisagree(report, place(), list.slots[first].offset, firstText->start, slot.offset, text.start,
                           after);
        disagreed = true;
      }
    }
  }
}

// A script that begins with the game's own texts unchanged, as a dump inserted to prove the
// setup does, writes them back where the game has them only while those lie packed in the order
// of the list: the first unchanged text that moves is noted, with why, and how many move. The
// texts are compared from the script's start up to its first text that is not the game's.
void NoteOriginalsThatMove(const RoomLook& look, Reporter& report) {
  const ScriptRoomInput& input = look.input;
  const OriginalTexts& found = look.original;
  std::vector<std::uint8_t> bytes;
  const EntrySpan* first = nullptr;
  std::uint64_t firstOriginal = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t moved = 0;
  for (const EntrySpan* span : look.written) {
    const std::size_t s = FindLookedSlot(*input.pointers, IndexOf(*input.script, *span), [&](std::size_t slot) {
      const TargetInfo* info = TargetOf(found, slot);
      return info != nullptr && info->kind == TargetKind::kText;
    });
    if (s == SIZE_MAX) break;
    const OriginalText& text = found.texts[TargetOf(found, s)->text];
    if (text.end - text.start != span->length || !HoldsText(*input.original, text.start, *span, bytes)) break;
    ++unchanged;
    if (span->start == text.start) continue;
    if (first == nullptr) {
      first = span;
      firstOriginal = text.start;
    }
    ++moved;
  }
  if (first != nullptr) {
    std::string line;
    OriginalTextMoves(report, RecordedSubject(*input.script, *first, line), first->start, firstOriginal, moved,
                      unchanged);
  }
}

}  // namespace

RoomTally CheckScriptRoom(const ScriptRoomInput& input, Reporter& report) {
  RoomLook look{input, {}, {}, 0, 0, {}};
  RoomTally& room = look.room;
  room.looked = true;
  room.start = input.scriptStart;
  look.written.reserve(input.script->spans.size());
  for (const EntrySpan& span : input.script->spans) {
    if (span.length > 0) look.written.push_back(&span);
  }
  if (input.original == nullptr) {
    room.unknown = RoomUnknown::kNoImage;
  } else if (look.written.empty()) {
    room.unknown = RoomUnknown::kNoScript;
  } else if (!input.pointers->readable) {
    room.unknown = RoomUnknown::kNoPointers;
  } else if (!ReadSlotValues(*input.original, *input.pointers, look.original.slots)) {
    // The slots as the original image holds them (that image may be test.gba too).
    room.unknown = RoomUnknown::kNoImage;
  } else if (CleanCopyIsUsable(look, report)) {
    if (!input.roomOnly) LookForEarlierRun(look, report);
    if (FindScriptArea(look)) {
      MeasureRoom(look);
      const std::vector<Kept> kept = KeptTexts(look);
      if (!input.roomOnly) {
        ReportScriptInRoom(look, kept, report);
        CheckSlots(look, report);
        CheckListOrder({input.pointers, &look.original, input.original, look.areaStart, look.areaEnd,
                        input.script->spans.size(), input.script},
                       report);
        NoteOriginalsThatMove(look, report);
      }
    }
  }
  if (input.texts != nullptr) *input.texts = std::move(look.original);
  return room;
}
