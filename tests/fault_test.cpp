// Faults that a folder of case files cannot set up: an image the user may not write, an image
// that may not grow (a full disk or a quota), and arbitrary binary garbage in every input.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tool_run.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Garbage(std::uint64_t seed, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    c = static_cast<char>(seed >> 56);
  }
  return bytes;
}

TEST(Faults, ReadOnlyImageIsNotOpened) {
  std::string command = ToolCommand();
#ifndef _WIN32
  if (geteuid() == 0) {
    // Root may write any file: run the tool as an ordinary user instead.
    const char* runuser = fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "/sbin/runuser";
    if (!fs::exists(runuser)) GTEST_SKIP() << "root may write any file, and runuser is missing";
    command = std::string(runuser) + " -u nobody -- " + command;
  }
#endif
  const fs::path dir = UniqueTempPath("qv_insert_read_only");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "qv_script_eng.txt") << "01 -E:Ab\n";
  std::ofstream(dir / "test.gba") << "image";
  fs::permissions(dir / "test.gba", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ToolOutcome outcome = RunToolInFolder(dir, dir.string() + ".log", command);
  fs::permissions(dir / "test.gba", fs::perms::owner_all);
  fs::remove_all(dir);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.log, "Can't open qv_table_eng.txt!\nCouldn't open test.gba!\n");
  EXPECT_EQ(std::string(outcome.image.begin(), outcome.image.end()), "image");
}

TEST(Faults, ImageThatMayNotGrowFailsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "the limit is set by a POSIX shell";
#else
  // The process may not make any file larger than the image, as on a full disk; the menu slot
  // past the image's end cannot be written, and the run must say so.
  constexpr std::uint64_t kImageSize = 0x700000;
  const fs::path dir = UniqueTempPath("qv_insert_no_growth");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "qv_table_eng.txt") << ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt");
  std::ofstream(dir / "qv_script_eng.txt") << "000-E:Ab[END]\n";
  std::ofstream(dir / "qv_menus_eng.txt") << "BLOCKSTART 700010 4 1\nxxxxxCd\n";
  {
    std::string bytes(kImageSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(PatternByte(i));
    std::ofstream(dir / "test.gba", std::ios::binary) << bytes;
  }
  const std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(kImageSize / 512) + "; exec " + ToolCommand();
  const ToolOutcome outcome = RunToolInFolder(dir, dir.string() + ".log", "sh -c \"" + command + "\"");
  fs::remove_all(dir);
  fs::remove(dir.string() + ".log");
  fs::remove(dir.string() + ".log.stderr");
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.log, "Couldn't open pointers1.dat!\nCouldn't open qv_enemies_eng.txt!\nCouldn't write test.gba!\n");
  ASSERT_EQ(outcome.image.size(), kImageSize);
  EXPECT_EQ(outcome.image[0x64B4EC], 0x41);  // the script inside the image is written all the same
#endif
}

TEST(Faults, GarbageInEveryInputRunsToTheEnd) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    ToolInput input;
    std::uint64_t part = seed * 100;
    for (const char* name :
         {"qv_table_eng.txt", "qv_script_eng.txt", "pointers1.dat", "qv_enemies_eng.txt", "qv_menus_eng.txt"}) {
      std::string text = Garbage(++part, 3000 + seed * 997);
      // Markers and headers here and there, so that the garbage reaches every pass.
      for (std::size_t at = 0; at + 16 < text.size(); at += 211) text.replace(at, 4, (part % 2) ? "\n-E:" : "\n[PA");
      if (std::string(name) == "qv_menus_eng.txt") text.insert(0, "BLOCKSTART 100 4 40\n");
      input.files[name] = text;
    }
    const ToolOutcome first = RunTool(input);
    EXPECT_EQ(first.status, 0) << "seed " << seed;
    EXPECT_FALSE(first.log.empty());
    const ToolOutcome second = RunTool(input);
    EXPECT_EQ(second.log, first.log) << "seed " << seed;
    EXPECT_TRUE(second.image == first.image) << "seed " << seed;
  }
}

}  // namespace
