// Every call the image makes on its file can fail: a full disk, a quota, a file that shrank. A
// clean run's calls are counted, then each one in turn is made to fail, one per run. Every run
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
#include <string>
#include <vector>

#include "insertion/run.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Which call fails (counting from 1; 0: none), and how many were made.
int failAt = 0;
int calls = 0;

bool Fails() { return ++calls == failAt; }

const ImageFile kFailingImageFile = {
    [](const char* path, const char* mode) { return Fails() ? nullptr : kStdioImageFile.open(path, mode); },
    [](std::FILE* file, std::uint64_t& size) { return !Fails() && kStdioImageFile.size(file, size); },
    [](void* bytes, std::size_t count, std::FILE* file) {
      // A failed read may still have delivered part of the bytes.
      return Fails() ? kStdioImageFile.read(bytes, count / 2, file) : kStdioImageFile.read(bytes, count, file);
    },
    [](std::FILE* file, std::uint64_t offset) { return !Fails() && kStdioImageFile.seek(file, offset); },
    [](const void* bytes, std::size_t count, std::FILE* file) {
      return Fails() ? kStdioImageFile.write(bytes, count / 2, file) : kStdioImageFile.write(bytes, count, file);
    },
    [](std::FILE* file) { return !Fails() && kStdioImageFile.flush(file); },
    [](std::FILE* file) {
      const int closed = kStdioImageFile.close(file);
      return Fails() ? EOF : closed;
    },
};

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return {text.begin(), text.end()};
}

struct Outcome {
  int status;
  std::string log;
  std::vector<std::uint8_t> image;
};

class ImageCallsFault : public testing::Test {
 protected:
  fs::path dir_ = fs::temp_directory_path() / "qv_image_calls_fault";
  fs::path home_ = fs::current_path();
  std::vector<std::uint8_t> original_;

  void SetUp() override {
    fs::remove_all(dir_);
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

  Outcome Run(int failing) {
    {
      std::ofstream out("test.gba", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(original_.data()), static_cast<std::streamsize>(original_.size()));
    }
    failAt = failing;
    calls = 0;
    testing::internal::CaptureStdout();
    RunSettings settings;
    settings.imageFile = &kFailingImageFile;
    const int status = RunInsertion(settings);
    std::fflush(stdout);
    std::string log = testing::internal::GetCapturedStdout();
    return {status, log, ReadBytes("test.gba")};
  }
};

TEST_F(ImageCallsFault, EveryFailedCallIsReportedOrWorkedAround) {
  const Outcome clean = Run(0);
  const int cleanCalls = calls;
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.image.size(), std::size_t{0x2000018});
  ASSERT_GE(cleanCalls, 8);

  int reported = 0;
  for (int k = 1; k <= cleanCalls; ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(cleanCalls) + " fails");
    const Outcome run = Run(k);
    if (run.status == 0) {
      EXPECT_EQ(run.log, clean.log);
      EXPECT_TRUE(run.image == clean.image);
    } else if (run.log == "Couldn't open test.gba!\n") {
      EXPECT_EQ(run.status, -1);
      EXPECT_TRUE(run.image == original_);
    } else {
      ++reported;
      EXPECT_EQ(run.status, -1);
      EXPECT_EQ(run.log, clean.log + "Couldn't write test.gba!\n");
      ASSERT_LE(run.image.size(), clean.image.size());
      // Block by block (the image is tens of megabytes), byte by byte where a block differs.
      constexpr std::size_t kBlock = 4096;
      for (std::size_t block = 0; block < run.image.size(); block += kBlock) {
        const std::size_t length = std::min(kBlock, run.image.size() - block);
        if (std::memcmp(run.image.data() + block, clean.image.data() + block, length) == 0) continue;
        for (std::size_t i = block; i < block + length; ++i) {
          const std::uint8_t before = i < original_.size() ? original_[i] : 0;
          if (run.image[i] != before && run.image[i] != clean.image[i]) {
            ADD_FAILURE() << "byte " << std::hex << i << " is " << int{run.image[i]};
            break;
          }
        }
      }
    }
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
