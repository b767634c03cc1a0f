// Runs every case folder under tests/cases/<area>/<case>/. A folder holds the input files of one
// run, as the tool finds them in its folder, and:
//   expected.log    the exact standard output;
//   expected.bytes  the bytes the image must hold afterwards ("offset: hex bytes" lines; see
//                   ParseExpectedBytes); every byte not listed must be unchanged;
//   case.txt        optional settings, "key: value" lines:
//                     status: N          the exit status (default 0; -1 is 255)
//                     image-size: HEX    the size of the patterned image (default 650000)
//                     image: missing | directory | full-disk
//                                        no image file, a folder of that name, or a link to
//                                        /dev/full (it opens, and every write fails)
//                     crlf: no           do not also run the case with CR LF line ends
//                     folders: NAME ...  folders of these names where input files could be
//                     table: missing     no character table (else a case without its own
//                                        qv_table_eng.txt gets tests/cases/default_table.txt)
// Unless a case says crlf: no or already holds a CR, it runs a second time with every LF of its
// inputs turned into CR LF, and must give the same log and bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

struct CaseSettings {
  int status = 0;
  std::uint64_t imageSize = kDefaultImageSize;
  ImageKind image = ImageKind::kFile;
  bool crlf = true;
  bool table = true;
  std::vector<std::string> folders;
};

bool ParseSettings(const std::string& text, CaseSettings& settings, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      error = "case.txt: no ':' in '" + line + "'";
      return false;
    }
    const std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (key == "status") {
      settings.status = std::stoi(value) & 0xFF;
    } else if (key == "image-size") {
      settings.imageSize = std::stoull(value, nullptr, 16);
    } else if (key == "image" && value == "missing") {
      settings.image = ImageKind::kMissing;
    } else if (key == "image" && value == "directory") {
      settings.image = ImageKind::kDirectory;
    } else if (key == "image" && value == "full-disk") {
      settings.image = ImageKind::kFullDisk;
    } else if (key == "crlf" && value == "no") {
      settings.crlf = false;
    } else if (key == "folders") {
      std::istringstream names(value);
      for (std::string name; names >> name;) settings.folders.push_back(name);
    } else if (key == "table" && value == "missing") {
      settings.table = false;
    } else {
      error = "case.txt: unknown setting '" + line + "'";
      return false;
    }
  }
  return true;
}

bool IsCaseFile(const std::string& name) {
  return name == "case.txt" || name == "expected.log" || name == "expected.bytes";
}

std::vector<std::string> FindCases() {
  std::vector<std::string> cases;
  for (const auto& entry : fs::recursive_directory_iterator(QV_CASES_DIR)) {
    if (entry.is_regular_file() && entry.path().filename() == "expected.log") {
      cases.push_back(fs::relative(entry.path().parent_path(), QV_CASES_DIR).generic_string());
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

class CaseTest : public testing::TestWithParam<std::string> {};

void CheckRun(const ToolInput& input, const CaseSettings& settings, const std::string& wantLog,
              const ExpectedImage& wantImage) {
  const ToolOutcome outcome = RunTool(input);
  EXPECT_EQ(outcome.status, settings.status);
  EXPECT_EQ(outcome.log, wantLog);
  if (settings.image == ImageKind::kFile) {
    EXPECT_EQ(CompareImage(outcome, wantImage, settings.imageSize), "");
  } else if (settings.image == ImageKind::kFullDisk) {
    // Nothing can be read back; the status and the log tell it all.
  } else {
    const bool hasImage = std::find(outcome.folderAfter.begin(), outcome.folderAfter.end(), "test.gba") !=
                          outcome.folderAfter.end();
    EXPECT_EQ(hasImage, settings.image == ImageKind::kDirectory) << "the run created or removed test.gba";
    EXPECT_FALSE(outcome.imageIsFile);
  }
}

TEST_P(CaseTest, Run) {
  const fs::path dir = fs::path(QV_CASES_DIR) / GetParam();
  CaseSettings settings;
  std::string error;
  if (fs::exists(dir / "case.txt")) {
    ASSERT_TRUE(ParseSettings(ReadFileText(dir / "case.txt"), settings, error)) << error;
  }
  ExpectedImage wantImage;
  if (fs::exists(dir / "expected.bytes")) {
    ASSERT_TRUE(ParseExpectedBytes(ReadFileText(dir / "expected.bytes"), wantImage, error)) << error;
  }
  const std::string wantLog = ReadFileText(dir / "expected.log");

  ToolInput input;
  input.imageSize = settings.imageSize;
  input.image = settings.image;
  input.folders = settings.folders;
  bool hasCr = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (IsCaseFile(name)) continue;
    input.files[name] = ReadFileText(entry.path());
    hasCr = hasCr || input.files[name].find('\r') != std::string::npos;
  }
  const bool tableIsFolder =
      std::find(settings.folders.begin(), settings.folders.end(), "qv_table_eng.txt") != settings.folders.end();
  if (settings.table && !tableIsFolder && input.files.count("qv_table_eng.txt") == 0) {
    input.files["qv_table_eng.txt"] = ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt");
  }
  {
    SCOPED_TRACE("as written");
    CheckRun(input, settings, wantLog, wantImage);
  }
  if (settings.crlf && !hasCr) {
    SCOPED_TRACE("with CR LF line ends");
    for (auto& [name, content] : input.files) content = ToCrLf(content);
    CheckRun(input, settings, wantLog, wantImage);
  }
}

std::string CaseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, testing::ValuesIn(FindCases()), CaseName);

}  // namespace
