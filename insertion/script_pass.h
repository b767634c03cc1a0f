#pragma once
// The script pass: every entry of the script is converted and written into the image, one
// directly after the other from the start of the script area, and its pointer slots are patched.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"
#include "insertion/image_writes.h"
#include "insertion/pointer_patching.h"
#include "insertion/entry_span.h"
#include "insertion/text_placement.h"
#include "insertion/project_file.h"

// What the script pass did, for the check's summary.
struct ScriptTally {
  std::uint64_t entriesWritten = 0;
  std::uint64_t entriesEmpty = 0;
  std::uint64_t scriptStart = kScriptStart;
  std::uint64_t scriptEnd = kScriptStart;
  std::uint64_t slots = 0;
  std::uint64_t wrapped = 0;
};

// Where the texts go when the project names free areas (text_placement.h): each text, as it is
// converted, is placed into spaces (the room, then the areas), into placement; it is written
// there when write, else packed as without areas (a check of a project that has errors, which
// only counts what fits). The first text that fits nowhere is recorded in unplaced.
struct UnplacedText {
  bool found = false;
  Subject entry;     // its line and label are views of line
  std::string line;  // its line as read
  std::uint64_t length = 0;
};
struct TextPlaces {
  std::span<const TextSpace> spaces;
  Placement* placement = nullptr;
  bool write = true;
  UnplacedText* unplaced = nullptr;
};

// record: when given (a check), every entry is recorded in it, empty ones too. spacePair: the
// characters and names that fail are noted in it. A read of the script that fails partway is
// said so (script.failed tells the caller). project: the project's settings, when it has a
// project file; with a box, every text is checked against it, and wrapped to it when the project
// asks for that (wrapped: the lines it wrapped). places: when given, where the texts go and what
// is noted of them.
ScriptTally InsertScript(TextFile& script, const Table& table, SpacePairText& spacePair, ImageWrites& writes,
                         const PointerList& pointers, Reporter& report, ScriptRecord* record = nullptr,
                         const ProjectSettings* project = nullptr, const TextPlaces* places = nullptr);
