// The image is held in memory and written back page by page, with writes past the in-memory
// bound kept aside. Whatever it does, the file must end up exactly as writing each piece at its
// offset, one after the other, would leave it: this checks that against a plain model on random
// runs of writes shaped like the passes' (a stream of text, scattered 4-byte slots, zero-filled
// fields, overlaps, writes past the end and past the bound, fields that straddle it).

#include "insertion/rom_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t Below(std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  }
};

// The plain model: a byte vector written at each offset in turn, growing with zeros.
struct Model {
  std::vector<std::uint8_t> bytes;
  void Write(std::uint64_t at, const std::vector<std::uint8_t>& data) {
    if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class RomImageTest : public testing::Test {
 protected:
  fs::path path_ = fs::temp_directory_path() / ("qv_rom_image_test_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) +
                                                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  void TearDown() override { fs::remove(path_); }

  void MakeImage(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(RomImageTest, RandomRunsEndAsPlainWritesWould) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    Random random{seed};
    // Odd sizes, and now and then an image that reaches the in-memory bound or lies past it.
    std::uint64_t size = 1 + random.Below(3) * 40000 + random.Below(5000);
    if (seed % 50 == 0) size = kRomInMemory - 3000 + random.Below(6000);
    // Writes land around the image's end, and some around the in-memory bound.
    const bool nearBound = seed % 5 == 0;
    const std::uint64_t low = nearBound ? kRomInMemory - 30000 : 0;
    const std::uint64_t span = nearBound ? 60000 : size + 20000;
    Model model;
    model.bytes.resize(size);
    for (std::uint64_t i = 0; i < size; ++i) model.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    MakeImage(model.bytes);

    RomImage rom;
    ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
    std::uint64_t streamAt = low + random.Below(span);
    const int steps = 1 + static_cast<int>(random.Below(400));
    for (int step = 0; step < steps; ++step) {
      std::vector<std::uint8_t> data(1 + random.Below(random.Below(4) == 0 ? 300 : 12));
      for (auto& b : data) b = static_cast<std::uint8_t>(random.Below(256));
      switch (random.Below(6)) {
        case 0:  // the text stream goes on where it stopped
          WriteAt(rom, streamAt, data);
          model.Write(streamAt, data);
          streamAt += data.size();
          break;
        case 1: {  // a zero-filled field with its text
          const std::uint64_t at = low + random.Below(span);
          const std::uint64_t width = 1 + random.Below(random.Below(3) == 0 ? 6000 : 24);
          WriteField(rom, at, width, data);
          model.Write(at, std::vector<std::uint8_t>(width, 0));
          data.resize(std::min<std::size_t>(data.size(), width));
          model.Write(at, data);
          break;
        }
        case 2:  // a new place for the stream, sometimes inside what was written
          streamAt = random.Below(2) == 0 ? low + random.Below(span) : std::max<std::uint64_t>(streamAt, 3) - 3;
          break;
        default:  // a pointer slot anywhere
          data.resize(std::min<std::size_t>(4, data.size()));
          const std::uint64_t at = low + random.Below(span);
          WriteAt(rom, at, data);
          model.Write(at, data);
          break;
      }
    }
    ASSERT_EQ(RomSize(rom), model.bytes.size()) << "seed " << seed;
    ASSERT_TRUE(CloseRomImage(rom));
    const std::vector<std::uint8_t> file = ReadAll(path_);
    ASSERT_EQ(file.size(), model.bytes.size()) << "seed " << seed;
    ASSERT_TRUE(file == model.bytes) << "seed " << seed;
  }
}

TEST_F(RomImageTest, FieldStraddlingTheBoundIsSplitAcrossIt) {
  MakeImage(std::vector<std::uint8_t>(100, 0x11));
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  const std::vector<std::uint8_t> text = {1, 2, 3, 4, 5, 6};
  WriteField(rom, kRomInMemory - 2, 8, text);
  ASSERT_TRUE(CloseRomImage(rom));
  const std::vector<std::uint8_t> file = ReadAll(path_);
  ASSERT_EQ(file.size(), kRomInMemory + 6);
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 100, [](std::uint8_t b) { return b == 0x11; }));
  EXPECT_TRUE(std::all_of(file.begin() + 100, file.end() - 8, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 8, file.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST_F(RomImageTest, NothingWrittenLeavesTheFileAlone) {
  MakeImage({1, 2, 3});
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  WriteAt(rom, 100, {});
  EXPECT_EQ(RomSize(rom), 3u);
  ASSERT_TRUE(CloseRomImage(rom));
  EXPECT_EQ(ReadAll(path_), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(RomImageTest, OffsetsBeyondAnyFileFailTheClose) {
  MakeImage({1, 2, 3});
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  const std::vector<std::uint8_t> bytes(32, 0);
  WriteAt(rom, 0xFFFFFFFFFFFFFFF0ull, bytes);
  WriteAt(rom, 1, std::vector<std::uint8_t>{'x'});
  EXPECT_FALSE(CloseRomImage(rom));
  EXPECT_EQ(ReadAll(path_), (std::vector<std::uint8_t>{1, 'x', 3}));
}

TEST(RomImage, MissingImageDoesNotOpen) {
  RomImage rom;
  EXPECT_FALSE(OpenRomImage(rom, (fs::temp_directory_path() / "qv_no_such_image.gba").string().c_str()));
  EXPECT_FALSE(OpenRomImage(rom, fs::temp_directory_path().string().c_str()));
}

}  // namespace
