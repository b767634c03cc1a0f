// The dump mode, run as the translator runs it: the case folders of tests/cases/dump/, and the
// round trip on the example project, the room cases' games and the generated games: dump the
// original script, insert the dump unchanged into a copy of the clean image, and the image comes
// out byte for byte the clean one.
//
// A dump case folder holds the input files of one run and:
//   case.txt         "key: value" lines: args: ARGUMENTS (default --dump), status: N (default 0),
//                    game: FILE (as for the other cases: the bytes laid into the patterned
//                    test.gba), clean: same | FILE (clean.gba as well), image: missing | directory
//                    (test.gba), dump: NAME (the file the dump is expected in; default
//                    original_script.txt);
//   expected.dump    the dump's exact bytes; without it, no dump may be written;
//   expected.stdout, expected.stderr   the exact output (missing: empty).
// A case without a qv_table_eng.txt of its own gets tests/cases/default_table.txt.
// Every input file, the images included, must be as it was after the run, and no other file may
// be left in the folder. Each case runs a second time with CR LF line ends in its inputs, which
// must make no difference. QV_RECORD_DUMPS=1 build/default/tests/dump_tests writes each case's
// expected files from what the tool does, for review.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using Game = std::map<std::uint64_t, std::vector<std::uint8_t>>;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteImage(const fs::path& path, std::uint64_t size, const Game& game) {
  const std::vector<std::uint8_t> bytes = PreparedImage(size, game);
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The files of a folder, name -> content (folders as "<folder>").
std::map<std::string, std::string> FolderContent(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<folder>" : ReadFileText(entry.path());
  }
  return files;
}

ToolOutcome RunIn(const fs::path& dir, const std::string& args) {
  return RunToolInFolder(dir, dir.parent_path() / (dir.filename().string() + ".stdout"),
                         ToolCommand() + (args.empty() ? "" : " " + args));
}

// --- The case folders --------------------------------------------------------------------------

struct DumpCase {
  std::string args = "--dump";
  int status = 0;
  std::string game;
  std::string clean;
  std::string image;
  std::string dump = "original_script.txt";
};

bool IsCaseFile(const std::string& name, const DumpCase& settings) {
  return name == "case.txt" || name.rfind("expected.", 0) == 0 || name == settings.game ||
         (settings.clean != "same" && name == settings.clean);
}

DumpCase ReadSettings(const fs::path& dir) {
  DumpCase settings;
  std::istringstream lines(fs::exists(dir / "case.txt") ? ReadFileText(dir / "case.txt") : "");
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    const std::string key = line.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', colon + 1));
    if (key == "args") {
      settings.args = value;
    } else if (key == "status") {
      settings.status = std::stoi(value);
    } else if (key == "game") {
      settings.game = value;
    } else if (key == "clean") {
      settings.clean = value;
    } else if (key == "image") {
      settings.image = value;
    } else if (key == "dump") {
      settings.dump = value;
    } else {
      ADD_FAILURE() << "case.txt: unknown setting '" << line << "'";
    }
  }
  return settings;
}

Game ReadGame(const fs::path& path) {
  ExpectedImage parsed;
  std::string error;
  EXPECT_TRUE(ParseExpectedBytes(ReadFileText(path), parsed, error)) << path << ": " << error;
  return parsed.bytes;
}

std::vector<std::string> FindDumpCases() {
  std::vector<std::string> cases;
  const fs::path root = fs::path(QV_CASES_DIR) / "dump";
  if (!fs::exists(root)) return cases;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory()) cases.push_back(entry.path().filename().string());
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

void RunCase(const fs::path& dir, bool crlf) {
  const DumpCase settings = ReadSettings(dir);
  const fs::path work = UniqueTempPath("qv_dump_case");
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (IsCaseFile(name, settings)) continue;
    const std::string text = ReadFileText(entry.path());
    WriteFile(work / name, crlf ? ToCrLf(text) : text);
  }
  // As for the other cases, a case without a table of its own gets the default one.
  if (!fs::exists(work / "qv_table_eng.txt")) {
    fs::copy_file(fs::path(QV_CASES_DIR) / "default_table.txt", work / "qv_table_eng.txt");
  }
  const Game game = settings.game.empty() ? Game{} : ReadGame(dir / settings.game);
  if (settings.image == "directory") {
    fs::create_directory(work / "test.gba");
  } else if (settings.image != "missing") {
    WriteImage(work / "test.gba", kDefaultImageSize, game);
  }
  if (settings.clean == "same") {
    WriteImage(work / "clean.gba", kDefaultImageSize, game);
  } else if (!settings.clean.empty()) {
    WriteImage(work / "clean.gba", kDefaultImageSize, ReadGame(dir / settings.clean));
  }
  std::map<std::string, std::string> before = FolderContent(work);

  const ToolOutcome outcome = RunIn(work, settings.args);
  std::map<std::string, std::string> after = FolderContent(work);
  const char* recording = std::getenv("QV_RECORD_DUMPS");
  if (recording != nullptr && *recording == '1' && !crlf) {
    // QV_RECORD_DUMPS=1: the outputs are written as the case's expected files, to be reviewed.
    const auto record = [&](const char* name, const std::string& text) {
      if (text.empty()) {
        fs::remove(dir / name);
      } else {
        WriteFile(dir / name, text);
      }
    };
    record("expected.stdout", outcome.log);
    record("expected.stderr", outcome.errors);
    const bool dumped = after.count(settings.dump) != 0 && before.count(settings.dump) == 0;
    record("expected.dump", dumped ? after[settings.dump] : "");
  }
  EXPECT_EQ(outcome.status, settings.status);
  const auto expected = [&](const char* name) {
    return fs::exists(dir / name) ? ReadFileText(dir / name) : std::string();
  };
  EXPECT_EQ(outcome.log, expected("expected.stdout"));
  EXPECT_EQ(outcome.errors, expected("expected.stderr"));
  if (fs::exists(dir / "expected.dump")) {
    EXPECT_EQ(after[settings.dump], expected("expected.dump"));
    before.erase(settings.dump);
    after.erase(settings.dump);
  }
  EXPECT_TRUE(before == after) << "the run changed, added or removed a file other than the dump";
  fs::remove_all(work);
}

class DumpCases : public testing::TestWithParam<std::string> {};

TEST_P(DumpCases, Run) {
  const fs::path dir = fs::path(QV_CASES_DIR) / "dump" / GetParam();
  {
    SCOPED_TRACE("as written");
    RunCase(dir, false);
  }
  SCOPED_TRACE("with CR LF line ends");
  RunCase(dir, true);
}

// A case is named after its folder.
std::string DumpCaseName(const testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(Cases, DumpCases, testing::ValuesIn(FindDumpCases()), DumpCaseName);

// --- Names and files -------------------------------------------------------------------------

// A project in folder/project with one text, run from folder.
struct FolderRun {
  fs::path folder = UniqueTempPath("qv_dump_folder");
  fs::path project = folder / "project";
  FolderRun() {
    fs::create_directories(project);
    fs::copy_file(fs::path(QV_CASES_DIR) / "default_table.txt", project / "qv_table_eng.txt");
    WriteFile(project / "pointers1.dat", "1000 FFFFFFFF\n");
    WriteImage(project / "clean.gba", kDefaultImageSize, {{0x1000, {0xEC, 0xB4, 0x64, 0x08}},
                                                           {0x64B4EC, {0x48, 0x69, 0xFF, 0x00}}});
  }
  ~FolderRun() { fs::remove_all(folder); }
};

TEST(DumpRun, NamesGivenAreRelativeToTheFolderTheCommandStartsIn) {
  FolderRun run;
  ToolOutcome outcome = RunIn(run.folder, "--dump project");
  EXPECT_EQ(outcome.status, 0);
  // Files in the folder are named as the system writes paths.
  const std::string in = ToolIsWindowsProgram() ? "project\\" : "project/";
  EXPECT_EQ(outcome.log, in + "original_script.txt: 1 entry, the original texts of " + in + "clean.gba decoded with " +
                             in + "qv_table_eng.txt\n");
  EXPECT_NE(ReadFileText(run.project / "original_script.txt").find("\n000-E:Hi[END]\n"), std::string::npos);

  WriteFile(run.folder / "mine.txt", "\xEF\xBB\xBF" "48 X\n");
  outcome = RunIn(run.folder, "--dump=out.txt --table=mine.txt project");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.log, "out.txt: 1 entry, the original texts of " + in + "clean.gba decoded with mine.txt\n");
  EXPECT_NE(ReadFileText(run.folder / "out.txt").find("\n000-E:X[69][END]\n"), std::string::npos);
}

TEST(DumpRun, ADumpReplacesAnOlderOneOrLeavesItAsItWas) {
  FolderRun run;
  WriteFile(run.project / "original_script.txt", "older\n");
  ToolOutcome outcome = RunIn(run.project, "--dump");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(ReadFileText(run.project / "original_script.txt").find("000-E:Hi[END]"), std::string::npos);

  struct Case {
    std::string args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"--dump=nowhere/dump.txt",
       "nowhere/dump.txt: error: cannot be written (No such file or directory); nothing was changed\n"},
      {"--dump=pointers1.dat",
       "pointers1.dat: error: is pointers1.dat, the pointer list: give the dump a name of its own; nothing was "
       "changed\n"},
      {"--dump=./clean.gba",
       "./clean.gba: error: is clean.gba, the clean copy of the game image: give the dump a name of its own; nothing "
       "was changed\n"},
      {"--dump=mine.txt --table=mine.txt",
       "mine.txt: error: is mine.txt, the table to decode with: give the dump a name of its own; nothing was "
       "changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteFile(run.project / "mine.txt", "\xEF\xBB\xBF" "48 X\n");
    const auto before = FolderContent(run.project);
    outcome = RunIn(run.project, c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.log, "");
    EXPECT_EQ(outcome.errors, c.error);
    EXPECT_TRUE(FolderContent(run.project) == before);
  }
}

// --- The round trip --------------------------------------------------------------------------

// Dumps the project in dir (clean.gba, the table, the pointer list) and inserts the dump
// unchanged into a copy of clean.gba, with the same table and list: the copy must come out as
// clean.gba, and the check before it finds no original text that moves. Returns the dump.
std::string RoundTrip(const fs::path& dir) {
  const ToolOutcome dumped = RunIn(dir, "--dump");
  EXPECT_EQ(dumped.status, 0) << dumped.errors;
  const std::string dump = ReadFileText(dir / "original_script.txt");
  const fs::path again = dir / "again";
  fs::create_directories(again);
  fs::copy_file(dir / "clean.gba", again / "test.gba", fs::copy_options::overwrite_existing);
  for (const char* name : {"clean.gba", "qv_table_eng.txt", "pointers1.dat"}) {
    fs::copy_file(dir / name, again / name, fs::copy_options::overwrite_existing);
  }
  WriteFile(again / "qv_script_eng.txt", dump);
  const ToolOutcome checked = RunIn(again, "--check");
  EXPECT_EQ(checked.log.find("is the game's own text, unchanged"), std::string::npos) << checked.log;
  const ToolOutcome inserted = RunIn(again, "");
  EXPECT_EQ(inserted.status, 0);
  EXPECT_TRUE(ReadFileText(again / "test.gba") == ReadFileText(dir / "clean.gba"))
      << "the inserted dump did not give clean.gba back in " << dir;
  return dump;
}

TEST(DumpRoundTrip, ExampleProject) {
  const fs::path dir = UniqueTempPath("qv_dump_example");
  fs::create_directories(dir);
  for (const char* name : {"qv_table_eng.txt", "pointers1.dat"}) {
    fs::copy_file(fs::path(QV_EXAMPLES) / "project" / name, dir / name);
  }
  std::string image;
  std::string error;
  ASSERT_TRUE(ErasedImage(ReadFileText(fs::path(QV_EXAMPLES) / "clean_game.bytes"), image, error)) << error;
  WriteFile(dir / "clean.gba", image);
  const std::string dump = RoundTrip(dir);
  // Entry 002's text lies apart from the script area: the dump leaves it where it is.
  EXPECT_NE(dump.find("002-E:\n"), std::string::npos);
  EXPECT_NE(dump.find("004-E:[A_BUTTON]"), std::string::npos);
  fs::remove_all(dir);
}

// The room cases' games: every one whose original texts lie packed from the script's start in
// the order of its pointer list.
TEST(DumpRoundTrip, RoomCaseGames) {
  // The others: texts with bytes between them, slots that point to other texts than their
  // line's, to no text, or to two texts.
  const std::vector<std::string> notPacked = {"aligned_texts_and_zero_filler",
                                              "empty_entry_slots_disagree",
                                              "empty_entry_with_two_texts_overwritten",
                                              "repeated_list_line_sets_an_empty_entrys_slot",
                                              "slot_typos",
                                              "slot_typos_on_empty_and_extra_lines",
                                              "slots_of_one_entry_disagree",
                                              "slots_of_one_entry_with_identical_originals",
                                              "unchanged_original_texts_that_move",
                                              "unreferenced_text_inside_the_area"};
  std::size_t tried = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(QV_CASES_DIR) / "room")) {
    const fs::path& room = entry.path();
    const std::string name = room.filename().string();
    if (!fs::exists(room / "game.bytes") ||
        std::find(notPacked.begin(), notPacked.end(), name) != notPacked.end()) {
      continue;
    }
    SCOPED_TRACE(name);
    ++tried;
    const fs::path dir = UniqueTempPath("qv_dump_room");
    fs::create_directories(dir);
    fs::copy_file(room / "pointers1.dat", dir / "pointers1.dat");
    fs::copy_file(fs::path(QV_CASES_DIR) / "default_table.txt", dir / "qv_table_eng.txt");
    WriteImage(dir / "clean.gba", kDefaultImageSize, ReadGame(room / "game.bytes"));
    RoundTrip(dir);
    fs::remove_all(dir);
  }
  EXPECT_GE(tried, 10u);
}

void GeneratedGameRoundTrip(std::uint64_t entries) {
  const fs::path dir = UniqueTempPath("qv_dump_generated");
  fs::create_directories(dir);
  ProjectOptions options;
  options.entries = entries;
  GeneratedProject expected;
  ASSERT_TRUE(GenerateProject(dir, options, expected));
  fs::rename(dir / "test.gba", dir / "clean.gba");
  const std::string dump = RoundTrip(dir);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), static_cast<std::ptrdiff_t>(3 + 2 * entries));
  fs::remove_all(dir);
}

TEST(DumpRoundTrip, GeneratedGameOf12000Entries) { GeneratedGameRoundTrip(12000); }

TEST(DumpRoundTrip, GeneratedGameOf100000Entries) { GeneratedGameRoundTrip(100000); }

}  // namespace
