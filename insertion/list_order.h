#pragma once
// The pointer list's order against the game's texts, for a check. In most games the texts were
// laid out in the order of the list: line k's slots point to the text right after line k-1's.
// Where the clean image shows that order, a line that breaks it is reported at that line, once
// per break: two lines swapped, a line moved among others, or a line deleted (its text is then
// pointed to by no line, and every line from there on lists the next entry's slots). Quiet where
// the order is not the texts' to begin with. A line that lists the very slots of the line before
// it is a copy of that line, whatever the order.

#include <cstdint>

#include "diagnostics/reporter.h"
#include "insertion/entry_span.h"
#include "insertion/original_texts.h"
#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"

struct ListOrderInput {
  const PointerList* pointers = nullptr;
  const OriginalTexts* found = nullptr;  // the list's slots and texts as the clean image holds them
  RomImage* original = nullptr;          // the clean image (clean.gba, or test.gba without it)
  std::uint64_t areaStart = 0;           // the original script area, [areaStart, areaEnd)
  std::uint64_t areaEnd = 0;
  std::uint64_t entries = 0;  // how many entries the script has
  const ScriptRecord* script = nullptr;  // the script's entries, which are empty
};

void CheckListOrder(const ListOrderInput& input, Reporter& report);
