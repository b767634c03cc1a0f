#pragma once
// Pointer patching: after a script entry is written at its new offset, every pointer slot that
// the pointer list names for it is set to the entry's address.
// The list's slots are read once (pointer_list.h); patching sets them entry by entry.

#include <cstddef>
#include <cstdint>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "insertion/image_writes.h"
#include "insertion/pointer_list.h"

// What patching one entry's list did: where in the list's text the list ended (after its
// FFFFFFFF, or where no number could be read), and how many slots it set.
struct PatchedList {
  std::size_t end = 0;
  std::uint64_t slots = 0;
};

// Sets every slot of entry entryIndex to entryStart + 0x08000000 (4 bytes, little-endian) and
// logs them; entry is the script entry they belong to.
PatchedList UpdatePointers(std::uint64_t entryIndex, std::uint64_t entryStart, ImageWrites& writes,
                           const PointerList& list, const Subject& entry, Reporter& report);

// After the script: the lines of the list that begin no entry's list (from line `entries` on)
// and that no list ran on into (consumed: the farthest any list reached), but hold a number.
void CheckListLength(const PointerList& list, std::uint64_t entries, std::size_t consumed, Reporter& report);
