#pragma once
// The menu block pass. The menu file declares its own tables: a line that contains "BLOCKSTART"
// gives, after its first word, a table's base offset, slot width and slot count in hex; the next
// count lines, whatever they hold, fill slots 0, 1, ... at base + width * i. Lines outside blocks
// are ignored.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diagnostics/reporter.h"
#include "encoding/file_calls.h"
#include "encoding/table.h"
#include "insertion/image_writes.h"
#include "insertion/project_file.h"

constexpr std::size_t kMenuPrefix = 5;

struct BlockHeader {
  std::uint32_t base = 0;
  std::uint32_t width = 0;
  std::uint32_t count = 0;
};

// Reads a header line as "%*s %X %X %X" does; false unless all three numbers are there.
bool ReadBlockHeader(std::string_view line, BlockHeader& header);

// What the pass wrote: the blocks whose header was read, and the slots written.
struct MenuTally {
  std::uint64_t blocks = 0;
  std::uint64_t slots = 0;
};

// Reads the menu file through files. The characters and names that fail are noted in spacePair;
// readFailed is set when a read failed partway (said so). project: the project's settings, when
// it has a project file; with a menu_width, every text is checked against it.
MenuTally InsertMenuStuff2(const Table& table, SpacePairText& spacePair, ImageWrites& writes, Reporter& report,
                           const FileCalls& files, bool& readFailed, const ProjectSettings* project = nullptr);
