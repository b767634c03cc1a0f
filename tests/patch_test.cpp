// The patch mode end to end: the real qv_insert --patch in a folder of its own, and every patch
// it writes applied to clean.gba by an independent BPS implementation (the npm package bps),
// whose result must be test.gba byte for byte. That tool's exit status says nothing (it is 0
// when it refuses a patch, and then it writes nothing): its output file is removed before each
// apply, and the file is what is compared.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// A folder of this test run's own: the process id and a random part, so that runs at once
// never share one. It holds work/, where the tool runs.
struct Folder {
  fs::path root;
  fs::path work;
  Folder() {
    static std::atomic<unsigned> counter{0};
    const auto pid = static_cast<unsigned long long>(getpid());
    const fs::path base = fs::temp_directory_path() / "qv_patch_tests";
    fs::create_directories(base);
    std::random_device random;
    for (;;) {
      root = base / (std::to_string(pid) + "_" + std::to_string(counter++) + "_" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(root, error)) break;
    }
    work = root / "work";
    fs::create_directory(work);
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The CRC32 of the BPS format (and of zip), bit by bit: the test's own, not the tool's.
std::uint32_t Crc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The line of a written patch.
std::string WrittenLine(const std::string& patchName, const fs::path& patch, const std::string& folder,
                        const std::string& clean, const std::string& test) {
  return patchName + ": " + std::to_string(fs::file_size(patch)) + " bytes, turns " + folder + "clean.gba (0x" +
         Hex(clean.size(), 1) + " bytes, CRC32 " + Hex(Crc(clean), 8) + ") into " + folder + "test.gba (0x" +
         Hex(test.size(), 1) + " bytes, CRC32 " + Hex(Crc(test), 8) + ")\n";
}

struct Outcome {
  int status = 0;
  std::string log;                       // standard output
  std::string errors;                    // standard error
  std::vector<std::string> folderAfter;  // the names in work/ afterwards, sorted
};

// Runs the tool in work/. (Not the runner of the case folders: that one reads test.gba, which
// here may be 64 GiB of nothing.)
Outcome RunIn(const Folder& folder, const std::string& args, const std::string& command = ToolCommand()) {
  const fs::path out = folder.root / "stdout.log";
  const fs::path err = folder.root / "stderr.log";
  const std::string line = "cd " + Quote(folder.work.string()) + " && " + command + " " + args + " > " +
                           Quote(out.string()) + " 2> " + Quote(err.string());
  Outcome outcome;
  for (int run = 0; run < 2; ++run) {
    const int raw = std::system(line.c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
    outcome.log = ReadFileText(out);
    outcome.errors = ReadFileText(err);
    if (!ToolIsWindowsProgram()) break;
    outcome.log = FromText(outcome.log);
    outcome.errors = FromText(outcome.errors);
    if (!IsWineLoaderFailure(outcome.status, outcome.log, outcome.errors)) break;
  }
  for (const auto& entry : fs::directory_iterator(folder.work))
    outcome.folderAfter.push_back(entry.path().filename().string());
  std::sort(outcome.folderAfter.begin(), outcome.folderAfter.end());
  return outcome;
}

// What the independent tool makes of patch and source: true with its output, false when it
// writes none.
bool ApplyIndependently(const fs::path& patch, const fs::path& source, std::string& result) {
  const fs::path output = patch.parent_path().parent_path() / "applied.gba";
  fs::remove(output);
  const std::string command = std::string(QV_BPS_COMMAND) + " apply " + Quote(patch.string()) + " " +
                              Quote(source.string()) + " " + Quote(output.string()) + " > " +
                              Quote(output.string() + ".log") + " 2>&1";
  (void)std::system(command.c_str());
  if (!fs::is_regular_file(output)) return false;
  result = ReadFileText(output);
  return true;
}

// Asserts that the patch in folder applies to its clean.gba and gives its test.gba.
void ExpectPatchGivesTestGba(const fs::path& patch, const fs::path& project) {
  std::string result;
  ASSERT_TRUE(ApplyIndependently(patch, project / "clean.gba", result)) << "the independent tool refused " << patch;
  EXPECT_TRUE(result == ReadFileText(project / "test.gba")) << "the patch does not give test.gba";
}

std::vector<std::string> Sorted(std::set<std::string> names) { return {names.begin(), names.end()}; }

// Bytes that look like code: no repeats, the same on every run.
std::string CodeLike(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::minstd_rand random(seed);
  for (char& c : bytes) c = static_cast<char>(random() >> 8);
  return bytes;
}

// A script as an insertion writes it: texts of a few words, again and again.
std::string Script(std::size_t size) {
  const std::vector<std::string> words = {"the ", "king ", "must ", "find ", "crystal ", "before ", "night", "! "};
  std::string text;
  std::minstd_rand random(7);
  while (text.size() < size) text += words[random() % words.size()];
  text.resize(size);
  return text;
}

TEST(PatchRun, TheExampleProjectsPatchGivesItsTestGba) {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(QV_EXAMPLES "/project")) {
    fs::copy_file(entry.path(), folder.work / entry.path().filename());
  }
  std::string clean;
  std::string error;
  ASSERT_TRUE(ErasedImage(ReadFileText(QV_EXAMPLES "/clean_game.bytes"), clean, error)) << error;
  WriteFile(folder.work / "clean.gba", clean);
  WriteFile(folder.work / "test.gba", clean);
  ASSERT_EQ(RunIn(folder, "").status, 0);
  const Outcome outcome = RunIn(folder, "--patch");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "");
  const std::string test = ReadFileText(folder.work / "test.gba");
  EXPECT_EQ(outcome.log, WrittenLine("translation.bps", folder.work / "translation.bps", "", clean, test));
  EXPECT_EQ(outcome.folderAfter, Sorted({"clean.gba", "pointers1.dat", "qv_enemies_eng.txt", "qv_menus_eng.txt",
                                         "qv_script_eng.txt", "qv_table_eng.txt", "test.gba", "translation.bps"}));
  ExpectPatchGivesTestGba(folder.work / "translation.bps", folder.work);
}

TEST(PatchRun, PatchesOfEveryShapeGiveTestGba) {
  struct Case {
    const char* what;
    std::string clean;
    std::string test;
  };
  std::vector<Case> cases;
  {
    std::string clean = CodeLike(0x700000, 1);
    std::string test = clean;
    test.replace(0x64B4EC, 5000, Script(5000));
    test.resize(0x700010, '\0');  // a menu slot past the end grew it, the gap reads as zeros
    test += "Cd\0\0";
    cases.push_back({"an image the run grew", clean, test});
  }
  {
    std::string clean = CodeLike(0x10000, 2);
    std::string test = clean;
    test.front() = static_cast<char>(~test.front());
    test.back() = static_cast<char>(~test.back());
    cases.push_back({"changes at the first and the last byte", clean, test});
  }
  {
    std::string clean = CodeLike(0x800000, 3) + std::string(0x1800000, '\xFF');
    std::string test = clean;
    test.replace(0x64B4EC, 400000, Script(400000));
    for (std::size_t slot = 0x1000; slot < 0x600000; slot += 0x2345) test.replace(slot, 4, "\xEC\xB4\x64\x08");
    test.replace(0x1FFFF00, 0x100, std::string(0x100, '\0'));
    cases.push_back({"32 MiB images, the clean one mostly filler", clean, test});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    WriteFile(folder.work / "clean.gba", c.clean);
    WriteFile(folder.work / "test.gba", c.test);
    const Outcome outcome = RunIn(folder, "--patch");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.log, WrittenLine("translation.bps", folder.work / "translation.bps", "", c.clean, c.test));
    EXPECT_EQ(outcome.folderAfter, Sorted({"clean.gba", "test.gba", "translation.bps"}));
    ExpectPatchGivesTestGba(folder.work / "translation.bps", folder.work);
  }
}

TEST(PatchRun, TheBenchmarkProjectsPatchGivesItsTestGba) {
  Folder folder;
  ProjectOptions options;
  options.entries = 100000;
  GeneratedProject expected;
  ASSERT_TRUE(GenerateProject(folder.work, options, expected));
  fs::copy_file(folder.work / "test.gba", folder.work / "clean.gba");
  ASSERT_EQ(RunIn(folder, "").status, 0);
  const Outcome outcome = RunIn(folder, "--patch");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "");
  ExpectPatchGivesTestGba(folder.work / "translation.bps", folder.work);
}

TEST(PatchRun, TheIndependentToolRefusesADamagedPatchAndAnotherCleanCopy) {
  Folder folder;
  const std::string clean = CodeLike(0x40000, 4);
  std::string test = clean;
  test.replace(0x1000, 3000, Script(3000));
  WriteFile(folder.work / "clean.gba", clean);
  WriteFile(folder.work / "test.gba", test);
  ASSERT_EQ(RunIn(folder, "--patch").status, 0);
  const fs::path patch = folder.work / "translation.bps";
  ExpectPatchGivesTestGba(patch, folder.work);

  std::string result;
  std::string damaged = ReadFileText(patch);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
  WriteFile(folder.root / "damaged.bps", damaged);
  EXPECT_FALSE(ApplyIndependently(folder.root / "damaged.bps", folder.work / "clean.gba", result));
  std::string other = clean;
  other[0x30000] = static_cast<char>(other[0x30000] ^ 1);
  WriteFile(folder.root / "other.gba", other);
  EXPECT_FALSE(ApplyIndependently(patch, folder.root / "other.gba", result));
}

TEST(PatchRun, NoPatchWhenThereIsNothingToReleaseOrToRead) {
  struct Case {
    const char* what;
    std::uint64_t cleanSize;  // 0: no clean.gba
    std::uint64_t testSize;   // 0: no test.gba
    bool same;                // test.gba is clean.gba
    std::string errors;
    bool testIsFolder = false;  // test.gba is a folder (testSize 0)
  };
  const std::string noClean =
      "clean.gba: error: cannot be read (No such file or directory); the patch is made from your clean copy of the "
      "game image, named clean.gba, in the project folder\n";
  const std::string noTest =
      "test.gba: error: cannot be read (No such file or directory); insert the translation first, then make the "
      "patch\n";
  const std::string grownBy =
      " bytes, larger than any cartridge (0x2000000); qv_insert --check says so too, with any offset past the "
      "cartridge's end that grew it: fix that offset, restore test.gba from clean.gba and insert again\n";
  const std::string grown = "test.gba: error: 0x2000001" + grownBy;
  const std::vector<Case> cases = {
      {"identical images", 0x1000, 0x1000, true,
       "test.gba: warning: the same as clean.gba, byte for byte: nothing to release, no patch written\n"},
      {"no clean.gba", 0, 0x1000, false, noClean},
      {"no test.gba", 0x1000, 0, false, noTest},
      {"neither", 0, 0, false, noClean + noTest},
      {"test.gba one byte larger than a cartridge", 0x1000, 0x2000001, false, grown},
      {"test.gba of 64 GiB, which is not read", 0x1000, 0x1000000000, false, "test.gba: error: 0x1000000000" + grownBy},
      {"clean.gba larger than a cartridge, test.gba too", 0x2000001, 0x2000001, false,
       "clean.gba: error: 0x2000001 bytes, larger than any cartridge (0x2000000); it is no game image\n" + grown},
      {"test.gba is a folder", 0x1000, 0, false,
       "test.gba: error: cannot be read (it is a folder, not a file); insert the translation first, then make the "
       "patch\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    if (c.cleanSize != 0) {
      std::ofstream(folder.work / "clean.gba").close();
      fs::resize_file(folder.work / "clean.gba", c.cleanSize);  // sparse: only the size is real
    }
    if (c.testSize != 0) {
      std::ofstream(folder.work / "test.gba").close();
      fs::resize_file(folder.work / "test.gba", c.testSize);
      if (!c.same) {
        std::fstream(folder.work / "test.gba", std::ios::in | std::ios::out | std::ios::binary).write("x", 1);
      }
    }
    if (c.testIsFolder) fs::create_directory(folder.work / "test.gba");
    WriteFile(folder.work / "translation.bps", "old");
    const Outcome outcome = RunIn(folder, "--patch");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.log, "");
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(ReadFileText(folder.work / "translation.bps"), "old");
    std::set<std::string> names = {"translation.bps"};
    if (c.cleanSize != 0) names.insert("clean.gba");
    if (c.testSize != 0 || c.testIsFolder) names.insert("test.gba");
    EXPECT_EQ(outcome.folderAfter, Sorted(names));
  }
}

TEST(PatchRun, ASecondPatchReplacesTheFirst) {
  Folder folder;
  const std::string clean = CodeLike(0x20000, 5);
  std::string test = clean;
  test.replace(0x100, 2000, Script(2000));
  WriteFile(folder.work / "clean.gba", clean);
  WriteFile(folder.work / "test.gba", test);
  ASSERT_EQ(RunIn(folder, "--patch").status, 0);
  const std::string first = ReadFileText(folder.work / "translation.bps");
  test.replace(0x8000, 9000, Script(9000));
  WriteFile(folder.work / "test.gba", test);
  const Outcome outcome = RunIn(folder, "--patch");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(outcome.log, WrittenLine("translation.bps", folder.work / "translation.bps", "", clean, test));
  EXPECT_EQ(outcome.folderAfter, Sorted({"clean.gba", "test.gba", "translation.bps"}));
  EXPECT_NE(ReadFileText(folder.work / "translation.bps"), first);
  ExpectPatchGivesTestGba(folder.work / "translation.bps", folder.work);
}

TEST(PatchRun, AReadOnlyPatchIsLeftAsItWas) {
  std::string command = ToolCommand();
  if (geteuid() == 0 && !ToolIsWindowsProgram()) {
    // Root may replace any file: run the tool as an ordinary user instead.
    const char* runuser = fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "/sbin/runuser";
    if (!fs::exists(runuser)) GTEST_SKIP() << "root may replace any file, and runuser is missing";
    command = std::string(runuser) + " -u nobody -- " + command;
  }
  Folder folder;
  fs::permissions(folder.work, fs::perms::all);  // the ordinary user may make its temporary file there
  const std::string clean = CodeLike(0x8000, 6);
  WriteFile(folder.work / "clean.gba", clean);
  WriteFile(folder.work / "test.gba", clean.substr(0, 0x7000) + Script(0x1000));
  WriteFile(folder.work / "translation.bps", "old");
  fs::permissions(folder.work / "translation.bps",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Outcome outcome = RunIn(folder, "--patch", command);
  fs::permissions(folder.work / "translation.bps", fs::perms::owner_all);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.log, "");
  EXPECT_EQ(outcome.errors,
            "translation.bps: error: cannot be replaced (it is read-only or open in another program); it was left as "
            "it was\n");
  EXPECT_EQ(ReadFileText(folder.work / "translation.bps"), "old");
  EXPECT_EQ(outcome.folderAfter, Sorted({"clean.gba", "test.gba", "translation.bps"}));
}

// A patch or a dump named by a link or a pipe is never written in its place: the move would put
// a new file where the link was and leave the file it points to as it was (as root, a name such
// as /dev/stdout would lose the device).
TEST(PatchRun, ANameThatIsALinkOrAPipeIsLeftAsItWas) {
  // Wine shows the Windows program a link of this file system as the file it points to, and a
  // pipe not at all: what Windows itself calls a link (a reparse point) cannot be made here.
  if (ToolIsWindowsProgram()) GTEST_SKIP() << "no Windows links or pipes under Wine";
  struct Case {
    const char* args;
    const char* name;
  };
  const Case cases[] = {{"--patch", "translation.bps"}, {"--dump=original_script.txt", "original_script.txt"}};
  for (const Case& c : cases) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(c.args) + (pipe ? ", a pipe" : ", a link"));
      Folder folder;
      const std::string clean = CodeLike(0x8000, 6);
      WriteFile(folder.work / "clean.gba", clean);
      WriteFile(folder.work / "test.gba", clean.substr(0, 0x7000) + Script(0x1000));
      WriteFile(folder.work / "qv_table_eng.txt", "\xEF\xBB\xBF" "41 A\n");
      WriteFile(folder.work / "pointers1.dat", "100 FFFFFFFF\n");
      WriteFile(folder.work / "kept.txt", "kept");
      if (pipe) {
        ASSERT_EQ(mkfifo((folder.work / c.name).c_str(), 0644), 0);
      } else {
        fs::create_symlink("kept.txt", folder.work / c.name);
      }
      const Outcome outcome = RunIn(folder, c.args);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.errors, std::string(c.name) +
                                    ": error: cannot be replaced (it is a link, a pipe or a device, not a file: give a "
                                    "file's name); it was left as it was\n");
      EXPECT_EQ(ReadFileText(folder.work / "kept.txt"), "kept");
      const fs::file_status status = fs::symlink_status(folder.work / c.name);
      EXPECT_EQ(status.type(), pipe ? fs::file_type::fifo : fs::file_type::symlink);
    }
  }
}

TEST(PatchRun, ThePatchIsNamedFromTheFolderTheCommandStartedIn) {
  struct Case {
    std::string args;
    std::string patch;  // where it is, from the folder the command started in; "" for nowhere
    std::string output;
    std::string errors;
  };
  // The tool joins the folder to its files' names with the system's separator; a name given
  // on the command line stands as it was given.
  const std::string in = ToolIsWindowsProgram() ? "project\\" : "project/";
  const std::vector<Case> cases = {
      {"--patch project", "project/translation.bps", in + "translation.bps", ""},
      {"--patch=release.bps project", "release.bps", "release.bps", ""},
      {"project --patch=out/x.bps", "", "",
       "out/x.bps: error: cannot be written (No such file or directory); nothing was changed\n"},
      {"project --patch=project/clean.gba", "", "",
       "project/clean.gba: error: is " + in + "clean.gba: give the patch a name of its own; nothing was changed\n"},
      {"--patch=project/test.gba project", "", "",
       "project/test.gba: error: is " + in + "test.gba: give the patch a name of its own; nothing was changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Folder folder;
    const fs::path project = folder.work / "project";
    fs::create_directory(project);
    const std::string clean = CodeLike(0x4000, 7);
    const std::string test = Script(0x100) + clean.substr(0x100);
    WriteFile(project / "clean.gba", clean);
    WriteFile(project / "test.gba", test);
    const Outcome outcome = RunIn(folder, c.args);
    EXPECT_EQ(outcome.errors, c.errors);
    if (c.patch.empty()) {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.log, "");
      EXPECT_EQ(outcome.folderAfter, Sorted({"project"}));
      EXPECT_TRUE(ReadFileText(project / "clean.gba") == clean);
      EXPECT_TRUE(ReadFileText(project / "test.gba") == test);
      continue;
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.log, WrittenLine(c.output, folder.work / c.patch, in, clean, test));
    ExpectPatchGivesTestGba(folder.work / c.patch, project);
  }
}

}  // namespace

namespace {

// The room as a check's summary gives it: "room: 0xSTART to 0xEND (".
bool RoomOfSummary(const std::string& log, std::uint64_t& start, std::uint64_t& end) {
  const std::size_t at = log.find("\n  room: 0x");
  unsigned long long s = 0;
  unsigned long long e = 0;
  if (at == std::string::npos || std::sscanf(log.c_str() + at, "\n  room: 0x%llX to 0x%llX (", &s, &e) != 2) return false;
  start = s;
  end = e;
  return true;
}

std::uint32_t SlotValue(const std::string& image, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[offset + static_cast<std::uint64_t>(i)]);
  return value;
}

// A generated game whose script is percent/100 times its room, with FF filler from 0xC00000.
ProjectOptions OverItsRoom(std::uint64_t percent) {
  ProjectOptions options;
  options.entries = 3000;
  options.roomPercent = percent;
  options.fillerFrom = 0xC00000;
  return options;
}

constexpr std::array<std::uint64_t, 3> kOverRoom = {120, 200, 1000};

}  // namespace

// Generated games whose script is 1.2, 2 and 10 times its room, with two free areas: one in the
// cartridge's FF filler, one past the image's end. Every text lies in the room or an area, none
// overlaps another, every slot holds its entry's address, and every other byte is the clean
// image's but the enemy and menu fields: the image is rebuilt from the generator's own pieces and
// compared whole. The patch of the grown image, applied by the independent tool, gives it.
TEST(FreeAreas, GeneratedGamesOverTheirRoomContinueInTheirAreas) {
  for (const std::uint64_t percent : kOverRoom) {
    SCOPED_TRACE("script at " + std::to_string(percent) + "% of its room");
    Folder folder;
    const ProjectOptions options = OverItsRoom(percent);
    GeneratedProject expected;
    ASSERT_TRUE(GenerateProject(folder.work, options, expected));
    fs::copy_file(folder.work / "test.gba", folder.work / "clean.gba");
    const std::string clean = ReadFileText(folder.work / "clean.gba");
    const Outcome check = RunIn(folder, "--check");
    std::uint64_t roomStart = 0;
    std::uint64_t roomEnd = 0;
    ASSERT_TRUE(RoomOfSummary(check.log, roomStart, roomEnd)) << check.log;
    ASSERT_GT(0x64B4ECull + expected.scriptBytes, roomEnd);
    const std::uint64_t over = 0x64B4ECull + expected.scriptBytes - roomEnd;
    // Half the overflow (and a little) in the filler, the rest past the image's end.
    const std::uint64_t fillerEnd = options.fillerFrom + over / 2;
    WriteFile(folder.work / "qv_project.txt", "free " + Hex(options.fillerFrom, 1) + " " + Hex(fillerEnd, 1) +
                                                  "\nfree 0x1000000 0x2000000\n");
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> spaces = {
        {roomStart, roomEnd}, {options.fillerFrom, fillerEnd}, {0x1000000, 0x2000000}};
    const Outcome placed = RunIn(folder, "--check");
    // The generated names include some too long for their fields: warnings, but no error.
    EXPECT_NE(placed.log.find("\n0 errors, "), std::string::npos) << placed.log.substr(0, 2000);
    const Outcome run = RunIn(folder, "");
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 2000);
    const std::string image = ReadFileText(folder.work / "test.gba");
    ASSERT_GT(image.size(), 0x1000000u);
    // The image rebuilt: the clean one, grown, with each text where its first slot points.
    std::string want = clean;
    want.resize(image.size(), '\0');
    std::vector<std::pair<std::uint64_t, std::uint64_t>> texts;
    for (const ExpectedScriptEntry& entry : expected.script) {
      if (entry.empty) continue;
      const std::uint64_t start = SlotValue(image, entry.slots.front()) - 0x08000000ull;
      const std::uint64_t end = start + entry.bytes.size();
      ASSERT_LE(end, image.size());
      for (const std::uint32_t slot : entry.slots) EXPECT_EQ(SlotValue(image, slot), start + 0x08000000ull);
      EXPECT_TRUE(std::any_of(spaces.begin(), spaces.end(),
                              [&](const auto& space) { return start >= space.first && end <= space.second; }))
          << "a text at 0x" << Hex(start, 6) << " lies outside the room and the areas";
      texts.push_back({start, end});
      for (std::size_t i = 0; i < entry.bytes.size(); ++i) want[start + i] = static_cast<char>(entry.bytes[i]);
      for (const std::uint32_t slot : entry.slots) {
        for (int i = 0; i < 4; ++i) want[slot + static_cast<std::uint32_t>(i)] = image[slot + static_cast<std::uint32_t>(i)];
      }
    }
    std::sort(texts.begin(), texts.end());
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_LE(texts[i - 1].second, texts[i].first) << "texts overlap";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& text) { return text.first >= 0x1000000; }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const auto& text) {
      return text.first >= options.fillerFrom && text.first < fillerEnd;
    }));
    for (const ExpectedRange& field : expected.fields) {
      for (std::size_t i = 0; i < field.bytes.size(); ++i) want[field.offset + i] = static_cast<char>(field.bytes[i]);
    }
    EXPECT_TRUE(want == image) << "bytes other than the texts, the slots and the fields changed";
    ASSERT_EQ(RunIn(folder, "--patch").status, 0);
    ExpectPatchGivesTestGba(folder.work / "translation.bps", folder.work);
  }
}

// On generated games over their room, with no area named, every run the check suggests holds
// one filler value throughout in the clean image.
TEST(FreeAreas, TheCheckSuggestsOnlyFiller) {
  for (const std::uint64_t percent : kOverRoom) {
    SCOPED_TRACE("script at " + std::to_string(percent) + "% of its room");
    Folder folder;
    const ProjectOptions options = OverItsRoom(percent);
    GeneratedProject expected;
    ASSERT_TRUE(GenerateProject(folder.work, options, expected));
    const std::string clean = ReadFileText(folder.work / "test.gba");
    const Outcome check = RunIn(folder, "--check");
    std::size_t suggested = 0;
    for (std::size_t at = check.log.find("\"free 0x"); at != std::string::npos; at = check.log.find("\"free 0x", at + 1)) {
      unsigned long long start = 0;
      unsigned long long end = 0;
      ASSERT_EQ(std::sscanf(check.log.c_str() + at, "\"free 0x%llX 0x%llX\"", &start, &end), 2);
      ++suggested;
      if (start >= clean.size()) continue;  // the expansion past the image's end
      ASSERT_LE(end, clean.size());
      const char value = clean[start];
      EXPECT_TRUE(value == '\xFF' || value == '\0');
      EXPECT_GE(std::min<std::size_t>(clean.find_first_not_of(value, start), clean.size()), end)
          << "a suggested area from 0x" << Hex(start, 6) << " holds other bytes";
    }
    EXPECT_GE(suggested, 2u) << check.log.substr(0, 3000);
  }
}
