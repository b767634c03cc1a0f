#pragma once
// The script's room in the game, for a check: where the original script lies in the clean image,
// and how much of it (with the filler after it) the new script may take.
//
// Before a run writes, every slot of the pointer list still holds the game's pointer to its
// entry's original text (offset + 0x08000000). A text runs from such a target to its first end
// code (FF 00, included), at most 64 KiB; texts side by side, with at most 3 bytes of one value
// before a 4-aligned text, or with unreferenced texts between them, are one run. The run that
// holds the script's start (or starts at most 3 bytes after it) is the original script area; the
// room is from the script's start to its end, with the filler run after it (at least 16 bytes of
// one value). It ends earlier at the first byte that the run writes for something other than a
// text, and at the first original text that the game still points to after the run (an empty
// entry's, or one of a pointer-list line past the script's last entry).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "insertion/pointer_patching.h"
#include "insertion/entry_span.h"
#include "insertion/rom_image.h"
#include "insertion/write_owners.h"

// One slot of the pointer list and what it holds. Its line is known from where it stands in
// ListedSlots; its place in the list's text is found again only for a message (SlotPlace).
inline constexpr std::uint32_t kNoTarget = UINT32_MAX;
struct ListedSlot {
  std::uint32_t offset = 0;
  std::uint32_t value = 0;           // its 4 bytes in the image, lowest first (0: they lie past its end)
  std::uint32_t target = kNoTarget;  // which of the targets it holds (LinkTargets)
};

// The slots of the list, each read once, in the order of the list: line k's own slots (those
// whose numbers stand on it) are [firstOfLine[k], firstOfLine[k + 1]). A list without its
// FFFFFFFF runs on into the next lines, so entry k's slots are [firstOfLine[k], listEnd[k]):
// they are never copied, however many lists run on through the same lines.
struct ListedSlots {
  std::vector<ListedSlot> slots;
  std::vector<std::size_t> firstOfLine;
  std::vector<std::size_t> listEnd;
};

// Reads the slots of every line of the list, as a run reads each entry's list.
ListedSlots ReadListedSlots(const PointerList& list);

struct ScriptRoomInput {
  const PointerList* pointers = nullptr;
  ListedSlots* listed = nullptr;  // its slots (ReadListedSlots): the room notes what each holds
  RomImage* original = nullptr;  // the image the original layout is read from (clean.gba or test.gba)
  bool originalIsClean = false;  // original is clean.gba
  RomImage* image = nullptr;     // test.gba as opened, or none
  const std::vector<EntrySpan>* entries = nullptr;  // every entry, in order, empty ones too
  const WriteOwners* owners = nullptr;              // who writes what in this run
  const Table* table = nullptr;                     // to find the character where the script crosses the room's end
  std::uint64_t scriptStart = 0;
  std::uint64_t scriptEnd = 0;
};

// Finds the room, reports what is wrong there, and notes it for the summary (report.tally.room).
void CheckScriptRoom(const ScriptRoomInput& input, Reporter& report);
