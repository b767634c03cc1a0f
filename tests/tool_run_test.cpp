// The runner of the Windows program tells Wine's own loader failing from the program failing:
// the first is run once more, the second never.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoaderError =
    "0024:err:virtual:virtual_map_user_shared_data failed to map the shared user data: c0000018\n";

TEST(WineLoaderFailure, IsExitOneWithNothingButWinesLoaderError) {
  EXPECT_TRUE(IsWineLoaderFailure(1, "", kLoaderError));
  EXPECT_TRUE(IsWineLoaderFailure(1, "", std::string("wine: starting\n") + kLoaderError));
  EXPECT_TRUE(IsWineLoaderFailure(1, "", "err:virtual:map failed to map the shared user data\n"));
  // Nothing printed at all: the program always says why it fails.
  EXPECT_TRUE(IsWineLoaderFailure(1, "", ""));
  // The program printed, or said something itself, or ended otherwise: its own failure.
  EXPECT_FALSE(IsWineLoaderFailure(1, "summary:\n", kLoaderError));
  EXPECT_FALSE(IsWineLoaderFailure(1, "", std::string(kLoaderError) + "test.gba: error: cannot be read\n"));
  EXPECT_FALSE(IsWineLoaderFailure(1, "", std::string(kLoaderError) + "qv_insert: the check's report could not be\n"));
  EXPECT_FALSE(IsWineLoaderFailure(255, "", kLoaderError));
  EXPECT_FALSE(IsWineLoaderFailure(1, "", "0024:err:virtual:other failure\n"));
}

// A stand-in for Wine: a script that fails as Wine's loader does while the file count holds
// fewer than `failures` lines, adding one each time, and then runs the tool.
struct FakeWine {
  fs::path dir = UniqueTempPath("qv_fake_wine");
  fs::path count = dir / "count";
  FakeWine(int failures, const std::string& failure) {
    fs::create_directories(dir);
    const fs::path script = dir / "wine.sh";
    std::string text = "echo run >> '" + count.string() + "'\n";
    text += "if [ \"$(wc -l < '" + count.string() + "')\" -le " + std::to_string(failures) + " ]; then " + failure +
            "; fi\n";
    text += "exec \"$@\"\n";
    FILE* out = std::fopen(script.c_str(), "w");
    std::fputs(text.c_str(), out);
    std::fclose(out);
    setenv("QV_WINDOWS_COMMAND", ("sh '" + script.string() + "' " + ToolCommandOfThisBuild()).c_str(), 1);
  }
  ~FakeWine() {
    unsetenv("QV_WINDOWS_COMMAND");
    std::error_code error;
    fs::remove_all(dir, error);
  }
  static std::string ToolCommandOfThisBuild() {
    unsetenv("QV_WINDOWS_COMMAND");
    return ToolCommand();
  }
  std::size_t Runs() const {
    const std::string text = ReadFileText(count);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

ToolInput SmallProject() {
  ToolInput input;
  input.files["qv_script_eng.txt"] = "000-E:Ab[END]\n";
  input.files["pointers1.dat"] = "100 FFFFFFFF\n";
  return input;
}

TEST(WineLoaderFailure, IsRunOnceMore) {
  const ToolOutcome alone = RunTool(SmallProject());
  const std::string fail = "printf '" + std::string(kLoaderError).substr(0, std::string(kLoaderError).size() - 1) +
                           "\\n' >&2; exit 1";
  {
    FakeWine wine(1, fail);
    const ToolOutcome outcome = RunTool(SmallProject());
    EXPECT_EQ(wine.Runs(), 2u);
    EXPECT_EQ(outcome.status, alone.status);
    EXPECT_EQ(outcome.log, alone.log);
    EXPECT_TRUE(outcome.image == alone.image);
  }
  {
    // Only once: a loader that fails twice is a failure of the test.
    FakeWine wine(2, fail);
    const ToolOutcome outcome = RunTool(SmallProject());
    EXPECT_EQ(wine.Runs(), 2u);
    EXPECT_EQ(outcome.status, 1);
  }
}

TEST(WineLoaderFailure, AFailureOfTheProgramIsNeverRunAgain) {
  FakeWine wine(1, "echo 'qv_insert: failed'; exit 1");
  const ToolOutcome outcome = RunTool(SmallProject());
  EXPECT_EQ(wine.Runs(), 1u);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.log, "qv_insert: failed\n");
}

}  // namespace
