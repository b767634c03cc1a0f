#pragma once
// The script's room in the game, for a check: where the original script lies in the clean image,
// and how much of it (with the filler after it) the new script may take.
//
// The original texts are those the listed slots point to before a run writes
// (original_texts.h). Texts side by side, with at most 3 bytes of one value before a 4-aligned
// text, or with unreferenced texts between them, are one run. The run that holds the script's
// start (or starts at most 3 bytes after it) is the original script area; the room is from the
// script's start to its end, with the filler run after it (at least 16 bytes of one value). It
// ends earlier at the first byte that the run writes for something other than a text, and at
// the first original text that the game still points to after the run (an empty entry's, or
// one of a pointer-list line past the script's last entry).

#include <cstdint>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/run_tally.h"
#include "encoding/table.h"
#include "insertion/entry_span.h"
#include "insertion/original_texts.h"
#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"
#include "insertion/write_owners.h"

struct ScriptRoomInput {
  const PointerList* pointers = nullptr;
  RomImage* original = nullptr;  // the image the original layout is read from (clean.gba or test.gba)
  RomImage* image = nullptr;     // test.gba as opened, or none; the same as original without clean.gba
  const ScriptRecord* script = nullptr;  // every entry, in order, empty ones too, as the script pass wrote it
  const WriteOwners* owners = nullptr;   // who writes what in this run
  const Table* table = nullptr;          // to show an original text's start as the dump decodes it
  std::uint64_t scriptStart = 0;
  std::uint64_t scriptEnd = 0;
  // Free areas: with none named, a script over the room is told of filler it could name as
  // areas; with areas named, a script over the room is theirs to place (their own errors say
  // why they cannot).
  bool areasNamed = false;
  // The room alone, for placing texts before a run writes: what only reports (an earlier run,
  // the script in the room, the slots, the originals that move) is left out.
  bool roomOnly = false;
  // When given, receives the original texts that the room was read from (none when it was not).
  OriginalTexts* texts = nullptr;
};

// The original script area among texts (in increasing order, as FindOriginalTexts finds them):
// the run of joined texts that holds start, or begins at most 3 bytes after it, [areaStart,
// areaEnd). False when there is none.
bool FindOriginalScriptArea(RomImage& rom, const std::vector<OriginalText>& texts, std::uint64_t start,
                            std::uint64_t& areaStart, std::uint64_t& areaEnd);

// Finds the room and reports what is wrong there; returns what it found, for the summary.
RoomTally CheckScriptRoom(const ScriptRoomInput& input, Reporter& report);
