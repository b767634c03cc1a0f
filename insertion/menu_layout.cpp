#include "insertion/menu_layout.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/source_files.h"
#include "encoding/char_class.h"
#include "insertion/rom_image.h"

namespace {

// The widest spacing looked for, and how much of the image one block's look reads at most.
constexpr std::uint64_t kWidestSlot = 0x100;

bool Filler(std::uint8_t byte) { return byte == 0x00 || byte == 0xFF; }

// Where the width word of a header line stands: its third word (the first is skipped, the
// base and the width follow it).
std::string_view WidthWord(std::string_view header, std::size_t& at) {
  std::size_t pos = 0;
  for (int word = 0; word < 3; ++word) {
    while (pos < header.size() && IsSpace(static_cast<unsigned char>(header[pos]))) ++pos;
    at = pos;
    while (pos < header.size() && !IsSpace(static_cast<unsigned char>(header[pos]))) ++pos;
  }
  return header.substr(at, pos - at);
}

// The spacing of the block's original texts in bytes [0, bytes.size()) from its base: texts
// (bytes that are no filler, after filler or at the base) that start at the base and every
// `spacing` bytes after it, count of them, with none between. 0 when the bytes show no such
// layout; kNoTexts when the bytes the block writes (written of them) hold filler only.
constexpr std::uint64_t kNoTexts = UINT64_MAX;
std::uint64_t TextSpacing(std::span<const std::uint8_t> bytes, std::uint32_t count, std::uint64_t written) {
  if (std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(written, bytes.size())),
                  Filler)) {
    return kNoTexts;
  }
  if (bytes.empty() || Filler(bytes[0])) return 0;
  std::uint64_t spacing = 0;
  std::uint64_t found = 1;  // the text at the base
  for (std::size_t i = 1; i < bytes.size() && found < count; ++i) {
    if (Filler(bytes[i]) || !Filler(bytes[i - 1])) continue;
    if (spacing == 0) spacing = i;
    if (i != found * spacing) return 0;
    ++found;
  }
  return found == count ? spacing : 0;
}

// A width written in decimal digits whose decimal value is a round number of bytes (16 to 256)
// that its hex value is not.
bool RoundOnlyInDecimal(std::string_view word) {
  if (word.empty() || word.size() > 3) return false;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value == 16 || value == 32 || value == 64 || value == 128 || value == 256;
}

}  // namespace

void CheckMenuWidths(const std::vector<MenuBlock>& blocks, Reporter& report) {
  if (blocks.empty()) return;
  RomImage clean;
  if (!OpenRomImageToRead(clean, kCleanImageFile)) return;
  std::vector<std::uint8_t> bytes;
  for (const MenuBlock& block : blocks) {
    if (block.count < 2 || block.width == 0 || block.width > kWidestSlot) continue;
    const std::uint64_t span = std::uint64_t{block.count} * kWidestSlot;
    if (block.base >= clean.size) continue;
    bytes.assign(static_cast<std::size_t>(std::min(span, clean.size - block.base)), 0);
    if (!ReadOriginal(clean, block.base, bytes)) continue;
    const std::uint64_t spacing = TextSpacing(bytes, block.count, std::uint64_t{block.count} * block.width);
    std::size_t at = 0;
    const std::string_view word = WidthWord(block.header.text, at);
    Place place{SourceFile::kMenus, block.header.line, block.header.column + at, block.header.text,
                block.header.column};
    if (spacing != kNoTexts && spacing != 0 && spacing != block.width) {
      MenuWidthDisagrees(report, place, word, block.width, spacing);
    } else if (spacing == kNoTexts && RoundOnlyInDecimal(word)) {
      MenuWidthDisagrees(report, place, word, block.width, 0);
    }
  }
  CloseRomImage(clean);
}
