// The original texts of a small image: what each listed slot holds, and the text its value
// points to, from the target to its first end code; a target inside an earlier text, or with no
// end code within 64 KiB, starts none.

#include "insertion/original_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "insertion/cartridge.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& image, std::uint64_t at, const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) image[at + i] = bytes[i];
}

void PutWord(Bytes& image, std::uint64_t at, std::uint32_t value) {
  Put(image, at, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::uint32_t P(std::uint64_t offset) { return static_cast<std::uint32_t>(offset + kRomAddressBase); }

class OriginalTextsTest : public testing::Test {
 protected:
  void TearDown() override {
    CloseRomImage(rom_);
    fs::remove(path_);
  }
  // Writes image and opens it.
  void Open(const Bytes& image) {
    {
      std::ofstream out(path_, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ASSERT_TRUE(OpenRomImageToRead(rom_, path_.string().c_str()));
  }
  RomImage rom_;
  fs::path path_ = UniqueTempPath("qv_original_texts_test");
};

TEST_F(OriginalTextsTest, EachSlotFindsTheTextItsValuePointsTo) {
  // 64 KiB and a little: a target near the end finds no end code before the image ends.
  Bytes image(0x11000, 0x11);
  Put(image, 0x100, {0x41, 0x42, 0xFF, 0x00});  // a text at 0x100 to 0x103
  Put(image, 0x104, {0xFF, 0x00});              // an empty text right after it
  for (std::size_t i = 0x10F00; i < image.size(); ++i) image[i] = 0xFF;  // FF, never 00
  // The slots, at 0x10 on: the list names them in this order.
  const std::vector<std::uint32_t> values = {
      P(0x104),      // the second text
      P(0x100),      // the first
      P(0x101),      // inside the first
      P(0x100),      // the first again
      0x12345678,    // nowhere in the image
      P(0x10F00),    // no end code follows
      P(0x11000),    // just past the image's end
  };
  std::string list;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PutWord(image, 0x10 + 4 * i, values[i]);
    char line[32];
    std::snprintf(line, sizeof line, "%zX FFFFFFFF\n", 0x10 + 4 * i);
    list += line;
  }
  list += "10FFE FFFFFFFF\n";  // a slot whose 4 bytes run past the image's end holds 0
  Open(image);
  PointerList pointers;
  IndexPointerList(pointers, std::vector<char>(list.begin(), list.end()));
  ASSERT_EQ(pointers.slots.size(), values.size() + 1);

  OriginalTexts found;
  ASSERT_TRUE(ReadSlotValues(rom_, pointers, found.slots));
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(found.slots[i].value, values[i]) << i;
  EXPECT_EQ(found.slots.back().value, 0u);
  FindOriginalTexts(rom_, found);

  ASSERT_EQ(found.texts.size(), 2u);
  EXPECT_EQ(found.texts[0].start, 0x100u);
  EXPECT_EQ(found.texts[0].end, 0x104u);
  EXPECT_EQ(found.texts[1].start, 0x104u);
  EXPECT_EQ(found.texts[1].end, 0x106u);
  // The targets, each once and in order.
  ASSERT_EQ(found.targets.size(), 4u);
  const std::vector<std::uint64_t> targets = {0x100, 0x101, 0x104, 0x10F00};
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(found.targets[i].target, targets[i]);
  const auto kindOf = [&](std::size_t s) { return TargetOf(found, s)->kind; };
  EXPECT_EQ(kindOf(0), TargetKind::kText);
  EXPECT_EQ(found.texts[TargetOf(found, 0)->text].start, 0x104u);
  EXPECT_EQ(found.texts[TargetOf(found, 1)->text].start, 0x100u);
  EXPECT_EQ(kindOf(2), TargetKind::kInside);
  EXPECT_EQ(found.texts[TargetOf(found, 2)->text].start, 0x100u);
  EXPECT_EQ(found.slots[3].target, found.slots[1].target);
  EXPECT_EQ(TargetOf(found, 4), nullptr);
  EXPECT_EQ(kindOf(5), TargetKind::kNoEnd);
  EXPECT_EQ(TargetOf(found, 6), nullptr);
  EXPECT_EQ(TargetOf(found, 7), nullptr);

  EXPECT_FALSE(SameBytes(rom_, found.texts[0], found.texts[1]));
  EXPECT_TRUE(SameBytes(rom_, found.texts[0], found.texts[0]));
}

}  // namespace
