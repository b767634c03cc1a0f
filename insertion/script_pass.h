#pragma once
// The script pass: every entry of the script is converted and written into the image, one
// directly after the other from the start of the script area, and its pointer slots are patched.

#include <cstddef>
#include <cstdint>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"
#include "insertion/image_writes.h"
#include "insertion/pointer_patching.h"
#include "insertion/entry_span.h"

constexpr std::size_t kScriptPrefix = 6;

// What the script pass did, for the check's summary.
struct ScriptTally {
  std::uint64_t entriesWritten = 0;
  std::uint64_t entriesEmpty = 0;
  std::uint64_t scriptStart = kScriptStart;
  std::uint64_t scriptEnd = kScriptStart;
  std::uint64_t slots = 0;
};

// record: when given (a check), every entry is recorded in it, empty ones too.
ScriptTally InsertScript(TextFile& script, const Table& table, ImageWrites& writes, const PointerList& pointers,
                         Reporter& report, ScriptRecord* record = nullptr);
