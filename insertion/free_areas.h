#pragma once
// The free areas that a project names (free START END in qv_project.txt): places in the image,
// outside the script's room, where the texts that do not fit the room continue. Before anything
// is written each area is checked against the clean image and against what the run writes; a
// check of a script over its room with no area named looks for filler that could be one.

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "diagnostics/run_tally.h"
#include "diagnostics/subject.h"
#include "insertion/original_texts.h"
#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"
#include "insertion/text_placement.h"
#include "insertion/write_owners.h"

// An area may reach up to the largest cartridge's end; past the image's end it grows the image.
struct FreeArea {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
  std::uint64_t line = 0;    // its line in the project file, and the column of its START
  std::uint64_t column = 1;
  std::string text;          // the line, for messages
};

// The place of an area's line in the project file, at its START.
Place AreaPlace(const FreeArea& area);

// What the areas are checked against: the room as the check reads it, the image it is read from
// (clean.gba, else test.gba), the pointer list, what the run writes, and which entries are
// empty (their lengths: kSkipped).
struct AreaCheckInput {
  const std::vector<FreeArea>* areas = nullptr;
  const RoomTally* room = nullptr;
  RomImage* original = nullptr;
  bool originalIsClean = false;
  const PointerList* pointers = nullptr;
  const WriteOwners* owners = nullptr;
  const std::vector<std::uint64_t>* lengths = nullptr;
  // The original texts as the room was read from them, when it was: not looked for again.
  const OriginalTexts* texts = nullptr;
};

// Reports every area that overlaps the header, the room, an earlier area, a byte that the run
// writes for something other than a text, or an original text that the game still points to
// after the run, and every area that holds anything but one filler value (FF or 00) in the
// original image; returns the number of areas with an error.
std::uint64_t CheckFreeAreas(const AreaCheckInput& input, Reporter& report);

// The spaces texts are placed in: the room, then the areas in the project's order.
std::vector<TextSpace> TextSpaces(const RoomTally& room, const std::vector<FreeArea>& areas);

// Filler that could hold the texts over the room: runs of at least 4 KiB of FF or 00 in the
// original image outside the room and the header, into which no listed slot points and where
// the run writes nothing but texts, the largest first (at most `most`).
std::vector<FillerRun> FindFillerRuns(const AreaCheckInput& input, std::size_t most);
