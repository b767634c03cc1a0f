// The images kept whole, with real processes and real files: a run locks test.gba while it has it
// open for update and a check or a patch waits for it (and the other way round); test.gba that is
// clean.gba under another name is never written; a log that cannot be written fails the run; an
// image larger than a cartridge, an unreadable clean.gba, a pipe or a device in an image's place,
// test.gba that another program (an emulator) holds open on Windows, and names that are not UTF-8.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "patch/bps_apply.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw; }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFileText(path);
  return {text.begin(), text.end()};
}

// A folder of the test's own, removed afterwards; the project is in work/.
struct Folder {
  fs::path root = UniqueTempPath("qv_image_safety");
  fs::path work = root / "work";
  Folder() { fs::create_directories(work); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code error;
    fs::permissions(work, fs::perms::owner_all, error);
    fs::remove_all(root, error);
  }
};

// A small project: one entry with its slot, the patterned image, and clean.gba the same bytes.
void WriteProject(const fs::path& dir, const std::string& script = "000-E:Ab[END]\n") {
  WriteFile(dir / "qv_table_eng.txt", ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt"));
  WriteFile(dir / "qv_script_eng.txt", script);
  WriteFile(dir / "pointers1.dat", "100 FFFFFFFF\n");
  const std::vector<std::uint8_t> image = PreparedImage(kDefaultImageSize, {});
  WriteFile(dir / "clean.gba", std::string(image.begin(), image.end()));
  WriteFile(dir / "test.gba", std::string(image.begin(), image.end()));
}

// Runs the tool in the folder's work/ with args, with the runner's retry of Wine's own failures.
// The image is read afterwards only where it is small (image: false leaves it unread).
ToolOutcome RunIn(const Folder& folder, const std::string& args, const std::string& prefix = "", bool image = true) {
  const fs::path nothing = folder.root / "nothing";
  fs::create_directories(nothing);
  return RunToolInFolder(folder.work, folder.root / "stdout.log", prefix + ToolCommand() + " " + args,
                         image ? folder.work : nothing);
}

// Whether text begins with start; what it reads when it does not.
testing::AssertionResult BeginsWith(const std::string& text, const std::string& start) {
  if (text.rfind(start, 0) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "it reads: " << text;
}

// Whether text is one line, which begins with start.
testing::AssertionResult OneLineBeginningWith(const std::string& text, const std::string& start) {
  if (text.find('\n') + 1 == text.size()) return BeginsWith(text, start);
  return testing::AssertionFailure() << "not one line: " << text;
}

constexpr const char* kLockedRun =
    "Couldn't open test.gba!\nCouldn't lock test.gba: another program is using it (an emulator, another "
    "qv_insert?); nothing was written\n";
constexpr const char* kLockedCheck = "test.gba: error: is locked by another program";
constexpr const char* kLockedPatch =
    "test.gba: error: is locked by another program (an emulator that has it open, a qv_insert run writing it?); make "
    "the patch once that has finished; nothing was changed\n";

// A run that has its lock and cannot finish: its log goes to a pipe that is not read, and fills
// it. Started once more when Wine's loader fails it before the program runs.
struct BlockedRun {
  std::FILE* log = nullptr;
  fs::path errors;
  BlockedRun(const Folder& folder) : errors(folder.root / "blocked.err") {
    for (int run = 0; run < 2 && log == nullptr; ++run) {
      const std::string command =
          "cd " + Quote(folder.work.string()) + " && " + ToolCommand() + " 2> " + Quote(errors.string());
      log = popen(command.c_str(), "r");
      // Its first byte is written once the run has the image open, locked.
      if (log != nullptr && std::fgetc(log) == EOF) {
        pclose(log);
        log = nullptr;
      }
    }
  }
  // Reads the rest of the log, which lets the run end; its exit status.
  int Finish() {
    while (std::fgetc(log) != EOF) {
    }
    return StatusOf(pclose(log));
  }
};

// A script whose log is far larger than a pipe and the log's buffer hold: every character of it
// is one the table has no code for, a line of the log each.
std::string LongLogScript() {
  std::string script;
  for (int k = 0; k < 8; ++k) script += "00" + std::to_string(k) + "-E:" + std::string(4900, '~') + "[END]\n";
  return script;
}

TEST(ImageSafety, ARunHoldsTheImageLockedUntilItEnds) {
  Folder folder;
  WriteProject(folder.work, LongLogScript());
  const std::vector<std::uint8_t> before = ReadBytes(folder.work / "test.gba");
  BlockedRun blocked(folder);
  ASSERT_NE(blocked.log, nullptr);

  // The check and the patch wait for the run a short while, then give up without reading it.
  const ToolOutcome check = RunIn(folder, "--check");
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(BeginsWith(check.log, kLockedCheck));
  EXPECT_NE(check.log.find("  image: not opened\n"), std::string::npos);
  const ToolOutcome patch = RunIn(folder, "--patch");
  EXPECT_EQ(patch.status, 1);
  EXPECT_EQ(patch.errors, kLockedPatch);
  EXPECT_EQ(patch.log, "");
  // A second run writes nothing.
  const ToolOutcome second = RunIn(folder, "");
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(second.log, kLockedRun);
  EXPECT_TRUE(second.image == before);
  EXPECT_FALSE(fs::exists(folder.work / "translation.bps"));

  EXPECT_EQ(blocked.Finish(), 0);
  EXPECT_EQ(ReadFileText(blocked.errors), "");
  // Once it has ended, its image is there to patch.
  EXPECT_EQ(RunIn(folder, "--patch").status, 0);
}

// On Windows a program that has test.gba open and shares it with no writer (an emulator) makes
// the open for update fail: the run and the check name it as they name a lock.
TEST(ImageSafety, AnImageAnEmulatorHoldsOpenIsNamedOnWindows) {
  if (!ToolIsWindowsProgram()) GTEST_SKIP() << "only Windows refuses an open that another program does not share";
  Folder folder;
  WriteProject(folder.work);
  const std::vector<std::uint8_t> before = ReadBytes(folder.work / "test.gba");
  // The holder is built beside the Windows program, and runs in the same Wine.
  std::string holder = ToolCommand();
  const std::string program = "insertion/qv_insert.exe";
  const std::size_t at = holder.rfind(program);
  ASSERT_NE(at, std::string::npos) << holder;
  holder.replace(at, program.size(), "hold_file.exe");
  const std::string command = "cd " + Quote(folder.work.string()) + " && " + holder + " test.gba release";
  std::FILE* held = popen(command.c_str(), "r");
  ASSERT_NE(held, nullptr);
  std::array<char, 16> line{};
  const bool holding = std::fgets(line.data(), static_cast<int>(line.size()), held) != nullptr;
  const ToolOutcome check = holding ? RunIn(folder, "--check") : ToolOutcome{};
  const ToolOutcome run = holding ? RunIn(folder, "") : ToolOutcome{};
  WriteFile(folder.work / "release", "");
  EXPECT_EQ(StatusOf(pclose(held)), 0);
  ASSERT_TRUE(holding);
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(BeginsWith(check.log, kLockedCheck)) << check.log;
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.log, kLockedRun);
  EXPECT_TRUE(run.image == before);
}

TEST(ImageSafety, ARunWaitsAShortWhileForAReadersLock) {
  if (ToolIsWindowsProgram()) GTEST_SKIP() << "the lock is held by flock(1), a Linux program";
  Folder folder;
  WriteProject(folder.work);
  const fs::path image = folder.work / "test.gba";
  const std::vector<std::uint8_t> before = ReadBytes(image);
  const std::string hold = "flock --shared " + Quote(image.string()) + " sh -c 'echo held; sleep ";
  {
    // Held for longer than the run waits: it gives up, and has written nothing.
    std::FILE* holder = popen((hold + "6'").c_str(), "r");
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(std::fgetc(holder), EOF);
    const auto start = std::chrono::steady_clock::now();
    const ToolOutcome run = RunIn(folder, "");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.log, kLockedRun);
    EXPECT_TRUE(run.image == before);
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    // Another reader shares it.
    EXPECT_EQ(RunIn(folder, "--check").log.find(kLockedCheck), std::string::npos);
    pclose(holder);
  }
  {
    // Given back within the wait: the run goes on.
    std::FILE* holder = popen((hold + "0.5'").c_str(), "r");
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(std::fgetc(holder), EOF);
    const ToolOutcome run = RunIn(folder, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.log.find("line 000:loc:0864B4EC    00000100"), std::string::npos);
    EXPECT_FALSE(run.image == before);
    pclose(holder);
  }
}

// How many times the race runs (QV_RACE_RUNS, by default a few).
int RaceRuns() {
  const char* runs = std::getenv("QV_RACE_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 4;
}

TEST(ImageSafety, APatchMadeWhileARunWritesIsNeverWrong) {
  if (ToolIsWindowsProgram()) GTEST_SKIP() << "the race is timed by Linux processes";
  Folder folder;
  ProjectOptions options;
  GeneratedProject expected;
  ASSERT_TRUE(GenerateProject(folder.work, options, expected));
  const fs::path clean = folder.work / "clean.gba";
  const fs::path test = folder.work / "test.gba";
  const fs::path patchFile = folder.work / "translation.bps";
  fs::copy_file(test, clean);
  const std::vector<std::uint8_t> cleanBytes = ReadBytes(clean);
  const std::string run = "cd " + Quote(folder.work.string()) + " && " + ToolCommand() + " > /dev/null";
  const std::string patch = "cd " + Quote(folder.work.string()) + " && " + ToolCommand() + " --patch > " +
                            Quote((folder.root / "patch.out").string()) + " 2>&1";
  // How long a run takes, to spread the patch's start over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(StatusOf(std::system(run.c_str())), 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(7);
  int written = 0;
  for (int k = 0; k < RaceRuns(); ++k) {
    SCOPED_TRACE("race " + std::to_string(k));
    fs::copy_file(clean, test, fs::copy_options::overwrite_existing);
    fs::remove(patchFile);
    std::FILE* running = popen(run.c_str(), "r");
    ASSERT_NE(running, nullptr);
    const auto delay = std::uniform_int_distribution<long long>(0, runTime.count() * 5 / 4)(random);
    usleep(static_cast<useconds_t>(delay));
    const int patched = StatusOf(std::system(patch.c_str()));
    ASSERT_EQ(StatusOf(pclose(running)), 0);
    const std::string said = ReadFileText(folder.root / "patch.out");
    if (patched != 0) {
      // Before the run (nothing to release yet), or the run's lock held longer than the wait.
      EXPECT_TRUE(said.find("nothing to release") != std::string::npos || said == kLockedPatch) << said;
      continue;
    }
    ++written;
    std::vector<std::uint8_t> result;
    ASSERT_EQ(ApplyBpsPatch(ReadBytes(patchFile), cleanBytes, result, 1 << 26), BpsApplied::kApplied);
    EXPECT_TRUE(result == ReadBytes(test)) << "the patch does not give the test.gba that the run left";
  }
  std::printf("%d of %d races wrote a patch\n", written, RaceRuns());
}

TEST(ImageSafety, TestGbaThatIsCleanGbaIsNeverWritten) {
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
    Folder folder;
    WriteProject(folder.work);
    const fs::path clean = folder.work / "clean.gba";
    fs::remove(folder.work / "test.gba");
    const fs::path test = folder.work / "test.gba";
    hard ? fs::create_hard_link(clean, test) : fs::create_symlink("clean.gba", test);
    const std::vector<std::uint8_t> before = ReadBytes(clean);
    const auto time = fs::last_write_time(clean);

    const ToolOutcome run = RunIn(folder, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.log,
              "Couldn't open test.gba!\nCouldn't use test.gba: it is the same file as clean.gba (a link to it), and "
              "the run never writes the clean copy; nothing was written\n");
    EXPECT_TRUE(ReadBytes(clean) == before);
    EXPECT_EQ(fs::last_write_time(clean), time);

    const ToolOutcome check = RunIn(folder, "--check");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(BeginsWith(check.log,
                           "test.gba: error: is the same file as clean.gba (a link to it): a real run stops here and "
                           "writes nothing"));
    const ToolOutcome patch = RunIn(folder, "--patch");
    EXPECT_EQ(patch.status, 1);
    EXPECT_TRUE(BeginsWith(patch.errors,
                           "test.gba: error: is the same file as clean.gba (a link to it): there is nothing to "
                           "compare"));
    EXPECT_FALSE(fs::exists(folder.work / "translation.bps"));
    EXPECT_TRUE(ReadBytes(clean) == before);
  }
}

TEST(ImageSafety, TestGbaThatLinksToAnotherFileIsWritten) {
  Folder folder;
  WriteProject(folder.work);
  const ToolOutcome alone = RunIn(folder, "");
  ASSERT_EQ(alone.status, 0);
  fs::copy_file(folder.work / "clean.gba", folder.work / "test.gba", fs::copy_options::overwrite_existing);
  fs::rename(folder.work / "test.gba", folder.work / "image.gba");
  fs::create_symlink("image.gba", folder.work / "test.gba");
  const std::vector<std::uint8_t> clean = ReadBytes(folder.work / "clean.gba");

  const ToolOutcome linked = RunIn(folder, "");
  EXPECT_EQ(linked.status, 0);
  EXPECT_EQ(linked.log, alone.log);
  EXPECT_TRUE(linked.image == alone.image);
  EXPECT_TRUE(ReadBytes(folder.work / "clean.gba") == clean);
  EXPECT_EQ(RunIn(folder, "--patch").status, 0);
}

// Runs the tool in folder with its standard output on /dev/full, which takes no byte.
ToolOutcome RunIntoFullDisk(const Folder& folder, const std::string& args) {
  const fs::path errors = folder.root / "full.err";
  ToolOutcome outcome;
  for (int run = 0; run < 2; ++run) {
    const std::string command = "cd " + Quote(folder.work.string()) + " && " + ToolCommand() + " " + args +
                                " > /dev/full 2> " + Quote(errors.string());
    outcome.status = StatusOf(std::system(command.c_str()));
    outcome.errors = ToolIsWindowsProgram() ? FromText(ReadFileText(errors)) : ReadFileText(errors);
    if (!ToolIsWindowsProgram() || !IsWineLoaderFailure(outcome.status, "", outcome.errors)) break;
  }
  outcome.image = ReadBytes(folder.work / "test.gba");
  return outcome;
}

TEST(ImageSafety, OutputThatCannotBeWrittenFailsEveryMode) {
  // A project that the check finds nothing wrong with, and one whose log fills many buffers.
  for (const bool longLog : {false, true}) {
    SCOPED_TRACE(longLog ? "a long log" : "a short log");
    Folder folder;
    WriteProject(folder.work, longLog ? LongLogScript() : "000-E:Ab[END]\n");
    if (!longLog) {
      ASSERT_EQ(RunIn(folder, "--check").status, 0);
    }
    const std::string reason = " (No space left on device)";

    const ToolOutcome check = RunIntoFullDisk(folder, "--check");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(
        OneLineBeginningWith(check.errors, "qv_insert: the check's report could not be written to standard output"));

    // The run writes the image all the same: the log is the record, the image is as it should be.
    const ToolOutcome run = RunIntoFullDisk(folder, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(OneLineBeginningWith(run.errors, "qv_insert: the log could not be written to standard output"));
    if (!longLog) {
      EXPECT_EQ(run.errors, "qv_insert: the log could not be written to standard output" + reason +
                                "; test.gba holds what the run wrote\n");
    }
    fs::copy_file(folder.work / "clean.gba", folder.work / "test.gba", fs::copy_options::overwrite_existing);
    const ToolOutcome logged = RunIn(folder, "");
    EXPECT_EQ(logged.status, 0);
    EXPECT_TRUE(run.image == logged.image);

    const ToolOutcome patch = RunIntoFullDisk(folder, "--patch");
    EXPECT_EQ(patch.status, 1);
    // (Where the C library writes the line at once, the failure's reason is gone by the end.)
    EXPECT_TRUE(
        OneLineBeginningWith(patch.errors, "qv_insert: the patch's report could not be written to standard output"));
    for (const char* args : {"--help", "--version"}) {
      EXPECT_EQ(RunIntoFullDisk(folder, args).status, 1) << args;
    }
  }
}

TEST(ImageSafety, ImagesLargerThanACartridgeAreCheckErrors) {
  struct Case {
    const char* image;
    std::uintmax_t size;
    const char* said;  // the line's start, or "" for none
  };
  const Case cases[] = {
      {"test.gba", 0x2000000, ""},
      {"test.gba", 0x2000001, "test.gba: error: the image is 0x2000001 bytes, larger than the largest cartridge "
                              "(0x2000000 bytes): the game sees nothing past its end"},
      {"test.gba", std::uintmax_t{4} << 30, "test.gba: error: the image is 0x100000000 bytes, larger than the "
                                            "largest cartridge (0x2000000 bytes)"},
      {"clean.gba", 0x2000001, "clean.gba: error: the image is 0x2000001 bytes, larger than the largest cartridge "
                               "(0x2000000 bytes): it is no game image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " of " + std::to_string(c.size) + " bytes");
    Folder folder;
    WriteProject(folder.work);
    fs::resize_file(folder.work / c.image, c.size);
    const ToolOutcome check = RunIn(folder, "--check", "", false);
    const std::string said = c.said;
    EXPECT_EQ(check.status, said.empty() ? 0 : 1);
    EXPECT_EQ(check.log.find("larger than the largest cartridge") != std::string::npos, !said.empty()) << check.log;
    if (!said.empty()) {
      EXPECT_NE(("\n" + check.log).find("\n" + said), std::string::npos) << check.log;
    }
  }
  // The patch refuses such an image, and points to what the check now says.
  Folder folder;
  WriteProject(folder.work);
  fs::resize_file(folder.work / "test.gba", 0x2000001);
  const ToolOutcome patch = RunIn(folder, "--patch", "", false);
  EXPECT_EQ(patch.status, 1);
  EXPECT_NE(patch.errors.find("; qv_insert --check says so too"), std::string::npos) << patch.errors;
}

// The start of the check's error about clean.gba, for a clean.gba that cannot be read.
std::string CleanUnreadable(const std::string& reason) {
  return "clean.gba: error: cannot be read (" + reason + "): the script's room is read from test.gba instead";
}

TEST(ImageSafety, ACleanGbaThatCannotBeReadIsACheckError) {
  std::string prefix;
  if (geteuid() == 0) {
    // Root reads any file: the check runs as an ordinary user, who may not read it.
    if (!fs::exists("/usr/sbin/runuser")) GTEST_SKIP() << "root reads any file, and runuser is missing";
    prefix = "/usr/sbin/runuser -u nobody -- ";
  }
  Folder folder;
  WriteProject(folder.work);
  fs::permissions(folder.root, fs::perms::all);
  fs::permissions(folder.work, fs::perms::all);
  fs::permissions(folder.work / "test.gba", fs::perms::all);
  fs::permissions(folder.work / "clean.gba", fs::perms::none);
  const ToolOutcome check = RunIn(folder, "--check", prefix);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.log.find("\n" + CleanUnreadable("Permission denied")), std::string::npos) << check.log;
  EXPECT_EQ(check.log.find("test.gba: error"), std::string::npos) << check.log;

  // Readable, or none at all: nothing said of it.
  fs::permissions(folder.work / "clean.gba", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunIn(folder, "--check", prefix).log.find("clean.gba: error"), std::string::npos);
  fs::remove(folder.work / "clean.gba");
  EXPECT_EQ(RunIn(folder, "--check", prefix).log.find("clean.gba"), std::string::npos);
  // A folder, or a link to nothing.
  fs::create_directory(folder.work / "clean.gba");
  EXPECT_NE(RunIn(folder, "--check").log.find("\n" + CleanUnreadable("it is a folder, not a file")), std::string::npos);
  fs::remove(folder.work / "clean.gba");
  fs::create_symlink("no_such.gba", folder.work / "clean.gba");
  EXPECT_NE(RunIn(folder, "--check").log.find("\n" + CleanUnreadable("No such file or directory")), std::string::npos);
}

TEST(ImageSafety, AnImageThatIsNoFileIsRefusedAtOnce) {
  const std::string notAFile = "cannot be read (it is not a file but a device or a pipe)";
  for (const char* image : {"test.gba", "clean.gba"}) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(image) + (pipe ? " a pipe" : " a device"));
      Folder folder;
      WriteProject(folder.work);
      const fs::path path = folder.work / image;
      fs::remove(path);
      if (pipe) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      } else {
        fs::create_symlink("/dev/zero", path);
      }
      // Each mode ends at once: a pipe that is opened to be read waits for a writer.
      const std::string timeout = "timeout 20 ";
      const auto start = std::chrono::steady_clock::now();
      const ToolOutcome check = RunIn(folder, "--check", timeout);
      const ToolOutcome patch = RunIn(folder, "--patch", timeout);
      const ToolOutcome run = RunIn(folder, "", timeout);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      EXPECT_EQ(check.status, 1);
      EXPECT_EQ(patch.status, 1);
      EXPECT_TRUE(BeginsWith(patch.errors, std::string(image) + ": error: " + notAFile));
      if (std::string(image) == "test.gba") {
        EXPECT_TRUE(BeginsWith(check.log, "test.gba: error: cannot open the image for update"));
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.log, "Couldn't open test.gba!\n");
      } else {
        EXPECT_NE(check.log.find("\nclean.gba: error: " + notAFile), std::string::npos) << check.log;
        EXPECT_EQ(run.status, 0);
      }
    }
  }
}

TEST(ImageSafety, NamesThatAreNotUtf8AreShownEscaped) {
  Folder folder;
  const std::string name = "project\xFF";
  fs::create_directory(folder.work / name);
  WriteProject(folder.work / name);
  fs::remove(folder.work / name / "test.gba");
  const ToolOutcome check = RunIn(folder, "--check " + Quote(name));
  EXPECT_TRUE(BeginsWith(check.log, "project\\xFF/test.gba: error: cannot open the image for update"));
  const ToolOutcome patch = RunIn(folder, "--patch " + Quote(name));
  EXPECT_TRUE(BeginsWith(patch.errors, "project\\xFF/test.gba: error: cannot be read"));
  const ToolOutcome named = RunIn(folder, "--patch=" + Quote("out\xFE.bps") + " " + Quote(name));
  EXPECT_TRUE(BeginsWith(named.errors, "project\\xFF/test.gba: error: cannot be read"));
  const ToolOutcome missing = RunIn(folder, Quote("none\xFE"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(BeginsWith(missing.errors, "qv_insert: cannot enter the folder 'none\\xFE': "));
}

}  // namespace
