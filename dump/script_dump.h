#pragma once
// The dump's text: the game's original script in the script's own format, so that inserting it
// unchanged writes every text back where the game has it (when the game's texts lie packed from
// the script's start in the order of the pointer list).
//
// After a few lines of heading, each line k of the pointer list gets two lines: a comment that
// names the entry, its slots and where its text is, and the entry line, its label (k in hex: its
// last three digits, as the prefix holds three), the marker and the decoded text, up to and
// including its end code:
//
//       entry 000, slots 1000 1010: the text at 0x64B4EC, 27 bytes
//   000-E:Welcome, [HERO]![WAIT][END]
//
// The entry line is left empty (the entry keeps its number, and the game keeps the text its
// slots point to) when the slots point to no text, to different texts, to a text outside the
// original script area (which the script pass would move into it; the comment shows the text,
// on a line of its own) or to a text too long for a line of the script. No comment line holds
// the entry marker.

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/table.h"
#include "insertion/original_texts.h"
#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"

// The game's original script: the pointer list, what its slots point to in the clean image, and
// the original script area among those texts (insertion/script_room.h), when there is one.
struct OriginalScript {
  const PointerList* list = nullptr;
  const OriginalTexts* texts = nullptr;
  bool hasArea = false;
  std::uint64_t areaStart = 0;
  std::uint64_t areaEnd = 0;
};

// What the heading names: the image the texts are read from and the table they are decoded with.
struct DumpSources {
  std::string_view image;
  std::string_view table;
};

struct DumpResult {
  std::uint64_t entries = 0;
  std::uint64_t withText = 0;
  // A text whose decoding does not convert back to its bytes (a fault): its entry's label.
  bool failed = false;
  std::string failedLabel;
};

// Writes the dump of script, read in image, into out.
DumpResult WriteScriptDump(RomImage& image, const OriginalScript& script, const Table& table,
                           const DumpSources& sources, std::string& out);
