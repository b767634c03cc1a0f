#include "insertion/menu_shapes.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"

namespace {

// The shape of a line's prefix, or "" for a line too short to have one.
std::string ShapeOf(std::string_view text, std::size_t prefix) {
  if (text.size() <= prefix) return {};
  std::string shape;
  for (std::size_t i = 0; i < prefix; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    shape += IsLetter(c) ? 'a' : (c >= '0' && c <= '9') ? '9' : static_cast<char>(c);
  }
  return shape;
}

// Where a line's delimiter stands (from 0), or npos when its prefix has none.
std::size_t DelimiterOf(std::string_view shape) { return shape.find_first_not_of("a9"); }

// The label before a line's delimiter ("M00" of "M00: Items").
std::string_view LabelOf(std::string_view text, std::size_t delimiter) { return text.substr(0, delimiter); }

// The shape most of the lines have; "" when no shape is held by more than half.
std::string MostCommon(const std::vector<std::string>& shapes) {
  std::map<std::string, std::size_t> counts;
  std::size_t shaped = 0;
  for (const std::string& shape : shapes) {
    if (shape.empty()) continue;
    ++counts[shape];
    ++shaped;
  }
  for (const auto& [shape, count] : counts) {
    if (2 * count > shaped) return shape;
  }
  return {};
}

Place PlaceOf(const MenuLine& line) {
  return {SourceFile::kMenus, line.line, line.column, line.text, line.column};
}

}  // namespace

void CheckMenuShapes(const MenuLines& lines, Reporter& report) {
  std::vector<std::string> all;
  std::set<std::string, std::less<>> labels;
  for (const MenuBlock& block : lines.blocks) {
    std::vector<std::string> shapes;
    for (const MenuLine& slot : block.slots) shapes.push_back(ShapeOf(slot.text, lines.prefix));
    all.insert(all.end(), shapes.begin(), shapes.end());
    const std::string shape = MostCommon(shapes);
    if (shape.empty() || block.slots.size() < 2) continue;
    const std::size_t delimiter = DelimiterOf(shape);
    // The lines that look like the block's own, from its first on: what the lines suggest.
    std::size_t suggested = 0;
    while (suggested < shapes.size() && (shapes[suggested] == shape || shapes[suggested].empty())) ++suggested;
    for (std::size_t i = 0; i < block.slots.size(); ++i) {
      const MenuLine& slot = block.slots[i];
      // A header read as a slot is reported as such.
      if (slot.text.find("BLOCKSTART") != std::string::npos) continue;
      if (shapes[i].empty() || shapes[i] == shape) {
        if (!shapes[i].empty() && delimiter != std::string::npos) labels.emplace(LabelOf(slot.text, delimiter));
        continue;
      }
      // Where the line's own delimiter stands, in the whole line: a label one character short
      // puts it inside the prefix, and the prefix takes text.
      const std::size_t own = slot.text.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
      const bool sameStart = own != std::string::npos && delimiter != std::string::npos && own != delimiter &&
                             own < lines.prefix && slot.text[own] == shape[delimiter];
      if (sameStart) {
        MenuDelimiterMoved(report, PlaceOf(slot), i, block.headerLine, own + 1, delimiter + 1,
                           std::string_view(slot.text).substr(0, lines.prefix));
      } else {
        MenuSlotOutOfShape(report, PlaceOf(slot), i, block.headerLine, block.count, suggested,
                           std::string_view(block.slots.front().text).substr(0, lines.prefix));
      }
    }
  }
  // A line outside the blocks that looks like the file's slot lines, with a label that no slot
  // has: a block's count too low, or its header lost.
  const std::string shape = MostCommon(all);
  const std::size_t delimiter = DelimiterOf(shape);
  if (shape.empty() || delimiter == std::string::npos) return;
  for (std::size_t i = 0; i < lines.outside.size(); ++i) {
    const MenuLine& line = lines.outside[i];
    if (ShapeOf(line.text, lines.prefix) != shape) continue;
    if (labels.count(LabelOf(line.text, delimiter)) > 0) continue;
    const std::size_t before = lines.blocksBefore[i];
    const MenuBlock* block = before > 0 ? &lines.blocks[before - 1] : nullptr;
    // A block that read the next block's header as a slot has left that block's lines outside:
    // the header read as a slot is reported, and these lines with it.
    if (block != nullptr && std::any_of(block->slots.begin(), block->slots.end(), [](const MenuLine& slot) {
          return slot.text.find("BLOCKSTART") != std::string::npos;
        })) {
      continue;
    }
    // The block right above, when only lines of the same shape stand between them.
    bool follows = block != nullptr;
    for (std::size_t k = i; follows && k-- > 0 && lines.blocksBefore[k] == before;) {
      follows = ShapeOf(lines.outside[k].text, lines.prefix) == shape;
    }
    std::size_t run = 1;
    for (std::size_t k = i; k-- > 0 && lines.blocksBefore[k] == before && ShapeOf(lines.outside[k].text, lines.prefix) == shape;) ++run;
    MenuLineOutsideBlocks(report, PlaceOf(line), follows ? block->headerLine : 0, follows ? block->count : 0,
                          follows ? block->slots.size() + run : 0);
  }
}
