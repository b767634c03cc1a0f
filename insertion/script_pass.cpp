#include "insertion/script_pass.h"

#include "encoding/encoder.h"
#include "insertion/entry_walker.h"

void InsertScript(TextFile& script, RomImage& rom, const PointerList& pointers) {
  // Entries are packed with nothing between them: no terminator, padding or alignment is added,
  // an entry's end code comes from its own text.
  std::uint64_t next = kScriptStart;
  ForEachEntry(script, kScriptPrefix, [&](std::uint64_t index, const Line&, WorkBuffer& work) {
    int count = 0;
    ConvComplexString(work, count);
    const std::uint64_t start = next;
    WriteAt(rom, start, AsBytes(work, static_cast<std::uint64_t>(count)));
    next += static_cast<std::uint64_t>(count);
    UpdatePointers(index, start, rom, pointers);
  });
}
