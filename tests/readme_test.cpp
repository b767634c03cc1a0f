// The README's output examples are what the tool really prints. An example is a fenced block
// after a line "<!-- README example: SETUP: ARGS -->": the output of qv_insert ARGS in the
// example project (SETUP "example") or in one of its copies that differ from it in a file or two
// (SETUP "mistake" for examples/mistake, "over_room" for examples/over_room, "box" for
// examples/box, and so on, or several of them in turn, as over_room+free_area), with the example's
// clean.gba and test.gba restored from it, as the routine leaves them before it inserts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/control_codes.h"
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
    // A setup of several copies, such as over_room+free_area, lays them in that order.
    for (std::size_t from = 0; example.setup != "example" && from <= example.setup.size();) {
      const std::size_t plus = std::min(example.setup.find('+', from), example.setup.size());
      const std::string part = example.setup.substr(from, plus - from);
      const fs::path copy = fs::path(QV_SOURCE_DIR "/examples") / part;
      ASSERT_TRUE(!part.empty() && fs::is_directory(copy) && part.find_first_of("./\\") == std::string::npos)
          << "no such setup: " << part;
      AddFolder(input, copy);
      from = plus + 1;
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

// The control codes that the README's list names: the first words of the `[...]` groups in the
// item "- named codes:", where `[NAME1]`..`[NAME4]` stands for NAME1 to NAME4.
std::vector<std::string> ReadmeKeywords(const std::string& readme) {
  std::vector<std::string> words;
  const std::size_t start = readme.find("\n- named codes:");
  if (start == std::string::npos) return words;
  const std::size_t end = readme.find("\n- ", start + 1);
  const std::string list = readme.substr(start, end - start);
  for (std::size_t at = list.find("`["); at != std::string::npos; at = list.find("`[", at + 1)) {
    const std::size_t close = list.find("]`", at);
    if (close == std::string::npos) break;
    const std::string group = list.substr(at + 2, close - at - 2);
    std::string word = group.substr(0, group.find(' '));
    // A range: the last word's number runs on from the one before.
    if (at >= 2 && list.compare(at - 2, 2, "..") == 0 && !words.empty()) {
      const std::string& from = words.back();
      const std::size_t digits = from.find_first_of("0123456789");
      if (digits != std::string::npos && word.size() > digits && word.compare(0, digits, from, 0, digits) == 0 &&
          word.find_first_not_of("0123456789", digits) == std::string::npos) {
        for (int n = std::stoi(from.substr(digits)) + 1; n < std::stoi(word.substr(digits)); ++n) {
          words.push_back(from.substr(0, digits) + std::to_string(n));
        }
      }
    }
    words.push_back(word);
  }
  return words;
}

// The README lists every control code of the encoder's table once, and no other: a new keyword
// fails this test until the README has it.
TEST(Readme, ListsEveryControlCode) {
  const std::vector<std::string> listed = ReadmeKeywords(ReadFileText(QV_SOURCE_DIR "/README.md"));
  std::map<std::string, int> times;
  for (const std::string& word : listed) ++times[word];
  for (const Keyword& keyword : kKeywords) {
    const std::string word(keyword.word);
    EXPECT_EQ(times[word], 1) << "the README's list of control codes should name [" << word << "] once";
    times.erase(word);
  }
  for (const auto& [word, count] : times) {
    EXPECT_EQ(count, 0) << "the README's list of control codes names [" << word << "], which is no keyword";
  }
}

}  // namespace
