#pragma once
// How the menu file's slot lines look, so that a check can tell where a block's count and its
// lines disagree. A slot line's shape is its prefix's characters as classes (a letter, a digit,
// any other character as itself) and the place of its delimiter, its first character that is
// neither a letter nor a digit: "M00: " is letter, digit, digit, ':', ' ', with ':' at 4. A
// block's shape is the one most of its slot lines have. Lines shorter than the prefix leave
// their slot as it is, and have no shape.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"

struct MenuLine {
  std::uint64_t line = 0;    // its physical line
  std::uint64_t column = 1;  // the column of its first byte read
  std::string text;          // as read, without its line end
};

struct MenuBlock {
  std::uint64_t headerLine = 0;
  std::uint32_t count = 0;
  std::vector<MenuLine> slots;
  MenuLine header;  // its header line, as read
  std::uint32_t base = 0;
  std::uint32_t width = 0;
};

struct MenuLines {
  std::size_t prefix = 0;
  std::vector<MenuBlock> blocks;
  // Lines outside every block, each with the number of blocks before it.
  std::vector<MenuLine> outside;
  std::vector<std::size_t> blocksBefore;
};

// After the file: reports slot lines that lack their block's shape, or whose delimiter stands
// elsewhere, and lines outside the blocks that look like slot lines with a label no slot has.
void CheckMenuShapes(const MenuLines& lines, Reporter& report);
