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
//
// The patch mode's calls, in the same three ways: worked around (the clean run's line and
// patch); an image could not be opened or read (its message, status 1); or the patch could not
// be written or moved into place (its message, status 1). Whatever fails, the images and the
// old patch stay as they were, and no file is left beside them but the temporary patch, when
// its removal failed too. Nothing else may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include "patch/patch_run.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// The calls of a FileCalls, and those of a PatchFileCalls.
enum Call { kOpen, kSeek, kTell, kRead, kWrite, kFlush, kError, kClose, kCalls };
enum PatchCall {
  kPatchOpen,
  kPatchMeasure,
  kPatchRead,
  kPatchGetByte,
  kPatchError,
  kPatchClose,
  kPatchCreate,
  kPatchWrite,
  kPatchSync,
  kPatchCloseNew,
  kPatchMayReplace,
  kPatchReplace,
  kPatchRemove,
  kPatchCalls
};
constexpr int kMostKinds = kPatchCalls;

// A failed call: its kind, the file it was made on, and how many reads of that file had been
// made (the failed one included).
struct Failure {
  int kind;
  std::string path;
  int reads;
};

// Which calls of one table of file calls fail: the failAt-th of all (counting from 1; 0: none),
// and with persistent every call after it too; or the failKindAt-th of kind failKind. calls
// counts the calls made, kindCalls those of each kind.
struct Faults {
  int failAt = 0;
  bool persistent = false;
  int failKind = kMostKinds;
  int failKindAt = 0;
  int calls = 0;
  int kindCalls[kMostKinds] = {};
  // The open streams: their paths, their reads so far, and whether a failed read left the
  // stream's error flag set, as the C library's does.
  struct Stream {
    std::string path;
    int reads = 0;
    bool errored = false;
  };
  std::map<std::FILE*, Stream> streams;
  std::vector<Failure> failures;

  void Reset(int at, bool fromThenOn, int kind = kMostKinds, int kindAt = 0) {
    *this = Faults{};
    failAt = at;
    persistent = fromThenOn;
    failKind = kind;
    failKindAt = kindAt;
  }
  bool Fails(int kind, std::FILE* file = nullptr, const char* path = nullptr) {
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
Faults patchFaults;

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

// The patch mode's calls fail as the system's would: errno says why, a read may still have moved
// part of the bytes (and sets the stream's error flag), a write moves none, a close releases the
// stream or descriptor, a failed move or removal leaves the files as they were.
const PatchFileCalls kFailingPatchFiles = {
    [](const SystemPath* path) {
      if (patchFaults.Fails(kPatchOpen)) return errno = EIO, static_cast<std::FILE*>(nullptr);
      return kSystemPatchFiles.open(path);
    },
    [](std::FILE* file, std::uint64_t& size, bool& regular) {
      return patchFaults.Fails(kPatchMeasure) ? (errno = EIO, -1) : kSystemPatchFiles.measure(file, size, regular);
    },
    [](void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
      const bool fails = patchFaults.Fails(kPatchRead);
      if (fails) patchFaults.streams[file].errored = true, errno = EIO;
      return kSystemPatchFiles.read(bytes, size, fails ? count / 2 : count, file);
    },
    [](std::FILE* file) {
      if (!patchFaults.Fails(kPatchGetByte)) return kSystemPatchFiles.getByte(file);
      patchFaults.streams[file].errored = true;
      errno = EIO;
      return EOF;
    },
    [](std::FILE* file) {
      if (patchFaults.Fails(kPatchError)) return 1;
      return patchFaults.streams[file].errored ? 1 : kSystemPatchFiles.error(file);
    },
    [](std::FILE* file) {
      const bool fails = patchFaults.Fails(kPatchClose);
      patchFaults.streams.erase(file);
      const int closed = kSystemPatchFiles.close(file);
      return fails ? (errno = EIO, EOF) : closed;
    },
    [](const SystemPath* path) {
      return patchFaults.Fails(kPatchCreate) ? (errno = ENOSPC, -1) : kSystemPatchFiles.create(path);
    },
    [](int file, const void* bytes, std::size_t count) {
      if (!patchFaults.Fails(kPatchWrite)) return kSystemPatchFiles.write(file, bytes, count);
      errno = ENOSPC;
      return std::int64_t{-1};
    },
    [](int file) { return patchFaults.Fails(kPatchSync) ? (errno = EIO, -1) : kSystemPatchFiles.sync(file); },
    [](int file) {
      const bool fails = patchFaults.Fails(kPatchCloseNew);
      const int closed = kSystemPatchFiles.closeNew(file);
      return fails ? (errno = EIO, -1) : closed;
    },
    [](const SystemPath* path) { return patchFaults.Fails(kPatchMayReplace) ? EACCES : kSystemPatchFiles.mayReplace(path); },
    [](const SystemPath* from, const SystemPath* to) {
      return patchFaults.Fails(kPatchReplace) ? EXDEV : kSystemPatchFiles.replace(from, to);
    },
    [](const SystemPath* path) {
      return patchFaults.Fails(kPatchRemove) ? (errno = EBUSY, -1) : kSystemPatchFiles.remove(path);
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

// The project file is not in the folder: a run only tries to open it.
constexpr const char* kTextFiles[] = {"qv_table_eng.txt",   "qv_script_eng.txt", "pointers1.dat",
                                      "qv_enemies_eng.txt", "qv_menus_eng.txt",  "qv_project.txt"};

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
        std::error_code absent;  // a file that the folder does not hold stays away
        away ? fs::rename(name, name + ".away", absent) : fs::rename(name + ".away", name, absent);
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
      const bool readWhole = failure.path == "qv_table_eng.txt" || failure.path == "pointers1.dat" ||
                             failure.path == "qv_project.txt";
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
      // A close of a file only read, or the open of the project file that the folder lacks.
      EXPECT_TRUE(failure.kind == kClose || (failure.kind == kOpen && failure.path == "qv_project.txt"))
          << failure.path << " call kind " << failure.kind;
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
  EXPECT_EQ(seen[0], 6);  // one close of each file, and the project file's open
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

// A project file that is there but cannot be opened or read is no missing file: the run would
// go on without the settings the project has, so a real run says so and writes nothing; a failed
// close of it changes nothing.
TEST_F(FileCallsRun, AProjectFileThatCannotBeReadStopsTheRun) {
  const Outcome without = RunText(0, false);
  std::ofstream("qv_project.txt", std::ios::binary) << "box 28 3\nwrap\n";
  const Outcome clean = RunText(0, false);
  ASSERT_EQ(clean.status, 0);
  EXPECT_EQ(clean.log, without.log);
  const int cleanCalls = textFaults.calls;
  int reads = 0;
  for (int k = 1; k <= cleanCalls; ++k) {
    const Outcome run = RunText(k, false);
    ASSERT_EQ(textFaults.failures.size(), 1u);
    const Failure failure = textFaults.failures[0];
    if (failure.path != "qv_project.txt") continue;
    SCOPED_TRACE("call " + std::to_string(k) + " of the project file, kind " + std::to_string(failure.kind));
    if (failure.kind == kRead || failure.kind == kError) {
      ++reads;
      EXPECT_EQ(run.status, -1);
      EXPECT_EQ(run.log, "Couldn't read qv_project.txt!\n");
      EXPECT_TRUE(run.image == original_);
    } else if (failure.kind == kOpen) {
      EXPECT_EQ(run.status, -1);
      EXPECT_EQ(run.log, "Couldn't open qv_project.txt!\n");
      EXPECT_TRUE(run.image == original_);
    } else {
      EXPECT_EQ(run.status, clean.status);
      EXPECT_EQ(run.log, clean.log);
      EXPECT_TRUE(run.image == clean.image);
    }
  }
  EXPECT_GT(reads, 0);
  fs::remove("qv_project.txt");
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

namespace {

struct PatchOutcome {
  int status;
  std::string out;
  std::string errors;
  std::vector<std::uint8_t> patch;
  std::vector<std::string> others;  // the folder's other files
};

// The patch mode in a folder of its own: a clean image, a changed one, and an old patch.
class PatchCalls : public testing::Test {
 protected:
  fs::path dir_ = UniqueFolder("qv_patch_calls_fault");
  fs::path home_ = fs::current_path();
  std::vector<std::uint8_t> clean_;
  std::vector<std::uint8_t> test_;
  const std::vector<std::uint8_t> oldPatch_{'o', 'l', 'd'};

  void SetUp() override {
    fs::create_directories(dir_);
    fs::current_path(dir_);
    clean_.resize(0x30000);
    for (std::size_t i = 0; i < clean_.size(); ++i) clean_[i] = PatternByte(i);
    test_ = clean_;
    for (std::size_t i = 0x1000; i < 0x1400; ++i) test_[i] = static_cast<std::uint8_t>(i * 7);
    test_.resize(test_.size() + 0x800, 0x5A);
    Put("clean.gba", clean_);
    Put("test.gba", test_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  static void Put(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  PatchOutcome Run(int failing, bool persistent, int kind = kMostKinds, int kindAt = 0) {
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != "clean.gba" && name != "test.gba") fs::remove(entry.path());
    }
    Put("translation.bps", oldPatch_);
    patchFaults.Reset(failing, persistent, kind, kindAt);
    PatchSettings settings = PatchSettingsFor(false, "", "");
    settings.files = &kFailingPatchFiles;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunPatch(settings);
    std::fflush(stdout);
    std::fflush(stderr);
    PatchOutcome outcome{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr(),
                         ReadBytes("translation.bps"), {}};
    EXPECT_TRUE(ReadBytes("clean.gba") == clean_);
    EXPECT_TRUE(ReadBytes("test.gba") == test_);
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != "clean.gba" && name != "test.gba" && name != "translation.bps") outcome.others.push_back(name);
    }
    return outcome;
  }
};

enum PatchEnding { kPatchWorkedAround, kImageUnread, kPatchNotWritten };

// Which of the three accepted endings run has, against the clean run.
PatchEnding JudgePatch(const PatchOutcome& run, const PatchOutcome& clean,
                       const std::vector<std::uint8_t>& oldPatch) {
  bool removalFailed = false;
  for (const Failure& failure : patchFaults.failures) removalFailed = removalFailed || failure.kind == kPatchRemove;
  if (!run.others.empty()) {
    EXPECT_TRUE(removalFailed) << run.others[0] << " is left";
    EXPECT_EQ(run.others.size(), 1u);
    EXPECT_NE(run.others[0].find(".tmp"), std::string::npos) << run.others[0];
  }
  if (run.status == 0) {
    EXPECT_EQ(run.out, clean.out);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.patch == clean.patch);
    return kPatchWorkedAround;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.patch == oldPatch);
  // One message a line, each about one of the files.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.errors.size();) {
    const std::size_t end = run.errors.find('\n', at);
    lines.push_back(run.errors.substr(at, end - at));
    at = end == std::string::npos ? run.errors.size() : end + 1;
  }
  EXPECT_FALSE(lines.empty());
  const auto about = [](const std::string& line, const char* file) {
    return line.rfind(std::string(file) + ": error: ", 0) == 0;
  };
  if (!lines.empty() && about(lines[0], "translation.bps")) {
    EXPECT_EQ(lines.size(), 1u) << run.errors;
    return kPatchNotWritten;
  }
  EXPECT_LE(lines.size(), 2u) << run.errors;
  for (const std::string& line : lines) EXPECT_TRUE(about(line, "clean.gba") || about(line, "test.gba")) << line;
  return kImageUnread;
}

TEST_F(PatchCalls, EveryFailedCallIsReportedOrWorkedAround) {
  const PatchOutcome clean = Run(0, false);
  const int cleanCalls = patchFaults.calls;
  ASSERT_EQ(clean.status, 0) << clean.errors;
  ASSERT_TRUE(clean.others.empty());
  ASSERT_FALSE(clean.patch == oldPatch_);
  ASSERT_GE(cleanCalls, 20);
  int endings[3] = {};
  for (int k = 1; k <= cleanCalls; ++k) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(cleanCalls) + " fails" +
                   (persistent ? ", and every one after it" : ""));
      ++endings[JudgePatch(Run(k, persistent), clean, oldPatch_)];
    }
  }
  // Each ending is met: a failed close of an image read whole is worked around, the images'
  // calls come first, the patch's last.
  EXPECT_GT(endings[kPatchWorkedAround], 0);
  EXPECT_GT(endings[kImageUnread], 0);
  EXPECT_GT(endings[kPatchNotWritten], 0);
}

// The first call of each kind, failed, ends as that call's place says.
TEST_F(PatchCalls, EachKindOfCallFailedEndsAsItShould) {
  const PatchOutcome clean = Run(0, false);
  ASSERT_EQ(clean.status, 0);
  struct Case {
    PatchCall kind;
    int at;
    PatchEnding ending;
    const char* what;
  };
  const Case cases[] = {
      {kPatchOpen, 1, kImageUnread, "the open of clean.gba"},
      {kPatchMeasure, 2, kImageUnread, "the measure of test.gba"},
      {kPatchRead, 1, kImageUnread, "the read of clean.gba"},
      {kPatchGetByte, 2, kImageUnread, "the look past test.gba's end"},
      {kPatchError, 1, kImageUnread, "the error check after a read"},
      {kPatchOpen, 3, kPatchNotWritten, "the open of the patch written, to read it back"},
      {kPatchCreate, 1, kPatchNotWritten, "the creation of the patch"},
      {kPatchWrite, 1, kPatchNotWritten, "the write"},
      {kPatchSync, 1, kPatchNotWritten, "the sync"},
      {kPatchCloseNew, 1, kPatchNotWritten, "the close of the written patch"},
      {kPatchMayReplace, 1, kPatchNotWritten, "the look at the old patch"},
      {kPatchReplace, 1, kPatchNotWritten, "the move over the old patch"},
      {kPatchClose, 1, kPatchWorkedAround, "a close of a file read whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PatchOutcome run = Run(0, false, c.kind, c.at);
    EXPECT_EQ(patchFaults.failures.size(), 1u);
    EXPECT_EQ(JudgePatch(run, clean, oldPatch_), c.ending) << run.errors;
  }
}

}  // namespace
