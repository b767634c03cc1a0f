// Runs every case folder under tests/cases/<area>/<case>/. A folder holds the input files of one
// run, as the tool finds them in its folder, and:
//   expected.log    the exact standard output;
//   expected.bytes  the bytes the image must hold afterwards ("offset: hex bytes" lines; see
//                   ParseExpectedBytes); every byte not listed must be unchanged;
//   expected.check  the exact diagnostics of the same run with --check: its standard output up
//                   to the blank line before the summary (empty when it reports nothing). The
//                   check must leave the image as it was (bytes and modification time) and exit
//                   with 0 when these hold no error or warning, 1 otherwise; they also record
//                   where each problem of the log is (see LoggedProblemsAreChecked);
//   expected.summary  only in a case about the summary, whose point is what a line of the
//                   summary says (the room, a pass's count, the image, a clean project): the
//                   exact summary, from "summary:" to the last line. In every case the summary
//                   printed must agree with the diagnostics and the image (see
//                   SummaryDisagreement): its last line counts the errors and warnings that they
//                   hold, its image line gives the image's size before the check and after the
//                   real run (or "not opened" with no image), its script and room lines give
//                   sizes that add up. Lines that this does not know are let be, so a new line
//                   of the summary is recorded again only in the cases that keep an
//                   expected.summary;
//   case.txt        optional settings, "key: value" lines:
//                     status: N          the exit status (default 0; -1 is 255)
//                     image-size: HEX    the size of the patterned image (default 650000)
//                     image: missing | directory | full-disk
//                                        no image file, a folder of that name, or a link to
//                                        /dev/full (a device, which is no image)
//                     crlf: no           do not also run the case with CR LF line ends
//                     folders: NAME ...  folders of these names where input files could be
//                     table: missing     no character table (else a case without its own
//                                        qv_table_eng.txt gets tests/cases/default_table.txt)
//                     game: FILE         lays a game into the patterned image before the run:
//                                        FILE (in the case folder, not an input) holds the
//                                        image's bytes as "offset: hex bytes" lines, as
//                                        expected.bytes does; unlisted bytes stay the pattern
//                     clean: same | FILE also makes clean.gba: the same image as test.gba, or
//                                        the pattern with FILE's bytes laid in
//                     check: --all       the check is run as --check --all (accepted
//                                        warnings shown)
// Unless a case says crlf: no or already holds a CR, it runs a second time with every LF of its
// inputs turned into CR LF, and must give the same log and bytes.
//
// Recording: QV_RECORD_CHECKS=1 build/default/tests/e2e_tests writes each case's expected.check
// from what the check prints, and its expected.summary where the case has one, for review;
// QV_RECORD_CHECKS=summary also writes expected.summary where there is none (choose the cases
// with --gtest_filter='Cases/CaseTest.Run/AREA_CASE'); a case without an expected.check gets one.
// The old layout, an expected.check that holds the summary too, fails until it is converted:
// QV_SPLIT_CHECKS=1 with the same program and filter keeps its diagnostics and drops the summary,
// QV_SPLIT_CHECKS=summary moves the summary into expected.summary; either then runs the case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "tests/support/check_summary.h"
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
  std::string game;   // the file of the game's bytes, or none
  std::string clean;  // "same", the file of clean.gba's bytes, or none
  bool all = false;   // the check is run as --check --all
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
    } else if (key == "game") {
      settings.game = value;
    } else if (key == "clean") {
      settings.clean = value;
    } else if (key == "check" && value == "--all") {
      settings.all = true;
    } else if (key == "table" && value == "missing") {
      settings.table = false;
    } else {
      error = "case.txt: unknown setting '" + line + "'";
      return false;
    }
  }
  return true;
}

bool IsCaseFile(const std::string& name, const CaseSettings& settings) {
  if (!settings.game.empty() && name == settings.game) return true;
  if (!settings.clean.empty() && settings.clean != "same" && name == settings.clean) return true;
  return name == "case.txt" || name == "expected.log" || name == "expected.bytes" || name == "expected.check" ||
         name == "expected.summary";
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

ToolOutcome CheckRun(const ToolInput& input, const CaseSettings& settings, const std::string& wantLog,
                     const ExpectedImage& wantImage) {
  ToolOutcome outcome = RunTool(input);
  EXPECT_EQ(outcome.status, settings.status);
  EXPECT_EQ(outcome.log, wantLog);
  if (settings.image == ImageKind::kFile) {
    EXPECT_EQ(CompareImage(outcome, wantImage, settings.imageSize, input.game), "");
  } else if (settings.image == ImageKind::kFullDisk) {
    // Nothing can be read back; the status and the log tell it all.
  } else {
    const bool hasImage = std::find(outcome.folderAfter.begin(), outcome.folderAfter.end(), "test.gba") !=
                          outcome.folderAfter.end();
    EXPECT_EQ(hasImage, settings.image == ImageKind::kDirectory) << "the run created or removed test.gba";
    EXPECT_FALSE(outcome.imageIsFile);
  }
  return outcome;
}

// What a case expects of its check: the exact diagnostics (expected.check) and, in a case about
// the summary, the exact summary (expected.summary).
struct CheckExpectation {
  bool runs = false;  // the case has an expected.check, or one is being recorded
  std::string diagnostics;
  bool hasSummary = false;
  std::string summary;
};

// Where a check's output is written instead of compared: both empty when it is compared.
struct CheckRecording {
  fs::path diagnostics;
  fs::path summary;
};

// What the summary must say of the image, from the case's settings and its real run: a check
// opens what the real run opens and counts the same growth; a link to /dev/full, a device, is
// not opened.
ImageFacts ImageFactsOf(const CaseSettings& settings, const ToolOutcome& run) {
  ImageFacts facts;
  facts.opened = settings.image == ImageKind::kFile;
  if (settings.image == ImageKind::kFile) {
    facts.size = settings.imageSize;
    facts.sizeAfter = run.image.size();
  }
  return facts;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void CheckCheckRun(const ToolInput& input, const CaseSettings& settings, const CheckExpectation& want,
                   const ImageFacts& image, const CheckRecording& record) {
  ToolInput checked = input;
  checked.args = settings.all ? "--check --all" : "--check";
  const ToolOutcome outcome = RunTool(checked);
  CheckOutput got;
  ASSERT_TRUE(SplitCheckOutput(outcome.log, got))
      << "the check's output ends in no summary (status " << outcome.status << ", standard error '" << outcome.errors
      << "'):\n"
      << outcome.log;
  // In every case, what the summary counts and states agrees with the diagnostics and the image.
  EXPECT_EQ(SummaryDisagreement(got.summary, got.diagnostics, image), "");
  if (!record.diagnostics.empty()) {
    WriteText(record.diagnostics, got.diagnostics);
    if (!record.summary.empty()) WriteText(record.summary, got.summary);
    return;
  }
  DiagnosticCounts counts;
  std::string error;
  EXPECT_TRUE(CountDiagnostics(want.diagnostics, counts, error)) << "expected.check: " << error;
  EXPECT_EQ(outcome.status, counts.errors + counts.warnings > 0 ? 1 : 0);
  EXPECT_EQ(got.diagnostics, want.diagnostics);
  if (want.hasSummary) {
    EXPECT_EQ(got.summary, want.summary);
  }
  EXPECT_EQ(outcome.errors, "");
  if (settings.image == ImageKind::kFile) {
    EXPECT_EQ(CompareImage(outcome, ExpectedImage{}, settings.imageSize, input.game), "");
    EXPECT_TRUE(outcome.imageTimeKept);
  }
}

// The bytes a case lays into an image, from its file of "offset: hex bytes" lines.
bool ReadGame(const fs::path& path, std::map<std::uint64_t, std::vector<std::uint8_t>>& game, std::string& error) {
  ExpectedImage parsed;
  if (!ParseExpectedBytes(ReadFileText(path), parsed, error)) {
    error = path.filename().string() + ": " + error;
    return false;
  }
  game = std::move(parsed.bytes);
  return true;
}

ToolInput CaseInput(const fs::path& dir, const CaseSettings& settings, bool& hasCr, std::string& error) {
  ToolInput input;
  if (!settings.game.empty() && !ReadGame(dir / settings.game, input.game, error)) return input;
  if (settings.clean == "same") {
    input.hasClean = true;
    input.clean = input.game;
  } else if (!settings.clean.empty()) {
    input.hasClean = ReadGame(dir / settings.clean, input.clean, error);
  }
  input.imageSize = settings.imageSize;
  input.image = settings.image;
  input.folders = settings.folders;
  hasCr = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (IsCaseFile(name, settings)) continue;
    input.files[name] = ReadFileText(entry.path());
    hasCr = hasCr || input.files[name].find('\r') != std::string::npos;
  }
  const bool tableIsFolder =
      std::find(settings.folders.begin(), settings.folders.end(), "qv_table_eng.txt") != settings.folders.end();
  if (settings.table && !tableIsFolder && input.files.count("qv_table_eng.txt") == 0) {
    input.files["qv_table_eng.txt"] = ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt");
  }
  return input;
}

bool ReadCase(const fs::path& dir, CaseSettings& settings, std::string& error) {
  return !fs::exists(dir / "case.txt") || ParseSettings(ReadFileText(dir / "case.txt"), settings, error);
}

bool IsSet(const char* variable, std::string_view value) {
  const char* set = std::getenv(variable);
  return set != nullptr && set == value;
}

// QV_SPLIT_CHECKS converts a case of the old layout, whose expected.check holds the whole output
// with the summary: "1" keeps its diagnostics and drops the summary, which the agreement check
// covers from then on; "summary" also keeps the summary, as expected.summary. Without it, such a
// case fails and says so, unless it is being recorded (which writes the new layout).
bool ReadCheckExpectation(const fs::path& dir, bool recording, CheckExpectation& want, std::string& error) {
  want.runs = fs::exists(dir / "expected.check");
  if (!want.runs) return true;
  want.diagnostics = ReadFileText(dir / "expected.check");
  if (CheckOutput old; SplitCheckOutput(want.diagnostics, old) && !recording) {
    const bool keep = IsSet("QV_SPLIT_CHECKS", "summary");
    if (!keep && !IsSet("QV_SPLIT_CHECKS", "1")) {
      error = "expected.check holds the summary too (the old layout): convert the case with QV_SPLIT_CHECKS=1, or "
              "QV_SPLIT_CHECKS=summary where the case is about the summary (see the top of tests/cases_test.cpp)";
      return false;
    }
    WriteText(dir / "expected.check", old.diagnostics);
    if (keep) WriteText(dir / "expected.summary", old.summary);
    want.diagnostics = old.diagnostics;
  }
  want.hasSummary = fs::exists(dir / "expected.summary");
  if (want.hasSummary) want.summary = ReadFileText(dir / "expected.summary");
  return true;
}

// QV_RECORD_CHECKS: "1" writes each case's expected.check from what the check prints, and its
// expected.summary where it has one; "summary" writes expected.summary in every case too.
bool Recording() { return IsSet("QV_RECORD_CHECKS", "1") || IsSet("QV_RECORD_CHECKS", "summary"); }

CheckRecording RecordingOf(const fs::path& dir, const CheckExpectation& want) {
  if (!Recording()) return {};
  const bool summary = IsSet("QV_RECORD_CHECKS", "summary") || want.hasSummary;
  return {dir / "expected.check", summary ? dir / "expected.summary" : fs::path()};
}

TEST_P(CaseTest, Run) {
  const fs::path dir = fs::path(QV_CASES_DIR) / GetParam();
  CaseSettings settings;
  std::string error;
  ASSERT_TRUE(ReadCase(dir, settings, error)) << error;
  ExpectedImage wantImage;
  if (fs::exists(dir / "expected.bytes")) {
    ASSERT_TRUE(ParseExpectedBytes(ReadFileText(dir / "expected.bytes"), wantImage, error)) << error;
  }
  const std::string wantLog = ReadFileText(dir / "expected.log");
  CheckExpectation wantCheck;
  ASSERT_TRUE(ReadCheckExpectation(dir, Recording(), wantCheck, error)) << error;
  const CheckRecording record = RecordingOf(dir, wantCheck);
  const bool hasCheck = wantCheck.runs || !record.diagnostics.empty();

  bool hasCr = false;
  ToolInput input = CaseInput(dir, settings, hasCr, error);
  ASSERT_EQ(error, "");
  {
    SCOPED_TRACE("as written");
    const ToolOutcome run = CheckRun(input, settings, wantLog, wantImage);
    if (hasCheck) CheckCheckRun(input, settings, wantCheck, ImageFactsOf(settings, run), record);
  }
  // What was just recorded is what the run with CR LF line ends must print.
  if (!record.diagnostics.empty()) {
    ASSERT_TRUE(ReadCheckExpectation(dir, false, wantCheck, error)) << error;
  }
  if (settings.crlf && !hasCr) {
    SCOPED_TRACE("with CR LF line ends");
    for (auto& [name, content] : input.files) content = ToCrLf(content);
    const ToolOutcome run = CheckRun(input, settings, wantLog, wantImage);
    if (hasCheck) CheckCheckRun(input, settings, wantCheck, ImageFactsOf(settings, run), {});
  }
}

// Every message a real run logs is a problem that the check reports at its place, which the
// case's expected.check records. This counts the messages of each kind in the log and the
// occurrences the check reports for it (a diagnostic shown once with "N in all" stands for N;
// a missing or shifted table stands for the characters and names it made fail; a UTF-8
// character, for each of its bytes), and asks that they agree.
// The log's messages and what the check's diagnostic of each says, from the catalogue itself, so
// that a new log message cannot go unchecked: every message a real run logs must have a located
// form, but for the two that a check never meets (it writes nothing, and a run out of memory
// stops).
struct LoggedKind {
  std::string_view name;
  std::string log;    // how the log's message begins
  std::string check;  // what the check's diagnostic of it says
};

const std::vector<LoggedKind>& LoggedMessageKinds() {
  static const std::vector<LoggedKind> kinds = [] {
    std::vector<LoggedKind> list;
    for (const MessageKind& kind : MessageCatalogue()) {
      if (kind.log.before.empty()) continue;
      if (kind.located.empty()) {
        EXPECT_TRUE(kind.name == "CantWriteImage" || kind.name == "OutOfMemory")
            << kind.name << " is logged, but a check never reports it";
        continue;
      }
      std::string log(kind.log.before);
      // A message about a file names it: the whole line is known.
      if (kind.log.file != SourceFile::kNone) log += std::string(FileName(kind.log.file)) + std::string(kind.log.after);
      list.push_back({kind.name, log, std::string(kind.located)});
    }
    return list;
  }();
  return kinds;
}

const LoggedKind& KindNamed(std::string_view name) {
  const auto& kinds = LoggedMessageKinds();
  const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const LoggedKind& kind) { return kind.name == name; });
  EXPECT_NE(found, kinds.end()) << name;
  return found != kinds.end() ? *found : kinds.front();
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::map<std::string, std::size_t> LoggedKinds(const std::string& log) {
  std::map<std::string, std::size_t> kinds;
  for (const LoggedKind& kind : LoggedMessageKinds()) kinds[kind.log] = CountOf(log, kind.log);
  // "too long: " is also the end of "Enemy name too long: ".
  kinds[KindNamed("MenuTextTooLong").log] -= kinds[KindNamed("EnemyNameTooLong").log];
  return kinds;
}

std::map<std::string, std::size_t> CheckedKinds(const std::string& output) {
  std::map<std::string, std::size_t> kinds;
  for (const LoggedKind& kind : LoggedMessageKinds()) kinds[kind.log] = 0;
  const std::string character = KindNamed("UnconvertibleCharacter").log;
  const std::string name = KindNamed("UnknownName").log;
  std::string last;  // the kind of the diagnostic being read ("" for another), and its count
  std::size_t lastCount = 0;
  const auto close = [&] {
    if (!last.empty()) kinds[last] += lastCount;
    last.clear();
  };
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long count = 0;
    unsigned long long names = 0;
    if (const auto at = line.find(": note: because of it, "); at != std::string::npos &&
        std::sscanf(line.c_str() + at, ": note: because of it, these could not be converted: %llu character%*[^,], %llu name",
                    &count, &names) == 2) {
      kinds[character] += count;
      kinds[name] += names;
      continue;
    }
    if (const auto at = line.find(": note: "); at != std::string::npos &&
        std::sscanf(line.c_str() + at, ": note: %llu in all", &count) == 1) {
      lastCount *= count;
      continue;
    }
    if (line.find(": error: ") == std::string::npos && line.find(": warning: ") == std::string::npos &&
        line.find(": note: no ") == std::string::npos) {
      continue;
    }
    close();
    if (const auto end = line.find(" are the UTF-8 encoding of"); end != std::string::npos) {
      // Each byte of the character that the table has no code for is a line of the log: all of
      // them ("the bytes C3 A9 ... no code for them": 2), or those it names ("... no code for
      // A9, so": 1).
      last = character;
      const auto start = line.find("the bytes ") + 10;
      const auto named = line.find("no code for ", end) + 12;
      lastCount = line.compare(named, 4, "them") == 0 ? CountOf(line.substr(start, end - start), " ") + 1
                                                      : CountOf(line.substr(named, line.find(", so", named) - named), " ") + 1;
      continue;
    }
    for (const LoggedKind& kind : LoggedMessageKinds()) {
      if (line.find(kind.check) != std::string::npos) {
        last = kind.log;
        lastCount = 1;
        break;
      }
    }
  }
  close();
  return kinds;
}

TEST_P(CaseTest, LoggedProblemsAreChecked) {
  const fs::path dir = fs::path(QV_CASES_DIR) / GetParam();
  if (!fs::exists(dir / "expected.check")) GTEST_SKIP() << "no expected.check";
  std::string log = ReadFileText(dir / "expected.log");
  // Writes are not made by a check.
  for (std::size_t at; (at = log.find("Couldn't write test.gba!\n")) != std::string::npos;) log.erase(at, 25);
  const std::map<std::string, std::size_t> logged = LoggedKinds(log);
  const std::map<std::string, std::size_t> checked = CheckedKinds(ReadFileText(dir / "expected.check"));
  // Where a real run stops early (a file it cannot open, texts that fit no free area), the check
  // goes on and may find more.
  const bool stopped = log.find("Couldn't open test.gba!") != std::string::npos ||
                       log.find("Couldn't open qv_script_eng.txt!") != std::string::npos ||
                       log.find("is the first that fits nowhere") != std::string::npos;
  for (const auto& [kind, count] : logged) {
    if (stopped) {
      EXPECT_GE(checked.at(kind), count) << kind;
    } else {
      EXPECT_EQ(checked.at(kind), count) << kind;
    }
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
