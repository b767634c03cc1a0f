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
#include <random>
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

// A file name of this run's own, so that two test runs at once do not share one.
fs::path UniqueFile(const std::string& stem) {
  std::random_device random;
  return fs::temp_directory_path() / (stem + "_" + std::to_string(random()) + "_" + std::to_string(random()));
}

class RomImageTest : public testing::Test {
 protected:
  fs::path path_ = UniqueFile("qv_rom_image_test");
  void TearDown() override { fs::remove(path_); }

  void MakeImage(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// The 200 seeds are dealt out to a few shards that run side by side.
constexpr std::uint64_t kSeeds = 200;
constexpr int kShards = 8;

class RandomRuns : public RomImageTest, public testing::WithParamInterface<int> {};

TEST_P(RandomRuns, EndAsPlainWritesWould) {
  for (std::uint64_t seed = 1 + static_cast<std::uint64_t>(GetParam()); seed <= kSeeds; seed += kShards) {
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

INSTANTIATE_TEST_SUITE_P(Shards, RandomRuns, testing::Range(0, kShards));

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
  EXPECT_FALSE(OpenRomImage(rom, UniqueFile("qv_no_such_image").string().c_str()));
  EXPECT_EQ(rom.file, nullptr);
  EXPECT_FALSE(OpenRomImage(rom, fs::temp_directory_path().string().c_str()));
}

// The reads the image makes and the bytes they ask for, and whether they fail.
int reads = 0;
std::uint64_t bytesRead = 0;
bool readsFail = false;
const FileCalls kCountingImageFile = {
    kStdioFileCalls.open,  kStdioFileCalls.seek,
    kStdioFileCalls.tell,
    [](void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      ++reads;
      bytesRead += size * count;
      return readsFail ? 0 : kStdioFileCalls.read(bytes, size, count, file);
    },
    kStdioFileCalls.write, kStdioFileCalls.flush,
    kStdioFileCalls.error, kStdioFileCalls.close,
};

std::vector<std::uint8_t> Patterned(std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 11) + 5);
  return bytes;
}

// Ranges of an image of kRomInMemory + 5000 bytes, some of them written over by the run, read
// as the file held them when opened, from an image opened to read and one opened for update.
TEST_F(RomImageTest, OriginalBytesAreTheFilesAsOpened) {
  const std::vector<std::uint8_t> original = Patterned(kRomInMemory + 5000);
  MakeImage(original);
  struct Range {
    std::uint64_t offset;
    std::uint64_t count;
    bool inFile;
  };
  const Range ranges[] = {
      {0, 4, true},
      {65530, 20, true},                    // across a block of memory
      {kRomInMemory - 10, 30, true},        // across the in-memory bound
      {kRomInMemory + 100, 4, true},        // past it
      {kRomInMemory + 4990, 10, true},      // the file's last bytes
      {kRomInMemory + 5000, 0, true},       // nothing, at the end
      {kRomInMemory + 4990, 11, false},     // one byte past the end
      {kRomInMemory + 6000, 4, false},      // wholly past it
      {0xFFFFFFFFFFFFFFF0ull, 32, false},   // past any file
  };
  for (const bool forUpdate : {false, true}) {
    RomImage rom;
    ASSERT_TRUE(forUpdate ? OpenRomImage(rom, path_.string().c_str()) : OpenRomImageToRead(rom, path_.string().c_str()));
    if (forUpdate) {
      // Over some of the ranges, in memory and past the bound; and growing the image.
      WriteAt(rom, 2, std::vector<std::uint8_t>(4, 0xEE));
      WriteField(rom, kRomInMemory - 5, 120, {});
      WriteAt(rom, kRomInMemory + 4995, std::vector<std::uint8_t>(40, 0xEE));
    }
    for (const Range& r : ranges) {
      SCOPED_TRACE((forUpdate ? "for update, " : "to read, ") + std::to_string(r.offset) + " +" + std::to_string(r.count));
      std::vector<std::uint8_t> out(static_cast<std::size_t>(r.count), 0);
      ASSERT_EQ(ReadOriginal(rom, r.offset, out), r.inFile);
      // The bytes where they are held: given for every range in memory that the run has not
      // changed, and then the file's bytes as opened.
      const std::uint8_t* const held = ViewOriginal(rom, r.offset, r.count);
      const bool inMemory = r.inFile && r.count > 0 && r.offset + r.count <= kRomInMemory;
      if (!forUpdate) {
        EXPECT_EQ(held != nullptr, inMemory);
      }
      if (!inMemory) {
        EXPECT_EQ(held, nullptr);
      }
      if (!r.inFile) continue;
      const auto from = original.begin() + static_cast<std::ptrdiff_t>(r.offset);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), from));
      if (held != nullptr) {
        EXPECT_TRUE(std::equal(held, held + r.count, from));
      }
    }
    CloseRomImage(rom);
    EXPECT_EQ(rom.file, nullptr);
    std::vector<std::uint8_t> out(4);
    EXPECT_FALSE(ReadOriginal(rom, 0, out));  // a closed image has no file to read
  }
}

// Text written in one stream covers its pages from their start on: none of the file's bytes
// under it are read, only those of the pages it writes in part (its first and last) and of the
// pages that the slots write in part.
TEST_F(RomImageTest, OnlyPagesWrittenInPartAreRead) {
  Model model;
  model.bytes = Patterned(1 << 20);
  MakeImage(model.bytes);
  RomImage rom;
  ASSERT_TRUE(OpenRomImage(rom, path_.string().c_str(), kCountingImageFile));
  reads = 0;
  bytesRead = 0;
  Random random{3};
  for (std::uint64_t at = 0x10123; at < 0x90000;) {  // 512 KiB of text
    std::vector<std::uint8_t> text(1 + random.Below(200));
    for (auto& b : text) b = static_cast<std::uint8_t>(random.Below(256));
    WriteAt(rom, at, text);
    model.Write(at, text);
    at += text.size();
  }
  for (int i = 0; i < 200; ++i) {  // slots in 64 KiB, and some into the text
    const std::vector<std::uint8_t> slot = {1, 2, 3, 4};
    const std::uint64_t at = i % 10 == 0 ? 0x10000 + random.Below(0x80000) : 0xA0000 + random.Below(0x10000);
    WriteAt(rom, at, slot);
    model.Write(at, slot);
  }
  ASSERT_TRUE(CloseRomImage(rom));
  EXPECT_TRUE(ReadAll(path_) == model.bytes);
  // The slots' 64 KiB, and at most 20 pages of the text.
  EXPECT_LE(bytesRead, 0x10000u + 20 * 4096);
}

// A check reads thousands of scattered slots: each part of the file is read once, not once per
// slot; and a read that fails gives no bytes, however often it is asked.
TEST_F(RomImageTest, OriginalBytesAreReadOnceThroughMemory) {
  const std::vector<std::uint8_t> original = Patterned(1 << 20);
  MakeImage(original);
  RomImage rom;
  ASSERT_TRUE(OpenRomImageToRead(rom, path_.string().c_str(), kCountingImageFile));
  reads = 0;
  readsFail = false;
  Random random{7};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t at = random.Below(original.size() - 3);
    std::uint8_t slot[4];
    ASSERT_TRUE(ReadOriginal(rom, at, slot));
    ASSERT_TRUE(std::equal(slot, slot + 4, original.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  EXPECT_LE(reads, 256);  // at most one per 4 KiB of the file

  RomImage failing;
  ASSERT_TRUE(OpenRomImageToRead(failing, path_.string().c_str(), kCountingImageFile));
  readsFail = true;
  std::uint8_t slot[4];
  EXPECT_FALSE(ReadOriginal(failing, 100, slot));
  EXPECT_FALSE(ReadOriginal(failing, 100, slot));
  readsFail = false;
}

}  // namespace
