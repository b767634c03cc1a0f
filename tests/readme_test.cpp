// The README's output examples are what the tool really prints. An example is a fenced block
// after a line "<!-- README example: SETUP: ARGS -->": the output of qv_insert ARGS in the
// example project (SETUP "example") or in one of its copies that differ from it in a file or two
// (SETUP "mistake" for examples/mistake, "over_room" for examples/over_room, "box" for
// examples/box, and so on, or several of them in turn, as over_room+free_area), with the example's
// clean.gba and test.gba restored from it, as the routine leaves them before it inserts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/messages.h"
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

// The control codes that the README's table names, with their bytes: the cells `[WORD ...]` and
// the bytes after each, in the rows of the item "- named codes".
std::vector<std::pair<std::string, std::string>> ReadmeKeywords(const std::string& readme) {
  std::vector<std::pair<std::string, std::string>> codes;
  const std::size_t start = readme.find("\n- named codes");
  if (start == std::string::npos) return codes;
  const std::size_t end = readme.find("\n- ", start + 1);
  std::istringstream lines(readme.substr(start, end - start));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
      if (cells[i].rfind("`[", 0) != 0) continue;
      const std::string group = cells[i].substr(2, cells[i].find(']') - 2);
      codes.emplace_back(group.substr(0, group.find(' ')), cells[i + 1]);
    }
  }
  return codes;
}

std::string TwoHex(std::uint8_t first, std::uint8_t second) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", first, second);
  return text;
}

// The README's table lists every control code of the encoder's table once, with its bytes, and
// no other: a new keyword fails this test until the README has it.
TEST(Readme, ListsEveryControlCodeWithItsBytes) {
  const auto listed = ReadmeKeywords(ReadFileText(QV_SOURCE_DIR "/README.md"));
  std::map<std::string, int> times;
  std::map<std::string, std::string> bytes;
  for (const auto& [word, shown] : listed) {
    ++times[word];
    bytes[word] = shown;
  }
  for (const Keyword& keyword : kKeywords) {
    const std::string word(keyword.word);
    EXPECT_EQ(times[word], 1) << "the README's table of control codes should name [" << word << "] once";
    EXPECT_EQ(bytes[word].rfind(TwoHex(keyword.first, keyword.second), 0), 0u)
        << "the README gives [" << word << "] the bytes " << bytes[word];
    times.erase(word);
  }
  for (const auto& [word, count] : times) {
    EXPECT_EQ(count, 0) << "the README's table of control codes names [" << word << "], which is no keyword";
  }
}

// The README lists every message's stable name once, in its table of the diagnostics' names,
// and no other: a new message fails this test until the README says what it means.
TEST(Readme, ListsEveryDiagnosticsName) {
  const std::string readme = ReadFileText(QV_SOURCE_DIR "/README.md");
  const std::size_t start = readme.find("\n### The diagnostics' names\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("\n#", start + 1);
  std::istringstream lines(readme.substr(start, end - start));
  std::map<std::string, int> times;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    ++times[line.substr(3, line.find('`', 3) - 3)];
  }
  for (const MessageKind& kind : MessageCatalogue()) {
    const std::string name(kind.stableName);
    EXPECT_EQ(times[name], 1) << "the README's table of names should list " << name << " once";
    times.erase(name);
  }
  for (const auto& [name, count] : times) {
    EXPECT_EQ(count, 0) << "the README lists " << name << ", which is no message's name";
  }
}

}  // namespace
