#pragma once
// The script pass: every entry of the script is converted and written into the image, one
// directly after the other from the start of the script area, and its pointer slots are patched.

#include <cstddef>
#include <cstdint>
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

// Where the texts go when the project names free areas (text_placement.h): starts, when given,
// holds each entry's start, by index, in place of packing; lengths, when given, receives each
// entry's length (kSkipped for an empty one).
struct TextPlaces {
  const std::vector<std::uint64_t>* starts = nullptr;
  std::vector<std::uint64_t>* lengths = nullptr;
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
