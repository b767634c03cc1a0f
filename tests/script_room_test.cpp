// The script's room, read from small images: each case lays the game's original layout (texts,
// the bytes between them, filler) into a patterned image, lists the slots that point to it and
// the entries that the run wrote, and expects exactly the room that the README's rule gives, or
// the reason why it cannot be read, with what the check reports and where.

#include "insertion/script_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "insertion/cartridge.h"
#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/write_owners.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Layout = std::map<std::uint64_t, Bytes>;  // offset -> bytes laid into the patterned image

constexpr std::uint64_t kStart = kScriptStart;
// The images are patterned from here to their end (zeros before it), and their slots lie here.
constexpr std::uint64_t kPatterned = 0x640000;
constexpr std::uint64_t kSlots = 0x640100;
constexpr std::uint64_t kImageSize = 0x650000;
// Texts that lie elsewhere, outside the original script area.
constexpr std::uint64_t kElsewhere = kStart + 0x1000;

// An original text of length bytes: its characters, then the end code.
Bytes Text(std::size_t length, std::uint8_t character = 0x61) {
  Bytes bytes(length - 2, character);
  bytes.push_back(0xFF);
  bytes.push_back(0x00);
  return bytes;
}

Bytes Repeat(std::size_t length, std::uint8_t value) { return Bytes(length, value); }

Bytes Cat(std::initializer_list<Bytes> pieces) {
  Bytes bytes;
  for (const Bytes& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

// The pointer to offset, as a slot holds it.
std::uint32_t P(std::uint64_t offset) { return static_cast<std::uint32_t>(offset + kRomAddressBase); }

// Slot values, 4 bytes each, lowest first.
Bytes Words(std::initializer_list<std::uint32_t> values) {
  Bytes bytes;
  for (const std::uint32_t v : values) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return bytes;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// A pointer list of lines, each naming one slot, the slots one after the other from `from`.
std::string List(int lines, std::uint64_t from = kSlots) {
  std::string text;
  for (int k = 0; k < lines; ++k) text += Hex(from + 4 * static_cast<std::uint64_t>(k)) + " FFFFFFFF\n";
  return text;
}

// The bytes that the run writes for entry k of length bytes (0: empty), and its script line: a
// letter of its own, then [END].
Bytes EntryBytes(std::size_t k, std::uint64_t length) {
  return length == 0 ? Bytes{} : Text(static_cast<std::size_t>(length), static_cast<std::uint8_t>('A' + k % 26));
}
std::string EntryLine(std::size_t k, std::uint64_t length) {
  char label[16];
  std::snprintf(label, sizeof label, "%03zX-E:", k);
  return std::string(label) + (length == 0 ? "" : std::string(length - 2, static_cast<char>('A' + k % 26)) + "[END]");
}

// Something another pass writes.
struct Write {
  ThingKind kind;
  std::uint64_t start;
  std::uint64_t end;
};

// One case: the files of a project, what the run writes, and what the check finds of the room.
// Entry k stands on line k + 1 of the script and writes its bytes right after entry k - 1's.
struct RoomCase {
  std::string name;
  Layout game;                                // test.gba
  std::string pointers;                       // pointers1.dat
  std::vector<std::uint64_t> entries;         // each entry's length as the run writes it (0: empty)
  std::string room;                           // the room the check finds (Described)
  std::vector<std::string> diagnostics = {};  // the name and place of each, in order
  std::vector<Write> writes = {};             // by the other passes
  std::uint64_t imageSize = kImageSize;
  bool hasClean = false;
  Layout clean = {};  // clean.gba, when hasClean
};

std::string Offset(std::uint64_t offset) {
  return offset >= kStart ? "+" + std::to_string(offset - kStart) : "-" + std::to_string(kStart - offset);
}

// The tally in a few words, offsets from the script's start.
std::string Described(const RoomTally& room) {
  switch (room.unknown) {
    case RoomUnknown::kNone:
      break;
    case RoomUnknown::kNoImage:
      return "unknown: no image";
    case RoomUnknown::kNoScript:
      return "unknown: no script";
    case RoomUnknown::kNoPointers:
      return "unknown: no pointer list";
    case RoomUnknown::kNoArea:
      return "unknown: no area";
    case RoomUnknown::kTooFew:
      return "unknown: too few, " + std::to_string(room.found) + " of " + std::to_string(room.needed);
    case RoomUnknown::kOtherGame:
      return "unknown: other game";
  }
  std::string text = "area " + Offset(room.areaEnd);
  if (room.filler > 0) text += ", filler " + std::to_string(room.filler) + " x " + Hex(room.fillerByte);
  text += ", end " + Offset(room.end) + " (";
  switch (room.endsAt) {
    case RoomEnd::kArea:
      return text + "area)";
    case RoomEnd::kFiller:
      return text + "filler)";
    case RoomEnd::kPointerSlot:
      return text + "pointer slot)";
    case RoomEnd::kEnemyField:
      return text + "enemy field)";
    case RoomEnd::kMenuSlot:
      return text + "menu slot)";
    case RoomEnd::kEmptyEntry:
      return text + "empty entry " + std::to_string(room.endsAtIndex) + ")";
    case RoomEnd::kExtraLine:
      return text + "pointer-list line " + std::to_string(room.endsAtIndex) + ")";
  }
  return text + "?)";
}

// Each diagnostic as its message's name and its place ("file:line:column", or the file).
std::vector<std::string> Described(const Reporter& report) {
  std::vector<std::string> names(report.diagnostics.size());
  for (const auto& [cause, index] : report.causes) names[index] = cause.substr(0, cause.find(':'));
  std::vector<std::string> described;
  for (std::size_t i = 0; i < report.diagnostics.size(); ++i) {
    const std::string& text = report.diagnostics[i].text;
    described.push_back(names[i] + " " + text.substr(0, text.find(": ")));
  }
  return described;
}

// A patterned image of size bytes with game laid in (bytes past its end left out); the bytes
// before kPatterned are zeros that the file does not store.
void WriteImage(const fs::path& path, std::uint64_t size, const Layout& game) {
  Bytes bytes(static_cast<std::size_t>(size - kPatterned));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(kPatterned + i);
  for (const auto& [offset, run] : game) {
    ASSERT_GE(offset, kPatterned);
    for (std::size_t i = 0; i < run.size() && offset + i < size; ++i) {
      bytes[static_cast<std::size_t>(offset - kPatterned + i)] = run[i];
    }
  }
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, kPatterned);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// Each test runs in a folder of its own, which holds its images.
class ScriptRoom : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(folder_);
  }

  // Lays out the case's files, checks, and compares what the check found with the case.
  void Expect(const RoomCase& c) {
    SCOPED_TRACE(c.name);
    RoomTally room;
    std::vector<std::string> diagnostics;
    Run(c, room, diagnostics);
    EXPECT_TRUE(room.looked);
    EXPECT_EQ(room.start, kStart);
    EXPECT_EQ(Described(room), c.room);
    EXPECT_EQ(diagnostics, c.diagnostics);
  }

  // Lays out the case's files and checks: what the check found of the room, and its diagnostics.
  void Run(const RoomCase& c, RoomTally& room, std::vector<std::string>& diagnostics) {
    WriteImage("test.gba", c.imageSize, c.game);
    if (c.hasClean) WriteImage("clean.gba", c.imageSize, c.clean);
    // The record that the script pass keeps of the entries.
    ScriptRecord script;
    std::string scriptText;  // the script's lines, read again for the messages
    std::uint64_t next = kStart;
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      const std::uint64_t length = c.entries[k];
      const Bytes bytes = EntryBytes(k, length);
      const std::string line = EntryLine(k, length);
      Subject entry;
      entry.line = Place{SourceFile::kScript, k + 1, 1, line, 1};
      entry.workColumn = 1 + kScriptPrefix;
      entry.kind = EntryKind::kScript;
      entry.index = k;
      entry.label = std::string_view(line).substr(0, 3);
      const std::size_t groupsAt = script.groups.size();
      if (length > 0) {  // its [END]
        const auto end = static_cast<std::uint16_t>(length - 2);
        script.groups.push_back({end, static_cast<std::uint16_t>(end + 5), end, static_cast<std::uint16_t>(end + 2), false});
      }
      RecordEntry(script, entry, scriptText.size(), next, bytes, groupsAt, length == 0);
      scriptText += line + "\n";
      next += length;
    }
    script.text = scriptText;

    RomImage image;
    RomImage clean;
    ASSERT_TRUE(OpenRomImageToRead(image, "test.gba"));
    ASSERT_TRUE(!c.hasClean || OpenRomImageToRead(clean, "clean.gba"));
    PointerList list;
    IndexPointerList(list, std::vector<char>(c.pointers.begin(), c.pointers.end()), true);
    WriteOwners owners;
    std::vector<Overwritten> hits;
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      RecordOwner(owners, c.writes[i].kind, static_cast<std::uint32_t>(i), c.writes[i].start, c.writes[i].end, hits);
    }
    // The slots that the run sets: each written entry's list, as far as it runs on.
    auto thing = static_cast<std::uint32_t>(c.writes.size());
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      if (c.entries[k] == 0) continue;
      ForEachListedSlot(list, k, [&](std::size_t s) {
        const std::uint64_t offset = list.slots[s].offset;
        RecordOwner(owners, ThingKind::kPointerSlot, thing++, offset, offset + 4, hits);
        return true;
      });
    }

    ScriptRoomInput input;
    input.pointers = &list;
    input.original = c.hasClean ? &clean : &image;
    input.image = &image;
    input.script = &script;
    input.owners = &owners;
    input.scriptStart = kStart;
    input.scriptEnd = next;
    Reporter report;
    report.mode = ReportMode::kCheck;
    room = CheckScriptRoom(input, report);
    CloseRomImage(image);
    CloseRomImage(clean);
    diagnostics = Described(report);
  }

 private:
  fs::path home_ = fs::current_path();
  fs::path folder_ = UniqueTempPath("qv_script_room_test");
};

// Which bytes between two texts keep them in one run. Each case has a text at the script's
// start, a second packed after it, then the bytes between and a 4-aligned or unaligned third
// text; three entries point to the three texts.
TEST_F(ScriptRoom, TextsJoinAcrossFewBytesOfOneValueBeforeAnAlignedTextOrAcrossUnreferencedTexts) {
  const std::string list = List(3);
  const auto third = [](std::uint64_t at) { return Words({P(kStart), P(kStart + 8), P(at)}); };
  const std::vector<RoomCase> cases = {
      {"packed texts", {{kStart, Cat({Text(8), Text(10), Text(12)})}, {kSlots, third(kStart + 18)}}, list, {2, 2, 2},
       "area +30, end +30 (area)"},
      {"1 byte of one value before an aligned text",
       {{kStart, Cat({Text(8), Text(11), Repeat(1, 0x00), Text(12)})}, {kSlots, third(kStart + 20)}}, list, {2, 2, 2},
       "area +32, end +32 (area)"},
      {"2 bytes of one value before an aligned text",
       {{kStart, Cat({Text(8), Text(10), Repeat(2, 0xFF), Text(12)})}, {kSlots, third(kStart + 20)}}, list, {2, 2, 2},
       "area +32, end +32 (area)"},
      {"3 bytes of one value before an aligned text",
       {{kStart, Cat({Text(8), Text(9), Repeat(3, 0x00), Text(12)})}, {kSlots, third(kStart + 20)}}, list, {2, 2, 2},
       "area +32, end +32 (area)"},
      {"4 bytes of one value before an aligned text",
       {{kStart, Cat({Text(8), Text(8), Repeat(4, 0x00), Text(12)})}, {kSlots, third(kStart + 20)}}, list, {2, 2, 2},
       "area +16, end +16 (area)"},
      {"3 bytes of two values before an aligned text",
       {{kStart, Cat({Text(8), Text(9), Bytes{0x00, 0x01, 0x00}, Text(12)})}, {kSlots, third(kStart + 20)}}, list,
       {2, 2, 2}, "area +17, end +17 (area)"},
      {"3 bytes of one value before an unaligned text",
       {{kStart, Cat({Text(8), Text(10), Repeat(3, 0x00), Text(12)})}, {kSlots, third(kStart + 21)}}, list, {2, 2, 2},
       "area +18, end +18 (area)"},
      {"1 byte of one value before an unaligned text",
       {{kStart, Cat({Text(8), Text(10), Repeat(1, 0x00), Text(12)})}, {kSlots, third(kStart + 19)}}, list, {2, 2, 2},
       "area +18, end +18 (area)"},
      {"an unreferenced text before an unaligned text",
       {{kStart, Cat({Text(8), Text(10), Text(5, 0x6E), Text(12)})}, {kSlots, third(kStart + 23)}}, list, {2, 2, 2},
       "area +35, end +35 (area)"},
      {"a bare end code before an unaligned text",
       {{kStart, Cat({Text(8), Text(11), Text(2), Text(12)})}, {kSlots, third(kStart + 21)}}, list, {2, 2, 2},
       "area +33, end +33 (area)"},
      {"bytes with an end code that is not their last",
       {{kStart, Cat({Text(8), Text(10), Text(4, 0x6E), Bytes{0x6E}, Text(12)})}, {kSlots, third(kStart + 23)}}, list,
       {2, 2, 2}, "area +18, end +18 (area)"},
      {"bytes that end in 00 FF",
       {{kStart, Cat({Text(8), Text(10), Bytes{0x6E, 0x00, 0xFF}, Text(12)})}, {kSlots, third(kStart + 21)}}, list,
       {2, 2, 2}, "area +18, end +18 (area)"},
      {"other data of 16 bytes between them",
       {{kStart, Cat({Text(8), Text(10)})}, {kStart + 34, Text(12)}, {kSlots, third(kStart + 34)}}, list, {2, 2, 2},
       "area +18, end +18 (area)"},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// The area is the run that holds the script's start, or that begins at most 3 bytes after it.
TEST_F(ScriptRoom, AreaIsTheRunThatHoldsTheScriptsStartOrBeginsAtMostThreeBytesAfterIt) {
  const std::vector<RoomCase> cases = {
      {"a run from before the start",
       {{kStart - 4, Cat({Text(10), Text(10), Text(12)})},
        {kSlots, Words({P(kStart - 4), P(kStart + 6), P(kStart + 16)})}},
       List(3), {2, 2, 2}, "area +28, end +28 (area)"},
      {"a run 1 byte after the start",
       {{kStart + 1, Cat({Text(11), Text(12)})}, {kSlots, Words({P(kStart + 1), P(kStart + 12)})}}, List(2), {2, 2},
       "area +24, end +24 (area)"},
      {"a run 2 bytes after the start",
       {{kStart + 2, Cat({Text(10), Text(12)})}, {kSlots, Words({P(kStart + 2), P(kStart + 12)})}}, List(2), {2, 2},
       "area +24, end +24 (area)"},
      {"a run 3 bytes after the start",
       {{kStart + 3, Cat({Text(9), Text(12)})}, {kSlots, Words({P(kStart + 3), P(kStart + 12)})}}, List(2), {2, 2},
       "area +24, end +24 (area)"},
      {"a run 4 bytes after the start",
       {{kStart + 4, Cat({Text(8), Text(12)})}, {kSlots, Words({P(kStart + 4), P(kStart + 12)})}}, List(2), {2, 2},
       "unknown: no area"},
      {"a run that ends at the start, and one 4 bytes after it",
       {{kStart - 20, Cat({Text(10), Text(10)})}, {kStart + 4, Text(12)},
        {kSlots, Words({P(kStart - 20), P(kStart - 10), P(kStart + 4)})}},
       List(3), {2, 2, 2}, "unknown: no area"},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// The room takes the filler after the area: at least 16 bytes of one value, counted from the
// area's end.
TEST_F(ScriptRoom, RoomTakesTheFillerOfAtLeastSixteenBytesAfterTheArea) {
  const Bytes slots = Words({P(kStart), P(kStart + 10)});
  const auto game = [&](const Bytes& after) {
    return Layout{{kStart, Cat({Text(10), Text(10), after})}, {kSlots, slots}};
  };
  const std::vector<RoomCase> cases = {
      {"15 bytes of FF", game(Repeat(15, 0xFF)), List(2), {2, 2}, "area +20, end +20 (area)"},
      {"16 bytes of FF", game(Repeat(16, 0xFF)), List(2), {2, 2}, "area +20, filler 16 x FF, end +36 (filler)"},
      {"15 bytes of 00 after the end code's 00", game(Repeat(15, 0x00)), List(2), {2, 2}, "area +20, end +20 (area)"},
      {"16 bytes of 00", game(Repeat(16, 0x00)), List(2), {2, 2}, "area +20, filler 16 x 0, end +36 (filler)"},
      {"16 bytes of 00 before a text", game(Cat({Repeat(16, 0x00), Text(12)})), List(2), {2, 2},
       "area +20, filler 16 x 0, end +36 (filler)"},
      {.name = "filler to the image's end",
       .game = game(Repeat(200, 0x00)),
       .pointers = List(2),
       .entries = {2, 2},
       .room = "area +20, filler 100 x 0, end +120 (filler)",
       .imageSize = kStart + 120},
      {.name = "an area that ends at the image's end",
       .game = game({}),
       .pointers = List(2),
       .entries = {2, 2},
       .room = "area +20, end +20 (area)",
       .imageSize = kStart + 20},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// A text ends at the first end code within 64 KiB of its target, the end code included.
TEST_F(ScriptRoom, TextsEndWithinSixtyFourKiBOfTheirTarget) {
  const Layout texts = {{kStart, Cat({Text(8), Text(8)})},
                        {kSlots, Words({P(kStart), P(kStart + 8), P(kStart + 16)})}};
  const auto withEndAt = [&](std::uint64_t at) {
    Layout game = texts;
    game[at] = {0xFF, 0x00};
    return game;
  };
  // The long text starts 16 bytes after the script's start: 65552 = 16 + 64 KiB.
  const std::vector<RoomCase> cases = {
      {.name = "a text of 64 KiB with its end code",
       .game = withEndAt(kStart + 16 + 0xFFFE),
       .pointers = List(3),
       .entries = {2, 2, 2},
       .room = "area +65552, end +65552 (area)",
       .imageSize = 0x660000},
      {.name = "a text of 64 KiB and 1 byte",
       .game = withEndAt(kStart + 16 + 0xFFFF),
       .pointers = List(3),
       .entries = {2, 2, 2},
       .room = "area +16, end +16 (area)",
       .diagnostics = {"SlotTargetNoText pointers1.dat:3:1"},
       .imageSize = 0x660000},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// Slots that hold no pointer into the image, or whose target starts no text, add nothing to the
// area; the check warns of them at the slot, when most slots of the list have targets.
TEST_F(ScriptRoom, SlotsThatPointNowhereOrStartNoTextAddNothing) {
  const Bytes texts = Cat({Text(10), Text(10), Text(10), Text(10)});
  const Bytes four = Words({P(kStart), P(kStart + 10), P(kStart + 20), P(kStart + 30)});
  const auto fifth = [&](std::uint32_t value) {
    return Layout{{kStart, texts}, {kSlots, Cat({four, Words({value})})}};
  };
  const auto fifthAt = [&](std::uint64_t at, std::uint32_t value) {
    return Layout{{kStart, texts}, {kSlots, four}, {at, Words({value})}};
  };
  const std::string room = "area +40, end +40 (area)";
  const std::vector<std::uint64_t> entries = {2, 2, 2, 2, 2};
  const std::vector<RoomCase> cases = {
      {"inside an earlier text", fifth(P(kStart + 3)), List(5), entries, room, {"SlotTargetNoText pointers1.dat:5:1"}},
      {"at the 00 of an earlier text's end code", fifth(P(kStart + 9)), List(5), entries, room,
       {"SlotTargetNoText pointers1.dat:5:1"}},
      {"below 0x08000000", fifth(0x07FFFFFF), List(5), entries, room, {"SlotWithoutTarget pointers1.dat:5:1"}},
      {"the image's first byte", fifth(P(0)), List(5), entries, room, {"SlotTargetNoText pointers1.dat:5:1"}},
      {"the image's last byte", fifth(P(kImageSize - 1)), List(5), entries, room,
       {"SlotTargetNoText pointers1.dat:5:1"}},
      {"the image's end", fifth(P(kImageSize)), List(5), entries, room, {"SlotWithoutTarget pointers1.dat:5:1"}},
      {"a slot in the image's last 4 bytes", fifthAt(kImageSize - 4, P(kStart + 3)), List(4) + "64FFFC FFFFFFFF\n",
       entries, room, {"SlotTargetNoText pointers1.dat:5:1"}},
      {"a slot across the image's end", fifthAt(kImageSize - 2, P(kStart + 3)), List(4) + "64FFFE FFFFFFFF\n", entries,
       room},
      {"a slot past the image's end", fifth(0), List(4) + "650000 FFFFFFFF\n", entries, room},
      {"a second slot on a line", fifth(P(kStart + 3)), List(3) + "64010C 640110 FFFFFFFF\n", {2, 2, 2, 2}, room,
       {"SlotTargetNoText pointers1.dat:4:8"}},
      {"half the slots pointing nowhere (no warning then)",
       {{kStart, texts}, {kSlots, Words({P(kStart), P(kStart + 10), 0x07FFFFFF, 0x07FFFFFF})}}, List(4), {2, 2, 2, 2},
       "area +20, end +20 (area)"},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// The room is read only when at least half of the written entries have a slot whose target lies
// inside the area.
TEST_F(ScriptRoom, RoomIsReadOnlyWhenHalfTheWrittenEntriesPointIntoTheArea) {
  const std::uint32_t in0 = P(kStart);
  const std::uint32_t in1 = P(kStart + 10);
  const std::uint32_t out0 = P(kElsewhere);
  const std::uint32_t out1 = P(kElsewhere + 10);
  const std::uint32_t out2 = P(kElsewhere + 20);
  const auto game = [](std::initializer_list<std::uint32_t> slots) {
    return Layout{{kStart, Cat({Text(10), Text(10), Text(10)})},
                  {kElsewhere, Cat({Text(10), Text(10), Text(10)})},
                  {kSlots, Words(slots)}};
  };
  // The area ends with the last text that a slot points to.
  const std::string room = "area +10, end +10 (area)";
  const std::vector<RoomCase> cases = {
      {"1 of 2", game({in0, out0}), List(2), {2, 2}, room},
      {"1 of 3", game({in0, out0, out1}), List(3), {2, 2, 2}, "unknown: too few, 1 of 3"},
      {"2 of 4", game({in0, out0, in1, out1}), List(4), {2, 2, 2, 2}, "area +20, end +20 (area)"},
      {"2 of 5", game({in0, out0, in1, out1, out2}), List(5), {2, 2, 2, 2, 2}, "unknown: too few, 2 of 5"},
      {"1 of 2, and an empty entry", game({in0, out0, out1}), List(3), {2, 2, 0}, room},
      {"an entry's second slot in the area", game({out0, in0, out1}), "640100 640104 FFFFFFFF\n640108 FFFFFFFF\n",
       {2, 2}, room},
      {"an entry's list that runs on into the area's slot", game({out0, in0, out1}),
       "640100\n640104 FFFFFFFF\n640108 FFFFFFFF\n", {2, 2, 2}, room},
      {"a target inside a text of the area", game({in0, P(kStart + 3), out0}), List(3), {2, 2, 2}, room,
       {"SlotTargetNoText pointers1.dat:2:1"}},
      {"no entry written", game({in0}), List(1), {0}, "unknown: no script"},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// The room ends at the first byte that another pass writes, and at the first original text that
// the game still points to after the run.
TEST_F(ScriptRoom, RoomEndsAtOtherWritesAndAtTextsTheGameStillPointsTo) {
  const Layout game = {{kStart, Cat({Text(10), Text(10), Text(10), Text(10), Repeat(16, 0xFF)})},
                       {kSlots, Words({P(kStart), P(kStart + 10), P(kStart + 20), P(kStart + 30)})}};
  const std::string whole = "area +40, filler 16 x FF, end +56 (filler)";
  const std::vector<std::uint64_t> written = {2, 2, 2, 2};
  const auto cut = [&](const char* name, std::vector<Write> writes, const std::string& room,
                       std::vector<std::string> diagnostics = {}) {
    return RoomCase{.name = name,
                    .game = game,
                    .pointers = List(4),
                    .entries = written,
                    .room = room,
                    .diagnostics = std::move(diagnostics),
                    .writes = std::move(writes)};
  };
  const std::uint64_t s = kStart;
  const std::vector<RoomCase> cases = {
      cut("nothing else written", {}, whole),
      cut("a pointer slot in the area", {{ThingKind::kPointerSlot, s + 20, s + 24}},
          "area +40, filler 16 x FF, end +20 (pointer slot)"),
      cut("an enemy field from the filler on", {{ThingKind::kEnemyField, s + 44, s + 64}},
          "area +40, filler 16 x FF, end +44 (enemy field)"),
      cut("a menu slot in the filler's last 4 bytes", {{ThingKind::kMenuSlot, s + 52, s + 56}},
          "area +40, filler 16 x FF, end +52 (menu slot)"),
      cut("a menu slot at the room's end", {{ThingKind::kMenuSlot, s + 56, s + 60}}, whole),
      cut("an enemy field that ends at the start", {{ThingKind::kEnemyField, s - 8, s}}, whole),
      cut("an enemy field across the start", {{ThingKind::kEnemyField, s - 8, s + 4}},
          "area +40, filler 16 x FF, end +0 (enemy field)", {"ScriptOverRoom qv_script_eng.txt:1:7"}),
      cut("the earlier of two writes",
          {{ThingKind::kPointerSlot, s + 30, s + 34}, {ThingKind::kEnemyField, s + 10, s + 12}},
          "area +40, filler 16 x FF, end +10 (enemy field)"),
      cut("a text", {{ThingKind::kEntryText, s + 20, s + 30}}, whole),
      {"an empty entry's text", game, List(4), {2, 0, 2, 2}, "area +40, filler 16 x FF, end +10 (empty entry 1)"},
      {"an empty entry's text at the start", game, List(4), {0, 2, 2, 2},
       "area +40, filler 16 x FF, end +0 (empty entry 0)",
       {"ScriptOverRoom qv_script_eng.txt:2:7", "OriginalTextOverwritten qv_script_eng.txt:1:1"}},
      {"a pointer-list line past the script", game, List(4), {2, 2, 2},
       "area +40, filler 16 x FF, end +30 (pointer-list line 4)"},
      {"an empty entry's text just after the filler",
       {{s, Cat({Text(10), Text(10), Text(10), Text(10), Repeat(16, 0xFF), Text(10)})},
        {kSlots, Words({P(s), P(s + 10), P(s + 20), P(s + 30), P(s + 56)})}},
       List(5), {2, 2, 2, 2, 0}, whole},
      {.name = "an empty entry's text before a pointer slot",
       .game = game,
       .pointers = List(4),
       .entries = {2, 2, 0, 2},
       .room = "area +40, filler 16 x FF, end +20 (empty entry 2)",
       .writes = {{ThingKind::kPointerSlot, s + 24, s + 28}}},
      {.name = "a pointer slot before an empty entry's text",
       .game = game,
       .pointers = List(4),
       .entries = {2, 2, 0, 2},
       .room = "area +40, filler 16 x FF, end +16 (pointer slot)",
       .writes = {{ThingKind::kPointerSlot, s + 16, s + 20}}},
      {"an empty entry's text that ends at the start",
       {{s - 10, Cat({Text(10), Text(10), Text(10), Repeat(16, 0xFF)})}, {kSlots, Words({P(s - 10), P(s), P(s + 10)})}},
       List(3), {0, 2, 2}, "area +20, filler 16 x FF, end +36 (filler)"},
      {"an empty entry's text across the start",
       {{s - 4, Cat({Text(10), Text(10), Text(10), Repeat(16, 0xFF)})},
        {kSlots, Words({P(s - 4), P(s + 6), P(s + 16)})}},
       List(3), {0, 2, 2}, "area +26, filler 16 x FF, end +0 (empty entry 0)",
       {"ScriptOverRoom qv_script_eng.txt:2:7", "OriginalTextOverwritten qv_script_eng.txt:1:1"}},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// A slot on an empty entry's line (or on a line past the script) that the list before it runs on
// into, or that a written entry lists too, is set by that entry, so the game no longer points to
// the original text there, and the room goes on past it.
TEST_F(ScriptRoom, RoomGoesOnPastTextsWhoseSlotsTheRunSets) {
  const Layout game = {{kStart, Cat({Text(10), Text(10), Text(10), Text(10), Repeat(16, 0xFF)})},
                       {kSlots, Words({P(kStart), P(kStart + 10), P(kStart + 20), P(kStart + 30)})}};
  const std::string whole = "area +40, filler 16 x FF, end +56 (filler)";
  const std::vector<RoomCase> cases = {
      {"into an empty entry's line", game, "640100\n640104 FFFFFFFF\n640108 FFFFFFFF\n64010C FFFFFFFF\n",
       {2, 0, 2, 2}, whole},
      {"into a line past the script", game, "640100 FFFFFFFF\n640104 FFFFFFFF\n640108\n64010C FFFFFFFF\n",
       {2, 2, 2}, whole},
      {"an empty entry's slot that another entry lists too", game,
       "640100 640104 FFFFFFFF\n640104 FFFFFFFF\n640108 FFFFFFFF\n64010C FFFFFFFF\n", {2, 0, 2, 2}, whole},
      {"a repeated line past the script", game,
       "640100 FFFFFFFF\n640104 FFFFFFFF\n640108 FFFFFFFF\n640108 FFFFFFFF\n", {2, 2, 2},
       "area +30, end +30 (area)", {"PointerLineRepeated pointers1.dat:4:1"}},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// Where the script ends in the room: past its end (an error at the character whose bytes cross
// it), inside the filler (a note), or inside the area (nothing).
TEST_F(ScriptRoom, ScriptPastTheRoomIsReportedAtTheCharacterThatCrossesItsEnd) {
  const Bytes slots = Words({P(kStart), P(kStart + 10)});
  const Layout filler = {{kStart, Cat({Text(10), Text(10), Repeat(16, 0xFF)})}, {kSlots, slots}};
  const Layout bare = {{kStart, Cat({Text(10), Text(10)})}, {kSlots, slots}};
  const std::string withFiller = "area +20, filler 16 x FF, end +36 (filler)";
  const std::string without = "area +20, end +20 (area)";
  const std::vector<RoomCase> cases = {
      {"to the area's end", filler, List(2), {10, 10}, withFiller},
      {"1 byte into the filler", filler, List(2), {10, 11}, withFiller, {"ScriptInFiller qv_script_eng.txt"}},
      {"to the filler's end", filler, List(2), {20, 16}, withFiller, {"ScriptInFiller qv_script_eng.txt"}},
      {"1 byte past, in an end code", filler, List(2), {20, 17}, withFiller, {"ScriptOverRoom qv_script_eng.txt:2:22"}},
      {"past, in the characters", filler, List(2), {20, 20}, withFiller, {"ScriptOverRoom qv_script_eng.txt:2:23"}},
      {"past from an entry's first byte", filler, List(2), {36, 2}, withFiller,
       {"ScriptOverRoom qv_script_eng.txt:2:7"}},
      {"past from an entry's last byte", filler, List(2), {37, 2}, withFiller,
       {"ScriptOverRoom qv_script_eng.txt:1:42"}},
      {"to the end of an area without filler", bare, List(2), {10, 10}, without},
      {"1 byte past an area without filler", bare, List(2), {10, 11}, without,
       {"ScriptOverRoom qv_script_eng.txt:2:16"}},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// An image that already holds this run's texts where its slots point was not restored: its
// original layout is gone, and the room is read only from a clean copy.
// The layout with its slots holding values instead.
Layout Moved(Layout layout, std::initializer_list<std::uint32_t> values) {
  layout[kSlots] = Words(values);
  return layout;
}

TEST_F(ScriptRoom, ImageAlreadyInsertedIsReadOnlyThroughTheCleanCopy) {
  const Bytes slots = Words({P(kStart), P(kStart + 10), P(kStart + 20)});
  const Layout original = {{kStart, Cat({Text(10), Text(10), Text(10)})}, {kSlots, slots}};
  const Layout inserted = {{kStart, Cat({EntryBytes(0, 10), EntryBytes(1, 10), EntryBytes(2, 10)})}, {kSlots, slots}};
  const Layout oneThere = {{kStart, Cat({EntryBytes(0, 10), Text(10), Text(10)})}, {kSlots, slots}};
  const Layout twoThere = {{kStart, Cat({EntryBytes(0, 10), EntryBytes(1, 10), Text(10)})}, {kSlots, slots}};
  const std::string room = "area +30, end +30 (area)";
  const auto withClean = [&](std::string name, Layout game, Layout clean, std::vector<std::string> diagnostics = {}) {
    return RoomCase{.name = std::move(name), .game = std::move(game), .pointers = List(3), .entries = {10, 10, 10},
                    .room = room, .diagnostics = std::move(diagnostics), .hasClean = true, .clean = std::move(clean)};
  };
  const std::vector<RoomCase> cases = {
      // Without a clean copy, an image that a run of this script wrote reads exactly as a game
      // whose original texts these are: nothing tells them apart.
      {"inserted, no clean copy", inserted, List(3), {10, 10, 10}, room},
      withClean("inserted, with a clean copy", inserted, original, {"ImageAlreadyInserted test.gba"}),
      withClean("restored from the clean copy", original, original),
      // The image counts as not restored once half the written entries' texts are there.
      // Untranslated texts that stay where the game has them are no sign of an earlier run.
      withClean("2 of 3 texts untranslated where the clean copy has them", twoThere, twoThere),
      // Slots that hold other addresses than the clean copy's: written by a run of another script.
      withClean("2 of 3 slots moved by an earlier run", Moved(original, {P(kStart), P(kStart + 4), P(kStart + 12)}),
                original, {"ImageNotRestored test.gba"}),
      withClean("1 of 3 slots moved", Moved(original, {P(kStart), P(kStart + 10), P(kStart + 12)}), original),
      {"1 of 3 texts already there, no clean copy", oneThere, List(3), {10, 10, 10}, room},
      {"2 of 3 texts already there, no clean copy", twoThere, List(3), {10, 10, 10}, room},
      // Entries that the clean copy already holds as this run writes them (untranslated, where
      // the game has them) tell nothing either way: the others decide.
      withClean("inserted; the clean copy holds entry 0's text where the run writes it", inserted, oneThere,
                {"ImageAlreadyInserted test.gba"}),
      withClean("restored; the clean copy holds entry 0's text where the run writes it", oneThere, oneThere),
      withClean("1 of the 2 entries that tell is there", twoThere, oneThere, {"ImageAlreadyInserted test.gba"}),
      withClean("every entry's text is the clean copy's: nothing tells", inserted, inserted),
      // The game of two entries whose first text the script keeps: quiet.
      {"untouched first text",
       {{kStart, Cat({Text(2), Text(4, 0x41), Repeat(20, 0xFF)})}, {kSlots, Words({P(kStart), P(kStart + 2)})}},
       List(2), {2, 2}, "area +6, filler 20 x FF, end +26 (filler)"},
  };
  for (const RoomCase& c : cases) Expect(c);
}

// The pointer list's order against the game's texts: ten texts packed in the order of their
// slots; a line that breaks that order is named at its line, once per break; an order the game
// does not have to begin with, or a text between two lines' that the game keeps, is let be.
TEST_F(ScriptRoom, PointerLinesOutOfTheTextsOrderAreNamedAtTheirLine) {
  struct OrderCase {
    const char* what;
    std::vector<int> order;  // the text each line's slot points to
    std::size_t entries;
    std::vector<std::string> said;
  };
  const std::vector<OrderCase> cases = {
      {"in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, {}},
      {"two lines swapped", {0, 1, 2, 3, 5, 4, 6, 7, 8, 9}, 10, {"PointerLineOutOfOrder pointers1.dat:5:1"}},
      {"the last two swapped", {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}, 10, {"PointerLineOutOfOrder pointers1.dat:9:1"}},
      {"a line moved down", {0, 1, 3, 4, 5, 6, 2, 7, 8, 9}, 10, {"PointerLineOutOfOrder pointers1.dat:7:1"}},
      {"a line moved up", {0, 1, 7, 2, 3, 4, 5, 6, 8, 9}, 10, {"PointerLineOutOfOrder pointers1.dat:3:1"}},
      {"a line deleted", {0, 1, 2, 3, 5, 6, 7, 8, 9}, 10, {"PointerLineOutOfOrder pointers1.dat:5:1"}},
      {"a text the game keeps between", {0, 1, 2, 3, 5, 6, 7, 8, 9}, 9, {}},
      {"another order to begin with", {5, 2, 7, 0, 4, 1, 9, 6, 3, 8}, 10, {}},
      {"too few lines to tell", {0, 2, 1, 3}, 4, {}},
  };
  Bytes texts;
  Bytes slots;
  for (std::size_t k = 0; k < 10; ++k) {
    slots = Cat({slots, Words({P(kStart + texts.size())})});
    texts = Cat({texts, Text(4, static_cast<std::uint8_t>(0x61 + k))});
  }
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    RoomCase room;
    room.game = {{kStart, Cat({texts, Repeat(20, 0xFF)})}, {kSlots, slots}};
    for (const int text : c.order) room.pointers += Hex(kSlots + 4 * static_cast<std::uint64_t>(text)) + " FFFFFFFF\n";
    room.entries.assign(c.entries, 4);
    RoomTally tally;
    std::vector<std::string> diagnostics;
    Run(room, tally, diagnostics);
    std::vector<std::string> said;
    for (const std::string& d : diagnostics) {
      if (d.rfind("PointerLineOutOfOrder", 0) == 0) said.push_back(d);
    }
    EXPECT_EQ(said, c.said);
  }
}

// The rule for an image that a run already wrote, on random projects: of the written entries
// that clean.gba does not already hold as this run writes them, at least half are in test.gba
// so; else at least half of the written entries have a slot that differs from clean.gba's;
// without clean.gba neither is ever said. Before both: clean.gba holds at least half of the
// written entries, the last among them, as this run writes them, and test.gba does not hold at
// least half of those (clean.gba is no clean copy; some rounds' clean.gba is this run's image). Each project's original texts are packed, some of them
// the very text the script writes for the entry, and test.gba is the game with this run's text
// and slot laid in for some entries and another address in some slots.
TEST_F(ScriptRoom, RandomImagesAreCalledInsertedOnlyByTheEntriesThatARunChanges) {
  std::mt19937 random(30);
  std::map<std::string, int> said;  // the rounds that say each, so that every rule is tried
  for (int round = 0; round < 120; ++round) {
    const std::size_t n = 2 + random() % 5;
    std::vector<std::uint64_t> lengths(n);
    std::vector<Bytes> texts(n);
    Bytes area;  // from the script's start
    std::vector<std::uint32_t> cleanSlots(n);
    for (std::size_t k = 0; k < n; ++k) {
      lengths[k] = 4 + random() % 8;
      texts[k] = EntryBytes(k, lengths[k]);
      const Bytes original = random() % 3 == 0 ? texts[k] : Text(4 + random() % 8, static_cast<std::uint8_t>(0x61 + k));
      cleanSlots[k] = P(kStart + area.size());
      area.insert(area.end(), original.begin(), original.end());
    }
    area.resize(area.size() + 64, 0x77);
    Bytes testArea = area;
    std::vector<std::uint32_t> testSlots = cleanSlots;
    std::uint64_t at = 0;
    std::vector<std::uint64_t> starts(n);
    for (std::size_t k = 0; k < n; ++k) {
      starts[k] = at;
      const unsigned roll = random() % 4;
      if (roll < 2) {  // this run's text and slot
        std::copy(texts[k].begin(), texts[k].end(), testArea.begin() + static_cast<std::ptrdiff_t>(at));
        testSlots[k] = P(kStart + at);
      } else if (roll == 2) {  // another address
        testSlots[k] = P(kStart + 1);
      }
      at += lengths[k];
    }
    if (random() % 5 == 0) {  // clean.gba is an image that this run wrote
      area.clear();
      for (std::size_t k = 0; k < n; ++k) {
        cleanSlots[k] = P(kStart + area.size());
        area.insert(area.end(), texts[k].begin(), texts[k].end());
      }
      area.resize(area.size() + 64, 0x77);
    }
    const bool hasClean = random() % 4 != 0;
    // What the README's rule says of it.
    const auto holds = [&](const Bytes& bytes, const std::vector<std::uint32_t>& slots, std::size_t k) {
      return slots[k] == P(kStart + starts[k]) &&
             std::equal(texts[k].begin(), texts[k].end(), bytes.begin() + static_cast<std::ptrdiff_t>(starts[k]));
    };
    std::uint64_t telling = 0;
    std::uint64_t held = 0;
    std::uint64_t moved = 0;
    std::uint64_t inClean = 0;  // entries that clean.gba holds as this run writes them
    std::uint64_t onlyInClean = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!holds(area, cleanSlots, k)) {
        ++telling;
        if (holds(testArea, testSlots, k)) ++held;
      } else {
        ++inClean;
        if (!holds(testArea, testSlots, k)) ++onlyInClean;
      }
      if (testSlots[k] != cleanSlots[k]) ++moved;
    }
    std::vector<std::string> expected;
    if (hasClean && 2 * inClean >= n && holds(area, cleanSlots, n - 1) && 2 * onlyInClean >= inClean) {
      expected.push_back("CleanImageAlreadyInserted clean.gba");
    } else if (hasClean && telling > 0 && 2 * held >= telling) {
      expected.push_back("ImageAlreadyInserted test.gba");
    } else if (hasClean && 2 * moved >= n) {
      expected.push_back("ImageNotRestored test.gba");
    }

    const auto words = [](const std::vector<std::uint32_t>& values) {
      Bytes bytes;
      for (const std::uint32_t value : values) bytes = Cat({bytes, Words({value})});
      return bytes;
    };
    RoomCase c;
    c.name = "round " + std::to_string(round);
    c.game = {{kStart, testArea}, {kSlots, words(testSlots)}};
    c.pointers = List(static_cast<int>(n));
    c.entries = lengths;
    c.hasClean = hasClean;
    c.clean = {{kStart, area}, {kSlots, words(cleanSlots)}};
    SCOPED_TRACE(c.name);
    RoomTally room;
    std::vector<std::string> diagnostics;
    Run(c, room, diagnostics);
    std::vector<std::string> found;
    for (const std::string& d : diagnostics) {
      if (d.rfind("ImageAlreadyInserted", 0) == 0 || d.rfind("ImageNotRestored", 0) == 0 ||
          d.rfind("CleanImageAlreadyInserted", 0) == 0) {
        found.push_back(d);
      }
    }
    EXPECT_EQ(found, expected) << "telling " << telling << ", held " << held << ", moved " << moved;
    for (const std::string& d : expected) ++said[d];
  }
  EXPECT_GT(said["CleanImageAlreadyInserted clean.gba"], 0);
  EXPECT_GT(said["ImageAlreadyInserted test.gba"], 0);
  EXPECT_GT(said["ImageNotRestored test.gba"], 0);
}

}  // namespace
