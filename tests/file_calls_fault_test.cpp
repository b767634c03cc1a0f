// Every C library call that the run makes on its files can fail: a full disk, a quota, a file
// that shrank, a stream whose end cannot be found, a read error. A clean run's calls are counted,
// then each one in turn is made to fail, one per run (transient), and from it on every call
// (persistent); the calls are dealt out to a few shards that run side by side.
//
// The image's calls: every run must end in one of three ways: the failure was worked around
// (the clean run's log and image); the image could not be opened ("Couldn't open test.gba!",
// status -1, the image unchanged); or status -1 with "Couldn't write test.gba!" once after what
// a clean run logs, and every byte of the image its original value or its clean-run value.
//
// The text files' calls, in the same three ways: worked around; a file could not be opened, or
// not read at its start (the table and the pointer list are read whole: anywhere), and the run
// is that of the folder without it; or a read failed partway, and the run stopped with
// "Couldn't read FILE!" after part of what that run logs, status -1 and the image unchanged.
// Nothing else may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "insertion/run.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

enum Call { kOpen, kSeek, kTell, kRead, kWrite, kFlush, kError, kClose, kCalls };

// A failed call: its kind, the file it was made on, and how many reads of that file had been
// made (the failed one included).
struct Failure {
  Call kind;
  std::string path;
  int reads;
};

// Which calls of one table of file calls fail: the failAt-th of all (counting from 1; 0: none),
// and with persistent every call after it too; or the failKindAt-th of kind failKind. calls
// counts the calls made, kindCalls those of each kind.
struct Faults {
  int failAt = 0;
  bool persistent = false;
  Call failKind = kCalls;
  int failKindAt = 0;
  int calls = 0;
  int kindCalls[kCalls] = {};
  // The open streams: their paths, their reads so far, and whether a failed read left the
  // stream's error flag set, as the C library's does.
  struct Stream {
    std::string path;
    int reads = 0;
    bool errored = false;
  };
  std::map<std::FILE*, Stream> streams;
  std::vector<Failure> failures;

  void Reset(int at, bool fromThenOn, Call kind = kCalls, int kindAt = 0) {
    *this = Faults{};
    failAt = at;
    persistent = fromThenOn;
    failKind = kind;
    failKindAt = kindAt;
  }
  bool Fails(Call kind, std::FILE* file, const char* path = nullptr) {
    ++calls;
    ++kindCalls[kind];
    const bool fails = (failAt > 0 && (calls == failAt || (persistent && calls > failAt))) ||
                       (kind == failKind && kindCalls[kind] == failKindAt);
    if (fails) {
      const auto stream = streams.find(file);
      failures.push_back({kind, path != nullptr ? path : stream != streams.end() ? stream->second.path : "",
                          stream != streams.end() ? stream->second.reads : 0});
    }
    return fails;
  }
};

Faults imageFaults;
Faults textFaults;

// Each call fails as the C library's would: a read or a write may still have moved part of the
// bytes (and a read sets the stream's error flag), a close releases the stream.
template <Faults& faults>
const FileCalls kFailingCalls = {
    [](const char* path, const char* mode) {
      if (faults.Fails(kOpen, nullptr, path)) return static_cast<std::FILE*>(nullptr);
      std::FILE* file = kStdioFileCalls.open(path, mode);
      if (file != nullptr) faults.streams[file] = {path, 0, false};
      return file;
    },
    [](std::FILE* file, std::int64_t offset, int whence) {
      return faults.Fails(kSeek, file) ? -1 : kStdioFileCalls.seek(file, offset, whence);
    },
    [](std::FILE* file) { return faults.Fails(kTell, file) ? std::int64_t{-1} : kStdioFileCalls.tell(file); },
    [](void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      ++faults.streams[file].reads;
      const bool fails = faults.Fails(kRead, file);
      if (fails) faults.streams[file].errored = true;
      return kStdioFileCalls.read(bytes, size, fails ? count / 2 : count, file);
    },
    [](const void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      return kStdioFileCalls.write(bytes, size, faults.Fails(kWrite, file) ? count / 2 : count, file);
    },
    [](std::FILE* file) { return faults.Fails(kFlush, file) ? EOF : kStdioFileCalls.flush(file); },
    [](std::FILE* file) {
      if (faults.Fails(kError, file)) return 1;
      return faults.streams[file].errored ? 1 : kStdioFileCalls.error(file);
    },
    [](std::FILE* file) {
      const bool fails = faults.Fails(kClose, file);
      faults.streams.erase(file);
      const int closed = kStdioFileCalls.close(file);
      return fails ? EOF : closed;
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

// Which of the three accepted endings of the image's calls run has, against the clean run and
// the image before it; a run that has none of them fails the test.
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

constexpr const char* kTextFiles[] = {"qv_table_eng.txt", "qv_script_eng.txt", "pointers1.dat",
                                      "qv_enemies_eng.txt", "qv_menus_eng.txt"};

class FileCallsRun : public testing::Test {
 protected:
  fs::path dir_ = UniqueFolder("qv_file_calls_fault");
  fs::path home_ = fs::current_path();
  std::vector<std::uint8_t> original_;

  void SetUp() override {
    fs::create_directories(dir_);
    const auto put = [&](const char* name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; };
    put("qv_table_eng.txt", ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt"));
    // Comment lines between the entries make the script three reads long, so that a read can
    // fail between two entries and inside a line.
    std::string script = "000-E:Hello[END]\n";
    for (int i = 0; i < 3000; ++i) script += "# a comment line of the translators, kept between the entries\n";
    script += "001-E:Bye[END]\n";
    put("qv_script_eng.txt", script);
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

  Outcome Run(const RunSettings& settings) {
    {
      std::ofstream out("test.gba", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(original_.data()), static_cast<std::streamsize>(original_.size()));
    }
    testing::internal::CaptureStdout();
    const int status = RunInsertion(settings);
    std::fflush(stdout);
    std::string log = testing::internal::GetCapturedStdout();
    return {status, log, ReadBytes("test.gba")};
  }

  // A run whose image calls fail as given.
  Outcome RunImage(int failing, bool persistent = false, Call kind = kCalls, int kindAt = 0) {
    imageFaults.Reset(failing, persistent, kind, kindAt);
    RunSettings settings;
    settings.imageFile = &kFailingCalls<imageFaults>;
    return Run(settings);
  }

  // A run whose text files' calls fail as given.
  Outcome RunText(int failing, bool persistent) {
    textFaults.Reset(failing, persistent);
    RunSettings settings;
    settings.textFiles = &kFailingCalls<textFaults>;
    return Run(settings);
  }

  // A run of the folder without the files in missing (its bits index kTextFiles), with no call
  // failed; each is made once.
  const Outcome& RunWithout(unsigned missing) {
    const auto known = without_.find(missing);
    if (known != without_.end()) return known->second;
    const auto hide = [&](bool away) {
      for (std::size_t f = 0; f < std::size(kTextFiles); ++f) {
        if ((missing >> f & 1) == 0) continue;
        const std::string name = kTextFiles[f];
        away ? fs::rename(name, name + ".away") : fs::rename(name + ".away", name);
      }
    };
    hide(true);
    Outcome outcome = Run(RunSettings{});
    hide(false);
    return without_.emplace(missing, std::move(outcome)).first->second;
  }

  // Judges a run whose text files' calls failed as textFaults recorded: a file whose open
  // failed, or a read at its start (any read of a file read whole), is missing; a read that
  // failed later, or the error check after it, stops the run at that file.
  void JudgeText(const Outcome& run) {
    unsigned missing = 0;
    std::string stoppedAt;
    for (const Failure& failure : textFaults.failures) {
      const auto file = std::find(std::begin(kTextFiles), std::end(kTextFiles), failure.path);
      ASSERT_NE(file, std::end(kTextFiles)) << "a call on " << failure.path;
      const bool readWhole = failure.path == "qv_table_eng.txt" || failure.path == "pointers1.dat";
      if (failure.kind == kOpen || ((failure.kind == kRead || failure.kind == kError) &&
                                    (readWhole || failure.reads <= 1))) {
        missing |= 1u << (file - std::begin(kTextFiles));
      } else if ((failure.kind == kRead || failure.kind == kError) && stoppedAt.empty()) {
        stoppedAt = failure.path;
      }
    }
    const Outcome& expected = RunWithout(missing);
    if (stoppedAt.empty()) {
      EXPECT_EQ(run.status, expected.status);
      EXPECT_EQ(run.log, expected.log);
      EXPECT_TRUE(run.image == expected.image);
      return;
    }
    EXPECT_EQ(run.status, -1);
    const std::string message = "Couldn't read " + stoppedAt + "!\n";
    ASSERT_GE(run.log.size(), message.size());
    EXPECT_EQ(run.log.substr(run.log.size() - message.size()), message);
    const std::string before = run.log.substr(0, run.log.size() - message.size());
    EXPECT_EQ(expected.log.substr(0, before.size()), before);
    EXPECT_TRUE(run.image == original_);
  }

  std::map<unsigned, Outcome> without_;
};

class ImageCallsFault : public FileCallsRun, public testing::WithParamInterface<int> {};

// Shard s fails the calls s + 1, s + 1 + kShards, ... of the clean run's: each alone, and each
// with every call after it.
TEST_P(ImageCallsFault, EveryFailedCallIsReportedOrWorkedAround) {
  const Outcome clean = RunImage(0);
  const int cleanCalls = imageFaults.calls;
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.image.size(), std::size_t{0x2000018});
  ASSERT_GE(cleanCalls, 2 * kShards);

  for (int k = GetParam() + 1; k <= cleanCalls; k += kShards) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(cleanCalls) + " fails" +
                   (persistent ? ", and every one after it" : ""));
      Judge(RunImage(k, persistent), clean, original_);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ImageCallsFault, testing::Range(0, kShards));

// The first call of each kind, failed: opening, measuring (the seek to the end, the tell) fail
// the open; any failure from the first read on is reported as a failed write.
TEST_F(FileCallsRun, EachKindOfImageCallFailedEndsAsItShould) {
  const Outcome clean = RunImage(0);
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
    const Outcome run = RunImage(0, false, c.kind, c.at);
    EXPECT_GE(imageFaults.kindCalls[c.kind], c.at);
    EXPECT_EQ(Judge(run, clean, original_), c.ending);
  }
}

class TextCallsFault : public FileCallsRun, public testing::WithParamInterface<int> {};

TEST_P(TextCallsFault, EveryFailedCallIsReportedOrWorkedAround) {
  const Outcome clean = RunText(0, false);
  const int cleanCalls = textFaults.calls;
  ASSERT_EQ(clean.status, 0);
  ASSERT_TRUE(textFaults.failures.empty());
  ASSERT_GE(cleanCalls, 2 * kShards);
  without_.emplace(0u, clean);

  for (int k = GetParam() + 1; k <= cleanCalls; k += kShards) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(cleanCalls) + " fails" +
                   (persistent ? ", and every one after it" : ""));
      const Outcome run = RunText(k, persistent);
      JudgeText(run);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, TextCallsFault, testing::Range(0, kShards));

// Each way a text file's call can fail shows: a table that cannot be read is missing, a script
// whose second read fails stops the run before anything is written, and a failed close of a
// file only read changes nothing.
TEST_F(FileCallsRun, EachWayATextFileFailsShows) {
  const Outcome clean = RunText(0, false);
  ASSERT_EQ(clean.status, 0);
  const int cleanCalls = textFaults.calls;
  int seen[3] = {};  // worked around, missing, stopped
  for (int k = 1; k <= cleanCalls; ++k) {
    const Outcome run = RunText(k, false);
    ASSERT_EQ(textFaults.failures.size(), 1u);
    const Failure failure = textFaults.failures[0];
    if (run.log.find("Couldn't read ") != std::string::npos) {
      ++seen[2];
      EXPECT_EQ(run.status, -1);
      EXPECT_TRUE(run.image == original_);
    } else if (run.log == clean.log) {
      ++seen[0];
      EXPECT_EQ(failure.kind, kClose);
    } else {
      ++seen[1];
    }
    if (failure.path == "qv_table_eng.txt" && failure.kind == kRead) {
      EXPECT_EQ(run.log.substr(0, 27), "Can't open qv_table_eng.txt") << "call " << k;
    }
    if (failure.path == "qv_script_eng.txt" && failure.kind == kRead && failure.reads == 2) {
      // The first entry is read and written into memory, the image is left as it was.
      EXPECT_EQ(run.log, "\nline 000:loc:0864B4EC    00000100Couldn't read qv_script_eng.txt!\n") << "call " << k;
    }
  }
  EXPECT_EQ(seen[0], 5);  // one close of each file
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

// A check whose script cannot be read to its end says so, as an error of the file, and goes on.
TEST_F(FileCallsRun, ACheckReportsAFileItCouldNotRead) {
  RunSettings settings;
  settings.mode = ReportMode::kCheck;
  settings.textFiles = &kFailingCalls<textFaults>;
  // The read that fails is the script's second.
  Outcome check;
  for (int read = 1; read < 10; ++read) {
    textFaults.Reset(0, false, kRead, read);
    check = Run(settings);
    ASSERT_EQ(textFaults.failures.size(), 1u);
    if (textFaults.failures[0].path == "qv_script_eng.txt" && textFaults.failures[0].reads == 2) break;
  }
  ASSERT_EQ(textFaults.failures[0].path, "qv_script_eng.txt");
  ASSERT_EQ(textFaults.failures[0].reads, 2);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.log.find("qv_script_eng.txt: error: a read of the file failed partway"), std::string::npos)
      << check.log;
  EXPECT_TRUE(check.image == original_);
}

}  // namespace
