// Every C library call the image makes on its file can fail: a full disk, a quota, a file that
// shrank, a stream whose end cannot be found. A clean run's calls are counted, then each one in
// turn is made to fail, one per run; the calls are dealt out to a few shards that run side by
// side. Every run
// must end in one of three ways: the failure was worked around (the clean run's log and image);
// the image could not be opened ("Couldn't open test.gba!", status -1, the image unchanged); or
// status -1 with "Couldn't write test.gba!" once after what a clean run logs, and every byte of
// the image its original value or its clean-run value. Nothing else may change.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "insertion/run.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

enum Call { kOpen, kSeek, kTell, kRead, kWrite, kFlush, kError, kClose, kCalls };

// Which call fails: the failAt-th of all (counting from 1; 0: none), or the failKindAt-th of
// kind failKind. calls counts the calls made, kindCalls those of each kind.
int failAt = 0;
Call failKind = kCalls;
int failKindAt = 0;
int calls = 0;
int kindCalls[kCalls] = {};

bool Fails(Call kind) {
  ++calls;
  ++kindCalls[kind];
  return calls == failAt || (kind == failKind && kindCalls[kind] == failKindAt);
}

// Each call fails as the C library's would: a read or a write may still have moved part of the
// bytes, a close releases the stream.
const FileCalls kFailingImageFile = {
    [](const char* path, const char* mode) { return Fails(kOpen) ? nullptr : kStdioFileCalls.open(path, mode); },
    [](std::FILE* file, std::int64_t offset, int whence) {
      return Fails(kSeek) ? -1 : kStdioFileCalls.seek(file, offset, whence);
    },
    [](std::FILE* file) { return Fails(kTell) ? std::int64_t{-1} : kStdioFileCalls.tell(file); },
    [](void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      return kStdioFileCalls.read(bytes, size, Fails(kRead) ? count / 2 : count, file);
    },
    [](const void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      return kStdioFileCalls.write(bytes, size, Fails(kWrite) ? count / 2 : count, file);
    },
    [](std::FILE* file) { return Fails(kFlush) ? EOF : kStdioFileCalls.flush(file); },
    [](std::FILE* file) { return Fails(kError) ? 1 : kStdioFileCalls.error(file); },
    [](std::FILE* file) {
      const int closed = kStdioFileCalls.close(file);
      return Fails(kClose) ? EOF : closed;
    },
};

// A folder of this run's own, so that two test runs at once do not share one.
fs::path UniqueFolder(const std::string& stem) {
  std::random_device random;
  return fs::temp_directory_path() / (stem + "_" + std::to_string(random()) + "_" + std::to_string(random()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return {text.begin(), text.end()};
}

struct Outcome {
  int status;
  std::string log;
  std::vector<std::uint8_t> image;
};

constexpr int kShards = 8;

enum Ending { kWorkedAround, kCouldNotOpen, kCouldNotWrite };

// Which of the three accepted endings run has, against the clean run and the image before it;
// a run that has none of them fails the test.
Ending Judge(const Outcome& run, const Outcome& clean, const std::vector<std::uint8_t>& original) {
  if (run.status == 0) {
    EXPECT_EQ(run.log, clean.log);
    EXPECT_TRUE(run.image == clean.image);
    return kWorkedAround;
  }
  EXPECT_EQ(run.status, -1);
  if (run.log == "Couldn't open test.gba!\n") {
    EXPECT_TRUE(run.image == original);
    return kCouldNotOpen;
  }
  EXPECT_EQ(run.log, clean.log + "Couldn't write test.gba!\n");
  EXPECT_LE(run.image.size(), clean.image.size());
  // Block by block (the image is tens of megabytes), byte by byte where a block differs.
  constexpr std::size_t kBlock = 4096;
  const std::size_t size = std::min(run.image.size(), clean.image.size());
  for (std::size_t block = 0; block < size; block += kBlock) {
    const std::size_t length = std::min(kBlock, size - block);
    if (std::memcmp(run.image.data() + block, clean.image.data() + block, length) == 0) continue;
    for (std::size_t i = block; i < block + length; ++i) {
      const std::uint8_t before = i < original.size() ? original[i] : 0;
      if (run.image[i] != before && run.image[i] != clean.image[i]) {
        ADD_FAILURE() << "byte " << std::hex << i << " is " << int{run.image[i]};
        break;
      }
    }
  }
  return kCouldNotWrite;
}

class ImageCalls : public testing::Test {
 protected:
  fs::path dir_ = UniqueFolder("qv_image_calls_fault");
  fs::path home_ = fs::current_path();
  std::vector<std::uint8_t> original_;

  void SetUp() override {
    fs::create_directories(dir_);
    const auto put = [&](const char* name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; };
    put("qv_table_eng.txt", ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt"));
    put("qv_script_eng.txt", "000-E:Hello[END]\n001-E:Bye[END]\n");
    put("pointers1.dat", "100 FFFFFFFF\n2100000 30000 FFFFFFFF\n");
    put("qv_enemies_eng.txt", "00-E:Slime\n");
    // A slot far inside the image, one past its end, and one past the in-memory bound.
    put("qv_menus_eng.txt", "BLOCKSTART 20000 4 1\nxxxxxAb\nBLOCKSTART 660000 4 1\nxxxxxCd\nBLOCKSTART 2000010 8 1\nxxxxxEf\n");
    original_.resize(kDefaultImageSize);
    for (std::size_t i = 0; i < original_.size(); ++i) original_[i] = PatternByte(i);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  Outcome Run(int failing, Call kind = kCalls, int kindAt = 0) {
    {
      std::ofstream out("test.gba", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(original_.data()), static_cast<std::streamsize>(original_.size()));
    }
    failAt = failing;
    failKind = kind;
    failKindAt = kindAt;
    calls = 0;
    std::fill(std::begin(kindCalls), std::end(kindCalls), 0);
    testing::internal::CaptureStdout();
    RunSettings settings;
    settings.imageFile = &kFailingImageFile;
    const int status = RunInsertion(settings);
    std::fflush(stdout);
    std::string log = testing::internal::GetCapturedStdout();
    return {status, log, ReadBytes("test.gba")};
  }
};

class ImageCallsFault : public ImageCalls, public testing::WithParamInterface<int> {};

// Shard s fails the calls s + 1, s + 1 + kShards, ... of the clean run's.
TEST_P(ImageCallsFault, EveryFailedCallIsReportedOrWorkedAround) {
  const Outcome clean = Run(0);
  const int cleanCalls = calls;
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.image.size(), std::size_t{0x2000018});
  ASSERT_GE(cleanCalls, 2 * kShards);

  for (int k = GetParam() + 1; k <= cleanCalls; k += kShards) {
    SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(cleanCalls) + " fails");
    Judge(Run(k), clean, original_);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ImageCallsFault, testing::Range(0, kShards));

// The first call of each kind, failed: opening, measuring (the seek to the end, the tell) fail
// the open; any failure from the first read on is reported as a failed write.
TEST_F(ImageCalls, EachKindOfCallFailedEndsAsItShould) {
  const Outcome clean = Run(0);
  ASSERT_EQ(clean.status, 0);
  struct Case {
    Call kind;
    int at;
    Ending ending;
    const char* what;
  };
  const Case cases[] = {
      {kOpen, 1, kCouldNotOpen, "the open"},
      {kSeek, 1, kCouldNotOpen, "the seek to the end"},
      {kTell, 1, kCouldNotOpen, "the tell"},
      {kSeek, 2, kCouldNotWrite, "the seek before the first read"},
      {kRead, 1, kCouldNotWrite, "the first read"},
      {kWrite, 1, kCouldNotWrite, "the first write"},
      {kFlush, 1, kCouldNotWrite, "the flush"},
      {kError, 1, kCouldNotWrite, "the error check"},
      {kClose, 1, kCouldNotWrite, "the close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Run(0, c.kind, c.at);
    EXPECT_GE(kindCalls[c.kind], c.at);
    EXPECT_EQ(Judge(run, clean, original_), c.ending);
  }
}

}  // namespace
