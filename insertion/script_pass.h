#pragma once
// The script pass: every entry of the script is converted and written into the image, one
// directly after the other from the start of the script area, and its pointer slots are patched.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/image_writes.h"
#include "insertion/pointer_patching.h"
#include "insertion/entry_span.h"

constexpr std::uint64_t kScriptStart = 0x64B4EC;
constexpr std::size_t kScriptPrefix = 6;

// spans: when given (a check), every entry's place and span is added to it, empty ones too.
void InsertScript(TextFile& script, const Table& table, ImageWrites& writes, const PointerList& pointers,
                  Reporter& report, std::vector<EntrySpan>* spans = nullptr);
