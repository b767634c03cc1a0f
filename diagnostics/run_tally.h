#pragma once
// What the run did, for the check's summary: a value of its own, which the run gathers from what
// its passes return and hands to the summary beside the reporter.

#include <cstdint>
#include <vector>

// What a check found of the script's room in the game (insertion/script_room.h).
enum class RoomUnknown : std::uint8_t { kNone, kNoImage, kNoScript, kNoPointers, kNoArea, kTooFew, kOtherGame };
enum class RoomEnd : std::uint8_t { kArea, kFiller, kPointerSlot, kEnemyField, kMenuSlot, kEmptyEntry, kExtraLine };
struct RoomTally {
  bool looked = false;  // a check that looked for it
  RoomUnknown unknown = RoomUnknown::kNone;
  std::uint64_t found = 0;   // kTooFew: entries with a text in the area,
  std::uint64_t needed = 0;  // and the entries written
  std::uint64_t start = 0;
  std::uint64_t areaEnd = 0;
  std::uint64_t filler = 0;  // bytes of filler after the area, counted in the room
  std::uint8_t fillerByte = 0;
  std::uint64_t end = 0;
  RoomEnd endsAt = RoomEnd::kArea;
  std::uint64_t endsAtIndex = 0;  // kEmptyEntry: the entry; kExtraLine: the pointer-list line (from 1)
};

// The project's text box, and how many lines the run wrapped to it.
struct BoxTally {
  bool shown = false;
  std::uint64_t width = 0;
  std::uint64_t lines = 0;
  bool wrap = false;
  std::uint64_t wrapped = 0;
};

// A free area of the project, [start, end) on its line, and the texts placed there: their bytes,
// how many, and the first and last of them (entry indexes).
struct AreaTally {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t line = 0;
  std::uint64_t used = 0;
  std::uint64_t entries = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// What the run did, for the check's summary.
struct RunTally {
  std::uint64_t entriesWritten = 0;
  std::uint64_t entriesEmpty = 0;
  std::uint64_t scriptStart = 0;
  std::uint64_t scriptEnd = 0;
  std::uint64_t slots = 0;
  std::uint64_t enemyNames = 0;
  std::uint64_t menuBlocks = 0;
  std::uint64_t menuSlots = 0;
  std::uint64_t imageBefore = 0;
  std::uint64_t imageAfter = 0;
  bool imageOpened = false;
  RoomTally room;
  BoxTally box;
  std::vector<AreaTally> areas;  // the project's free areas, when the script was placed with them
};
