// The image writer collects writes and carries them out sorted and joined when the image is
// closed. Whatever it does, the file must end up exactly as writing each piece at its offset,
// one after the other, would leave it: this checks that against a plain model on random runs
// of seeks and writes shaped like the passes' (streams of text, scattered 4-byte slots, zero
// fills overwritten by text, overlaps, writes past the end).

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
  std::uint64_t position = 0;
  void Write(const std::uint8_t* data, std::size_t count) {
    if (bytes.size() < position + count) bytes.resize(position + count, 0);
    std::copy(data, data + count, bytes.begin() + static_cast<std::ptrdiff_t>(position));
    position += count;
  }
};

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Random random{seed};
    const std::uint64_t size = 1 + random.Below(3) * 40000 + random.Below(5000);
    Model model;
    model.bytes.resize(size);
    for (std::uint64_t i = 0; i < size; ++i) model.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    MakeImage(model.bytes);

    RomImage rom;
    ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
    const std::uint64_t span = size + 20000;  // some writes land past the end
    std::uint64_t streamAt = random.Below(span);
    const int steps = 1 + static_cast<int>(random.Below(400));
    for (int step = 0; step < steps; ++step) {
      std::vector<std::uint8_t> data(1 + random.Below(random.Below(4) == 0 ? 300 : 12));
      for (auto& b : data) b = static_cast<std::uint8_t>(random.Below(256));
      switch (random.Below(6)) {
        case 0:  // the text stream goes on where it stopped
          SeekRom(rom, streamAt);
          model.position = streamAt;
          WriteRom(rom, data.data(), data.size());
          model.Write(data.data(), data.size());
          streamAt += data.size();
          break;
        case 1: {  // a zero-filled field, then its text inside it
          const std::uint64_t at = random.Below(span);
          const std::uint64_t width = 1 + random.Below(random.Below(3) == 0 ? 6000 : 24);
          SeekRom(rom, at);
          model.position = at;
          WriteRomZeros(rom, width);
          const std::vector<std::uint8_t> zeros(width, 0);
          model.Write(zeros.data(), zeros.size());
          SeekRom(rom, at);
          model.position = at;
          const std::size_t n = std::min<std::size_t>(data.size(), width);
          WriteRom(rom, data.data(), n);
          model.Write(data.data(), n);
          break;
        }
        case 2:  // a new place for the stream, sometimes inside what was written
          streamAt = random.Below(2) == 0 ? random.Below(span) : std::max<std::uint64_t>(streamAt, 3) - 3;
          break;
        default: {  // a pointer slot anywhere, then back
          const std::uint64_t back = TellRom(rom);
          const std::uint64_t at = random.Below(span);
          SeekRom(rom, at);
          model.position = at;
          WriteRom(rom, data.data(), std::min<std::size_t>(4, data.size()));
          model.Write(data.data(), std::min<std::size_t>(4, data.size()));
          SeekRom(rom, back);
          model.position = back;
          break;
        }
      }
    }
    ASSERT_TRUE(CloseRomImage(rom));
    const std::vector<std::uint8_t> file = ReadAll(path_);
    ASSERT_EQ(file.size(), model.bytes.size()) << "seed " << seed;
    ASSERT_TRUE(file == model.bytes) << "seed " << seed;
  }
}

TEST_F(RomImageTest, LargeJoinedRangesGoThroughTheWindow) {
  // Scattered slots over several megabytes: joined, assembled a window at a time.
  std::vector<std::uint8_t> bytes(5u << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 253 + 1);
  MakeImage(bytes);
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  Random random{99};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t at = random.Below(bytes.size() - 4);
    const std::uint8_t slot[4] = {1, 2, 3, static_cast<std::uint8_t>(i)};
    SeekRom(rom, at);
    WriteRom(rom, slot, 4);
    std::copy(slot, slot + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ASSERT_TRUE(CloseRomImage(rom));
  EXPECT_TRUE(ReadAll(path_) == bytes);
}

TEST_F(RomImageTest, NothingWrittenLeavesTheFileAlone) {
  MakeImage({1, 2, 3});
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  SeekRom(rom, 100);
  ASSERT_TRUE(CloseRomImage(rom));
  EXPECT_EQ(ReadAll(path_), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(RomImageTest, OffsetsBeyondAnyFileFailTheClose) {
  MakeImage({1, 2, 3});
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str()));
  SeekRom(rom, 0xFFFFFFFFFFFFFFF0ull);
  const std::uint8_t bytes[32] = {};
  WriteRom(rom, bytes, sizeof bytes);
  SeekRom(rom, 1);
  WriteRom(rom, "x", 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CloseRomImage(rom));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't write test.gba!\n");
  EXPECT_EQ(ReadAll(path_), (std::vector<std::uint8_t>{1, 'x', 3}));
}

TEST(RomImage, MissingImageDoesNotOpen) {
  RomImage rom;
  EXPECT_FALSE(OpenRomImage(rom, (fs::temp_directory_path() / "qv_no_such_image.gba").string().c_str()));
  EXPECT_FALSE(OpenRomImage(rom, fs::temp_directory_path().string().c_str()));
}

}  // namespace
