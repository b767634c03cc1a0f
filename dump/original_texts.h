#pragma once
// The game's original texts, as the slots of the pointer list point to them in the clean image:
// what the dump writes out. A slot's 4 bytes (lowest first) are a target when they address a
// byte of the image (0x08000000 + an offset inside it); a text runs from a target to its first
// end code (FF 00, included), at most 64 KiB. A target inside an earlier target's text, or with
// no end code within 64 KiB, starts no text. The original script area is the run of joined
// texts (side by side, with up to 3 bytes of one value before a 4-aligned text, or with
// unreferenced texts between them) that holds the script's start or begins at most 3 bytes
// after it: these are the rules of the check's script room, which reads the same texts.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_room.h"

enum class SlotTextKind : std::uint8_t {
  kPastImage,  // the slot's 4 bytes are not all inside the image
  kNowhere,    // they address no byte of the image
  kText,       // the target starts a text
  kInside,     // the target lies inside an earlier target's text
  kNoEnd,      // no end code follows the target within 64 KiB
};

struct SlotText {
  SlotTextKind kind = SlotTextKind::kPastImage;
  std::uint32_t value = 0;   // the slot's 4 bytes, lowest first
  std::uint64_t target = 0;  // the offset they address
  std::size_t text = 0;      // kText: its text; kInside: the text it lies in
};

struct OriginalText {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // after its end code
};

struct OriginalScript {
  ListedSlots listed;               // the list's slots, line by line
  std::vector<SlotText> slots;      // what each of listed.slots points to
  std::vector<OriginalText> texts;  // in increasing order
  bool hasArea = false;             // the original script area, [areaStart, areaEnd)
  std::uint64_t areaStart = 0;
  std::uint64_t areaEnd = 0;
};

// Reads the slots of list in image, and the texts and the area they point to; false when the
// image cannot be read.
bool ReadOriginalScript(RomImage& image, const PointerList& list, std::uint64_t scriptStart, OriginalScript& script);

// The slots of entry k, [first, end): those of its line, and of the lines its list runs on into
// (at most 4096).
void EntrySlots(const OriginalScript& script, std::size_t k, std::size_t& first, std::size_t& end);
