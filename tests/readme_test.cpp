// The README's output examples are what the tool really prints. An example is a fenced block
// after a line "<!-- README example: SETUP: ARGS -->": the output of qv_insert ARGS in the
// example project (SETUP "example") or in one of its copies that differ from it in a file or two
// (SETUP "mistake" for examples/mistake, "over_room" for examples/over_room, "box" for
// examples/box, and so on), with the example's
// clean.gba and test.gba restored from it, as the routine leaves them before it inserts.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

struct Example {
  int line;
  std::string setup;
  std::string args;
  std::string output;
};

std::vector<Example> ReadmeExamples() {
  std::istringstream lines(ReadFileText(QV_SOURCE_DIR "/README.md"));
  std::vector<Example> examples;
  const std::string marker = "<!-- README example: ";
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.rfind(marker, 0) != 0) continue;
    const std::string heading = line.substr(marker.size(), line.find(" -->") - marker.size());
    const auto colon = heading.find(':');
    Example example{number, heading.substr(0, colon), heading.substr(colon + 1), ""};
    example.args.erase(0, example.args.find_first_not_of(' '));
    std::getline(lines, line);
    ++number;
    EXPECT_EQ(line, "```") << "README line " << number;
    while (std::getline(lines, line) && line != "```") {
      ++number;
      example.output += line + "\n";
    }
    ++number;
    examples.push_back(example);
  }
  return examples;
}

void AddFolder(ToolInput& input, const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    input.files[entry.path().filename().string()] = ReadFileText(entry.path());
  }
}

std::string WithoutFinalLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Readme, OutputExamplesAreWhatTheToolPrints) {
  const std::vector<Example> examples = ReadmeExamples();
  EXPECT_GE(examples.size(), 3u);
  std::string clean;
  std::string error;
  ASSERT_TRUE(ErasedImage(ReadFileText(QV_SOURCE_DIR "/examples/clean_game.bytes"), clean, error)) << error;
  for (const Example& example : examples) {
    SCOPED_TRACE("README line " + std::to_string(example.line) + ": qv_insert " + example.args + " in " + example.setup);
    ToolInput input;
    AddFolder(input, QV_SOURCE_DIR "/examples/project");
    input.files["clean.gba"] = clean;
    input.files["test.gba"] = clean;
    input.image = ImageKind::kInFiles;
    if (example.setup != "example") {
      const fs::path copy = fs::path(QV_SOURCE_DIR "/examples") / example.setup;
      ASSERT_TRUE(fs::is_directory(copy) && example.setup.find_first_of("./\\") == std::string::npos)
          << "no such setup: " << example.setup;
      AddFolder(input, copy);
    }
    input.args = example.args;
    const ToolOutcome outcome = RunTool(input);
    EXPECT_EQ(WithoutFinalLineEnd(outcome.log), WithoutFinalLineEnd(example.output));
  }
}

TEST(Readme, NamesThePackagesOfThisVersion) {
  const std::string readme = ReadFileText(QV_SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("qv_insert-" QV_VERSION "-windows.zip"), std::string::npos);
  EXPECT_NE(readme.find("qv_insert-" QV_VERSION "-linux.tar.gz"), std::string::npos);
}

}  // namespace
