// The release packages, as a translator gets them: each archive is unpacked into a folder of
// its own, its routine (insert.sh, or insert.bat under Wine's cmd) runs on the packaged
// example, whose clean.gba must be the image that examples/clean_game.bytes describes, and
// stay so; test.gba must be that image with what examples/expected.bytes lists written in, with
// the log kept in log.txt, and the routine's patch, translation.bps, must give that test.gba
// from clean.gba when the independent npm package bps applies it. The Windows program must need
// no DLL but Windows' own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kVersion = QV_VERSION;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Unpacks an archive of the build's packages into a fresh folder; returns the folder it holds.
fs::path Unpack(const std::string& name) {
  const fs::path archive = fs::path(QV_PACKAGE_DIR) / name;
  EXPECT_TRUE(fs::exists(archive)) << archive;
  const fs::path into = UniqueTempPath("qv_package_test_" + name);
  fs::remove_all(into);
  fs::create_directories(into);
  const std::string command = "cd " + Quote(into.string()) + " && " + Quote(QV_CMAKE) + " -E tar xf " +
                              Quote(archive.string()) + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return into;
}

struct Routine {
  int status;
  std::string output;
};

Routine RunRoutine(const fs::path& folder, const std::string& command) {
  const fs::path output = folder.parent_path() / "routine.out";
  const std::string line = "cd " + Quote(folder.string()) + " && " + command + " < /dev/null > " +
                           Quote(output.string()) + " 2>&1";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw, FromText(ReadFileText(output))};
}

// The packaged example after its routine: the bytes and the log the example must give.
void CheckExampleRun(const fs::path& folder) {
  std::string described;
  std::string error;
  ASSERT_TRUE(ErasedImage(ReadFileText(QV_EXAMPLES "/clean_game.bytes"), described, error)) << error;
  const std::string clean = ReadFileText(folder / "clean.gba");
  EXPECT_EQ(clean.size(), described.size());
  EXPECT_TRUE(clean == described) << "clean.gba is not the image that examples/clean_game.bytes describes";
  ExpectedImage expected;
  ASSERT_TRUE(ParseExpectedBytes(ReadFileText(QV_EXAMPLES "/expected.bytes"), expected, error)) << error;
  ASSERT_EQ(expected.size, described.size());
  const std::string image = ReadFileText(folder / "test.gba");
  ASSERT_EQ(image.size(), expected.size);
  std::string want = described;
  for (const auto& [offset, bytes] : expected.bytes) {
    ASSERT_LE(offset + bytes.size(), want.size()) << "examples/expected.bytes lists bytes past the image's end";
    for (std::size_t i = 0; i < bytes.size(); ++i) want[offset + i] = static_cast<char>(bytes[i]);
  }
  EXPECT_TRUE(image == want) << "test.gba is not clean.gba with what examples/expected.bytes lists written in";
  EXPECT_EQ(FromText(ReadFileText(folder / "log.txt")), ReadFileText(QV_EXAMPLES "/expected.log"));
  // The independent tool writes nothing when it refuses a patch (and exits 0 all the same).
  const fs::path applied = folder.parent_path() / "applied.gba";
  fs::remove(applied);
  const std::string apply = std::string(QV_BPS_COMMAND) + " apply " + Quote((folder / "translation.bps").string()) +
                            " " + Quote((folder / "clean.gba").string()) + " " + Quote(applied.string()) +
                            " > /dev/null";
  (void)std::system(apply.c_str());
  ASSERT_TRUE(fs::is_regular_file(applied)) << "the independent tool refused translation.bps";
  EXPECT_TRUE(ReadFileText(applied) == image) << "translation.bps does not give test.gba";
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

const std::set<std::string> kExampleFiles = {"README.txt", "clean.gba", "pointers1.dat", "qv_enemies_eng.txt",
                                             "qv_menus_eng.txt", "qv_script_eng.txt", "qv_table_eng.txt"};

// Unpacks the system's package, checks its files, runs its routine and checks what it did.
fs::path CheckPackage(const std::string& system, const std::string& archive, const std::set<std::string>& own,
                      const std::string& routine) {
  const std::string name = "qv_insert-" + kVersion + "-" + system;
  const fs::path folder = Unpack(name + archive) / name;
  std::set<std::string> want = kExampleFiles;
  want.insert(own.begin(), own.end());
  EXPECT_EQ(Listing(folder), want);
  // The translators' part of the README, without the developers' part, the examples' markers or
// their folders in the repository.
  const std::string translators = ReadFileText(folder / "README.txt");
  EXPECT_EQ(translators.rfind("# qv_insert", 0), 0u);
  EXPECT_NE(translators.find("## Finding mistakes: `--check`"), std::string::npos);
  EXPECT_EQ(translators.find("Building from source\n"), std::string::npos);
  EXPECT_EQ(translators.find("<!--"), std::string::npos);
  EXPECT_EQ(translators.find("examples/"), std::string::npos);
  const Routine run = RunRoutine(folder, routine);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\n0 errors, 0 warnings\n"), std::string::npos) << run.output;
  // The patch's line, as the README shows it for the example.
  const std::string readme = ReadFileText(QV_EXAMPLES "/../README.md");
  const auto shown = readme.find("\ntranslation.bps: ");
  EXPECT_NE(shown, std::string::npos);
  const std::string line = shown == std::string::npos
                               ? std::string("\ntranslation.bps: ")
                               : readme.substr(shown, readme.find('\n', shown + 1) - shown + 1);
  EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
  CheckExampleRun(folder);
  // A later run that stops at the check leaves no patch or log of the earlier run beside the
  // restored images: the routine moves them into the folder previous, and says so.
  {
    std::ofstream menus(folder / "qv_menus_eng.txt", std::ios::binary | std::ios::app);
    menus << "BLOCKSTART 1\n";
  }
  const Routine stopped = RunRoutine(folder, routine);
  EXPECT_NE(stopped.status, 0) << stopped.output;
  EXPECT_FALSE(fs::exists(folder / "translation.bps"));
  EXPECT_FALSE(fs::exists(folder / "log.txt"));
  EXPECT_TRUE(fs::is_regular_file(folder / "previous" / "translation.bps"));
  EXPECT_TRUE(fs::is_regular_file(folder / "previous" / "log.txt"));
  EXPECT_NE(stopped.output.find("translation.bps is moved to"), std::string::npos) << stopped.output;
  // Without the program beside it, the routine says so, and touches nothing.
  const std::string program = system == "windows" ? "qv_insert.exe" : "qv_insert";
  fs::rename(folder / program, folder.parent_path() / program);
  const std::set<std::string> before = Listing(folder);
  const Routine missing = RunRoutine(folder, routine);
  EXPECT_NE(missing.status, 0) << missing.output;
  EXPECT_NE(missing.output.find("There is no " + program + " in "), std::string::npos) << missing.output;
  EXPECT_EQ(missing.output.find("The check found"), std::string::npos) << missing.output;
  EXPECT_EQ(Listing(folder), before);
  fs::rename(folder.parent_path() / program, folder / program);
  return folder;
}

TEST(Package, LinuxArchiveRunsItsRoutine) {
  const fs::path folder = CheckPackage("linux", ".tar.gz", {"qv_insert", "insert.sh"}, "sh insert.sh");
  EXPECT_EQ(RunRoutine(folder, "./qv_insert --version").output, "qv_insert " + kVersion + "\n");
}

TEST(Package, WindowsArchiveRunsItsRoutine) {
  const fs::path folder = CheckPackage("windows", ".zip", {"qv_insert.exe", "insert.bat"},
                                       std::string("env ") + QV_WINE_SETTINGS + " wine cmd /c insert.bat");
  // The batch file keeps Windows line ends, which cmd needs, and the README has them for Notepad.
  for (const char* name : {"insert.bat", "README.txt"}) {
    const std::string text = ReadFileText(folder / name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r')) << name;
  }
}

TEST(Package, WindowsProgramNeedsOnlyWindowsOwnDlls) {
  const fs::path output = UniqueTempPath("qv_package_test_imports");
  const std::string command = Quote(QV_OBJDUMP) + " -p " + Quote(QV_WINDOWS_EXE) + " > " + Quote(output.string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream lines(ReadFileText(output));
  std::vector<std::string> dlls;
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("DLL Name: ");
    if (at == std::string::npos) continue;
    std::string dll = line.substr(at + 10);
    std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    dlls.push_back(dll);
  }
  EXPECT_FALSE(dlls.empty());
  const std::set<std::string> windows = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll", "advapi32.dll"};
  for (const std::string& dll : dlls) {
    EXPECT_TRUE(windows.count(dll) == 1 || dll.rfind("api-ms-win-", 0) == 0) << dll << " is not one of Windows' own";
  }
}

}  // namespace
