#include "insertion/menu_shapes.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The label of a line: its prefix's characters before the first that is neither a letter nor a
// digit ("M00" of "M00: Items").
std::string_view LabelPart(std::string_view text, std::size_t prefix) {
  const std::string_view head = text.substr(0, std::min(text.size(), prefix));
  std::size_t end = 0;
  while (end < head.size() && (IsLetter(static_cast<unsigned char>(head[end])) || IsDecimalDigit(head[end]))) ++end;
  return head.substr(0, end);
}

// Where the number at a label's end begins: its last run of hex digits, or of decimal digits.
std::size_t NumberStart(std::string_view label, bool hex) {
  std::size_t start = label.size();
  while (start > 0 && (hex ? IsHexDigit(static_cast<unsigned char>(label[start - 1])) : IsDecimalDigit(label[start - 1]))) --start;
  return start;
}

// The number at a label's end, read in hex or in decimal; false when it has none.
bool LabelNumber(std::string_view label, bool hex, std::uint64_t& value) {
  const std::size_t start = NumberStart(label, hex);
  if (start == label.size() || label.size() - start > 12) return false;
  value = 0;
  for (const char c : label.substr(start)) {
    const auto u = static_cast<unsigned char>(c);
    const std::uint64_t digit = u <= '9' ? u - '0' : (u | 0x20U) - 'a' + 10;
    value = value * (hex ? 16 : 10) + digit;
  }
  return true;
}

// Whether a block's slot lines are numbered in hex ("I09", "I0A"): more of its neighbouring
// labels count up by one in hex than in decimal, counting the lines after it up to the next
// block (where a count too low leaves its last slots).
bool HexNumbered(const MenuLines& lines, std::size_t b) {
  std::vector<std::string_view> labels;
  for (const MenuLine& slot : lines.blocks[b].slots) labels.push_back(LabelPart(slot.text, lines.prefix));
  for (std::size_t i = 0; i < lines.outside.size(); ++i) {
    if (lines.blocksBefore[i] == b + 1) labels.push_back(LabelPart(lines.outside[i].text, lines.prefix));
  }
  std::size_t hexSteps = 0;
  std::size_t decimalSteps = 0;
  for (std::size_t i = 1; i < labels.size(); ++i) {
    std::uint64_t a = 0;
    std::uint64_t c = 0;
    if (LabelNumber(labels[i - 1], true, a) && LabelNumber(labels[i], true, c) && c == a + 1) ++hexSteps;
    if (LabelNumber(labels[i - 1], false, a) && LabelNumber(labels[i], false, c) && c == a + 1) ++decimalSteps;
  }
  return hexSteps > decimalSteps;
}

// The shape of a line's prefix, or "" for a line too short to have one. In a block numbered in
// hex, the hex digits of the number at the label's end are digits.
std::string ShapeOf(std::string_view text, std::size_t prefix, bool hex) {
  if (text.size() <= prefix) return {};
  const std::string_view label = LabelPart(text, prefix);
  const std::size_t number = hex ? NumberStart(label, true) : label.size();
  std::string shape;
  for (std::size_t i = 0; i < prefix; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool digit = (c >= '0' && c <= '9') || (i >= number && i < label.size());
    shape += digit ? '9' : IsLetter(c) ? 'a' : static_cast<char>(c);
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

// The file's lines in their order, as items: a header (block >= 0) or a line (the line).
struct MenuItem {
  std::size_t block = SIZE_MAX;
  const MenuLine* line = nullptr;
};

std::vector<MenuItem> ItemsOf(const MenuLines& lines) {
  std::vector<MenuItem> items;
  std::size_t outside = 0;
  for (std::size_t b = 0; b <= lines.blocks.size(); ++b) {
    for (; outside < lines.outside.size() && lines.blocksBefore[outside] == b; ++outside) {
      items.push_back({SIZE_MAX, &lines.outside[outside]});
    }
    if (b == lines.blocks.size()) break;
    items.push_back({b, nullptr});
    for (const MenuLine& slot : lines.blocks[b].slots) items.push_back({SIZE_MAX, &slot});
  }
  return items;
}

// The lines as the file would be read with block `changed` declaring `count` slots; false when
// that cannot be told here (a line holding BLOCKSTART would be read as a header, or a header
// as a slot).
bool WithCount(const MenuLines& lines, std::size_t changed, std::uint32_t count, MenuLines& out) {
  const std::vector<MenuItem> items = ItemsOf(lines);
  out = MenuLines{};
  out.prefix = lines.prefix;
  for (std::size_t k = 0; k < items.size();) {
    const MenuItem& item = items[k++];
    if (item.line != nullptr) {
      if (item.line->text.find("BLOCKSTART") != std::string::npos) return false;
      out.outside.push_back(*item.line);
      out.blocksBefore.push_back(out.blocks.size());
      continue;
    }
    MenuBlock block = lines.blocks[item.block];
    block.count = item.block == changed ? count : block.count;
    block.slots.clear();
    for (std::uint32_t i = 0; i < block.count && k < items.size(); ++i, ++k) {
      if (items[k].line == nullptr || items[k].line->text.find("BLOCKSTART") != std::string::npos) return false;
      block.slots.push_back(*items[k].line);
    }
    out.blocks.push_back(std::move(block));
  }
  return true;
}

void CheckShapes(const MenuLines& lines, Reporter& report, bool advise);

// Whether the rule is quiet once block `changed` declares `count` slots.
bool QuietWith(const MenuLines& lines, std::size_t changed, std::uint64_t count) {
  MenuLines changedLines;
  if (count > UINT32_MAX || !WithCount(lines, changed, static_cast<std::uint32_t>(count), changedLines)) return false;
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  CheckShapes(changedLines, quiet, false);
  return quiet.diagnostics.empty();
}

// The lines of shapes that the blocks' own slot lines and labels follow.
struct Shapes {
  std::set<std::string, std::less<>> labels;                     // every slot's label
  std::vector<std::vector<std::string>> blockShapes;             // each slot line's shape, by block
  std::vector<std::string> mainShape;                            // each block's most common shape
  std::vector<bool> hex;                                         // whether a block is numbered in hex
  std::vector<std::set<std::string, std::less<>>> blockLabels;  // each block's labels
  std::vector<std::string> all;                                  // every slot line's shape
};

Shapes ShapesOf(const MenuLines& lines) {
  Shapes shapes;
  shapes.blockLabels.resize(lines.blocks.size());
  for (const MenuBlock& block : lines.blocks) {
    shapes.hex.push_back(HexNumbered(lines, shapes.hex.size()));
    std::vector<std::string> own;
    for (const MenuLine& slot : block.slots) own.push_back(ShapeOf(slot.text, lines.prefix, shapes.hex.back()));
    shapes.all.insert(shapes.all.end(), own.begin(), own.end());
    shapes.mainShape.push_back(MostCommon(own));
    shapes.blockShapes.push_back(std::move(own));
  }
  return shapes;
}

// The slot lines of block b that do not look like the block's own: a delimiter moved, or a line
// of another shape (with the count to give when following it makes the rule quiet).
void CheckBlockSlots(const MenuLines& lines, Shapes& shapes, std::size_t b, Reporter& report, bool advise) {
  const MenuBlock& block = lines.blocks[b];
  const std::vector<std::string>& slotShapes = shapes.blockShapes[b];
  const std::string& shape = shapes.mainShape[b];
  if (shape.empty() || block.slots.size() < 2) return;
  const std::size_t delimiter = DelimiterOf(shape);
  // The lines that look like the block's own, from its first on: what the lines suggest, when
  // the rule is quiet with that count.
  std::size_t suggested = 0;
  while (suggested < slotShapes.size() && (slotShapes[suggested] == shape || slotShapes[suggested].empty())) {
    ++suggested;
  }
  bool adviceChecked = false;
  for (std::size_t i = 0; i < block.slots.size(); ++i) {
    const MenuLine& slot = block.slots[i];
    // A header read as a slot is reported as such.
    if (slot.text.find("BLOCKSTART") != std::string::npos) continue;
    if (slotShapes[i].empty() || slotShapes[i] == shape) {
      if (!slotShapes[i].empty() && delimiter != std::string::npos) {
        shapes.labels.emplace(LabelOf(slot.text, delimiter));
        shapes.blockLabels[b].emplace(LabelOf(slot.text, delimiter));
      }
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
      continue;
    }
    if (advise && !adviceChecked) {
      adviceChecked = true;
      // A line that the lowered count would leave out, but that has the block's delimiter in
      // its place, is a slot with a mistyped label: the count would drop its text.
      bool dropsSlot = false;
      for (std::size_t k = suggested; k < block.slots.size() && delimiter != std::string::npos; ++k) {
        const std::string& text = block.slots[k].text;
        dropsSlot = dropsSlot || (LabelPart(text, lines.prefix).size() == delimiter &&
                                  text.compare(delimiter, shape.size() - delimiter, shape, delimiter) == 0);
      }
      if (dropsSlot || !QuietWith(lines, b, suggested)) suggested = block.count;
    }
    MenuSlotOutOfShape(report, PlaceOf(slot), i, block.headerLine, block.count,
                       advise && suggested != block.count ? suggested : block.count,
                       std::string_view(block.slots.front().text).substr(0, lines.prefix));
  }
}

// The lines outside the blocks that look like slot lines.
void CheckOutsideLines(const MenuLines& lines, const Shapes& shapes, Reporter& report, bool advise) {
  const std::vector<bool>& hex = shapes.hex;
  const std::vector<std::string>& mainShape = shapes.mainShape;
  // A line outside the blocks that looks like the file's slot lines, with a label that no slot
  // has: a block's count too low, or its header lost. The lines right after a block that look
  // like its slot lines are named whatever the other blocks' labels: a count lowered can never
  // leave slots unnamed.
  const std::string fileShape = MostCommon(shapes.all);
  for (std::size_t i = 0; i < lines.outside.size(); ++i) {
    const MenuLine& line = lines.outside[i];
    const std::size_t before = lines.blocksBefore[i];
    const MenuBlock* block = before > 0 ? &lines.blocks[before - 1] : nullptr;
    const bool blockHex = block != nullptr && hex[before - 1];
    const std::string lineShape = ShapeOf(line.text, lines.prefix, blockHex);
    // The block right above, when only lines of its shape stand between them.
    bool follows = block != nullptr && !mainShape[before - 1].empty() && lineShape == mainShape[before - 1];
    for (std::size_t k = i; follows && k-- > 0 && lines.blocksBefore[k] == before;) {
      follows = ShapeOf(lines.outside[k].text, lines.prefix, blockHex) == lineShape;
    }
    const std::string& shape = follows ? mainShape[before - 1] : fileShape;
    const std::size_t delimiter = DelimiterOf(shape);
    if (shape.empty() || delimiter == std::string::npos || lineShape != shape) continue;
    const auto& known = follows ? shapes.blockLabels[before - 1] : shapes.labels;
    if (known.count(LabelOf(line.text, delimiter)) > 0) continue;
    // A block that read the next block's header as a slot has left that block's lines outside:
    // the header read as a slot is reported, and these lines with it.
    if (block != nullptr && std::any_of(block->slots.begin(), block->slots.end(), [](const MenuLine& slot) {
          return slot.text.find("BLOCKSTART") != std::string::npos;
        })) {
      continue;
    }
    // The count that takes in the whole run of such lines after the block, when the rule is
    // quiet with it; 0 gives no count.
    std::uint64_t suggested = 0;
    if (follows && advise) {
      std::size_t end = i + 1;
      while (end < lines.outside.size() && lines.blocksBefore[end] == before &&
             ShapeOf(lines.outside[end].text, lines.prefix, blockHex) == lineShape) {
        ++end;
      }
      std::size_t first = i;
      while (first > 0 && lines.blocksBefore[first - 1] == before) --first;
      suggested = block->slots.size() + (end - first);
      if (!QuietWith(lines, before - 1, suggested)) suggested = 0;
    }
    MenuLineOutsideBlocks(report, PlaceOf(line), follows ? block->headerLine : 0, follows ? block->count : 0,
                          suggested);
  }
}

void CheckShapes(const MenuLines& lines, Reporter& report, bool advise) {
  Shapes shapes = ShapesOf(lines);
  for (std::size_t b = 0; b < lines.blocks.size(); ++b) CheckBlockSlots(lines, shapes, b, report, advise);
  CheckOutsideLines(lines, shapes, report, advise);
}

}  // namespace

void CheckMenuShapes(const MenuLines& lines, Reporter& report) { CheckShapes(lines, report, true); }
