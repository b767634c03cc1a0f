// The command line: how arguments are read, and what the real program does with them. The runs
// go through the same runner as the case folders, so that the Windows program is tested too.

#include "insertion/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/control_codes.h"
#include "tests/support/tool_run.h"

namespace {

using Action = CommandLine::Action;

// For failure traces only: arguments are joined without quotes, so one that contains a space would
// look like two.
std::string Shown(const std::vector<std::string>& args) {
  std::string shown = "qv_insert";
  for (const std::string& arg : args) shown += " " + arg;
  return shown;
}

TEST(ParseCommandLine, ReadsOptionsAndOneFolderInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool check;
    std::string folder;  // "" for none
    std::string error;
  };
  // Help and version win over mistakes, even ones that stand before them, and of the two the first
  // given decides. After "--" an argument is a folder even if it looks like an option, and a lone
  // "-" is a folder too. The error texts carry no program name here; the runs further down show it
  // in front.
  const std::vector<Case> cases = {
      {{}, Action::kRun, false, "", ""},
      {{"--check"}, Action::kRun, true, "", ""},
      {{"project"}, Action::kRun, false, "project", ""},
      {{"project", "--check"}, Action::kRun, true, "project", ""},
      {{"--check", "--", "--check"}, Action::kRun, true, "--check", ""},
      {{"--", "-h"}, Action::kRun, false, "-h", ""},
      {{"-"}, Action::kRun, false, "-", ""},
      {{"--help"}, Action::kHelp, false, "", ""},
      {{"--check", "a", "b", "-h"}, Action::kHelp, false, "", ""},
      {{"--bogus", "--version"}, Action::kVersion, false, "", ""},
      {{"--version", "--help"}, Action::kVersion, false, "", ""},
      {{"--bogus"}, Action::kUsageError, false, "", "unknown option '--bogus'"},
      {{"-c"}, Action::kUsageError, false, "", "unknown option '-c'"},
      {{"a", "b"}, Action::kUsageError, false, "", "only one folder can be given, not both 'a' and 'b'"},
      {{"--all", "--check", "p"}, Action::kRun, true, "p", ""},
      {{"--all"}, Action::kUsageError, false, "", "--all is for --check: it shows the warnings that the project accepts"},
      {{"--patch", "--all"}, Action::kUsageError, false, "", "--all is for --check: it shows the warnings that the project accepts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const CommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action);
    // The other fields are compared for a run only; for help, version and errors this test leaves
    // them open.
    if (c.action == Action::kRun) {
      EXPECT_EQ(command.check, c.check);
      // The order of the two conditions matters: the first case has no arguments, and front() on
      // an empty vector is undefined. The test also relies on "--all" being the first argument in
      // the run case that has it.
      EXPECT_EQ(command.all, c.check && c.args.front() == "--all");
      EXPECT_EQ(command.hasFolder, !c.folder.empty());
      EXPECT_EQ(command.folder, c.folder);
    }
    // Compared for each action, so help and version must leave the error empty even after
    // "--bogus".
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(ParseCommandLine, ReadsThePatchOptionOnceAndNeverWithACheck) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool hasFile;
    std::string file;
    std::string folder;
    std::string error;
  };
  // Only the first "=" separates the option from its value, so "--patch=a=" names the file "a=".
  // An option is matched whole: "--patches" is unknown, not "--patch" with something after it.
  const std::vector<Case> cases = {
      {{"--patch"}, Action::kRun, false, "", "", ""},
      {{"project", "--patch=release/v1.bps"}, Action::kRun, true, "release/v1.bps", "project", ""},
      {{"--", "--patch"}, Action::kRun, false, "", "--patch", ""},
      {{"--patch", "--check"}, Action::kUsageError, false, "", "",
       "--patch and --check cannot be given together: a check writes nothing"},
      {{"--check", "--patch=a.bps"}, Action::kUsageError, false, "", "",
       "--patch and --check cannot be given together: a check writes nothing"},
      {{"--patch", "--patch=a.bps"}, Action::kUsageError, false, "", "", "--patch can be given only once"},
      {{"--patch="}, Action::kUsageError, false, "", "",
       "--patch= needs a file name: --patch=FILE, or --patch for translation.bps"},
      {{"--patches"}, Action::kUsageError, false, "", "", "unknown option '--patches'"},
      {{"--patch=a="}, Action::kRun, true, "a=", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const CommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action);
    if (c.action == Action::kRun) {
      // The run cases all ask for a patch except the one where "--patch" follows "--" and is the
      // folder.
      EXPECT_EQ(command.patch, c.folder != "--patch");
      // A bare "--patch" leaves the file name empty; the parser does not fill in translation.bps.
      EXPECT_EQ(command.hasPatchFile, c.hasFile);
      EXPECT_EQ(command.patchFile, c.file);
      EXPECT_EQ(command.folder, c.folder);
    }
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(ParseCommandLine, ReadsTheDumpOptionsOnceAndTheTableOnlyWithADump) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string dumpFile;  // "" for the default
    std::string table;     // "" for the project's
    std::string error;
  };
  // The two conflict messages name --dump first whatever the order of the arguments, as "--patch
  // --dump" shows. Unlike --dump, "--table" has no form without a value, so alone it is an unknown
  // option.
  const std::vector<Case> cases = {
      {{"--dump"}, Action::kRun, "", "", ""},
      {{"--table=jp.tbl", "project", "--dump=out/original.txt"}, Action::kRun, "out/original.txt", "jp.tbl", ""},
      {{"--dump", "--check"}, Action::kUsageError, "", "", "--dump and --check cannot be given together"},
      {{"--patch", "--dump"}, Action::kUsageError, "", "", "--dump and --patch cannot be given together"},
      {{"--dump", "--dump=a.txt"}, Action::kUsageError, "", "", "--dump can be given only once"},
      {{"--dump="}, Action::kUsageError, "", "",
       "--dump= needs a file name: --dump=FILE, or --dump for original_script.txt"},
      {{"--dump", "--table="}, Action::kUsageError, "", "", "--table= needs a file name: --table=TABLE"},
      {{"--dump", "--table=a", "--table=b"}, Action::kUsageError, "", "", "--table can be given only once"},
      {{"--table=jp.tbl"}, Action::kUsageError, "", "",
       "--table is for --dump: an insertion and a check use the project's table"},
      {{"--table"}, Action::kUsageError, "", "", "unknown option '--table'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const CommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action);
    if (c.action == Action::kRun) {
      // The run cases in this list all contain --dump.
      EXPECT_TRUE(command.dump);
      EXPECT_EQ(command.hasDumpFile, !c.dumpFile.empty());
      EXPECT_EQ(command.dumpFile, c.dumpFile);
      EXPECT_EQ(command.hasTable, !c.table.empty());
      EXPECT_EQ(command.tableFile, c.table);
    }
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(FolderPrefix, NamesFilesInTheFolder) {
  // An empty folder must stay empty: a "/" added to it would turn names in the current folder into
  // names at the root.
  EXPECT_EQ(FolderPrefix(""), "");
  EXPECT_EQ(FolderPrefix("project"), "project/");
  // A separator already at the end, "/" or "\", is not doubled.
  EXPECT_EQ(FolderPrefix("project/"), "project/");
  EXPECT_EQ(FolderPrefix("C:\\translation\\"), "C:\\translation\\");
}

// A small project: a script entry with a mistake, its pointer, no enemy or menu file.
ToolInput Project() {
  ToolInput input;
  input.files["qv_table_eng.txt"] = ReadFileText(std::string(QV_CASES_DIR) + "/default_table.txt");
  // The default table has no code for "~", the mistake. It stands at column 9, after the six
  // characters of "000-E:" and "Hi". A check fails on it with status 1, while an insertion still
  // ends with status 0.
  input.files["qv_script_eng.txt"] = "000-E:Hi~[END]\n";
  input.files["pointers1.dat"] = "100 FFFFFFFF\n";
  return input;
}

// Each call starts from a fresh project. The arguments are one command-line string, so a name with
// a space needs quotes inside it.
ToolOutcome RunProject(const char* args) {
  ToolInput input = Project();
  input.args = args;
  return RunTool(input);
}

// In sorted order, since the comparison with the folder's content depends on order. test.gba is
// not among the files of Project(); the runner adds it.
const std::vector<std::string> kProjectFiles = {"pointers1.dat", "qv_script_eng.txt", "qv_table_eng.txt", "test.gba"};

// Equal bytes alone would not show that the image was left alone, as it could have been rewritten
// with the same content; the kept file time covers that. The folder list catches files left
// behind.
void ExpectUntouched(const ToolOutcome& outcome) {
  EXPECT_EQ(CompareImage(outcome, ExpectedImage{}, kDefaultImageSize), "");
  EXPECT_TRUE(outcome.imageTimeKept);
  EXPECT_EQ(outcome.folderAfter, kProjectFiles);
}

TEST(CommandLineRun, HelpAndVersionPrintAndTouchNothing) {
  struct Case {
    const char* args;
    std::string output;
  };
  // In the last case the folder does not exist and an option is unknown, yet help is printed:
  // neither may be acted on before the whole line is read.
  const std::vector<Case> cases = {
      {"--help", HelpText()},
      {"-h", HelpText()},
      {"--version", VersionText()},
      {"--check nowhere --bogus -h", HelpText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolOutcome outcome = RunProject(c.args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.log, c.output);
    EXPECT_EQ(outcome.errors, "");
    ExpectUntouched(outcome);
  }
  // rfind with position 0 can match only at the start, so this is a "starts with" test; the same
  // form is used below.
  EXPECT_EQ(VersionText().rfind("qv_insert ", 0), 0u);
}

TEST(CommandLine, HelpListsEveryControlCode) {
  const std::string help = HelpText();
  // The list comes from the encoder's own keywords, so a keyword added there without a line in the
  // help fails here.
  for (const Keyword& keyword : kKeywords) {
    const std::string code = " [" + std::string(keyword.word) + (keyword.withValue ? " nn]" : "]");
    const std::size_t at = help.find(code);
    // Has to stop the test, because the position is used as an index next.
    ASSERT_NE(at, std::string::npos) << code;
    // A space or newline must follow, so that the code stands as a word of its own. At the very
    // end of the text the index equals size(), which std::string allows and answers with a null
    // character.
    EXPECT_TRUE(help[at + code.size()] == ' ' || help[at + code.size()] == '\n') << code;
  }
}

TEST(CommandLineRun, UsageErrorsGoToStandardErrorWithStatusTwo) {
  struct Case {
    const char* args;
    std::string error;
  };
  // The entries that end in ": " leave out the system's reason, which differs between systems;
  // that is why only the start of the output is compared.
  const std::vector<Case> cases = {
      {"--bogus", "qv_insert: unknown option '--bogus'\n"},
      {"--check one two", "qv_insert: only one folder can be given, not both 'one' and 'two'\n"},
      {"no_such_folder", "qv_insert: cannot enter the folder 'no_such_folder': "},
      {"test.gba", "qv_insert: cannot enter the folder 'test.gba': "},
      {"--patch --check", "qv_insert: --patch and --check cannot be given together: a check writes nothing\n"},
      {"--patch= project", "qv_insert: --patch= needs a file name: --patch=FILE, or --patch for translation.bps\n"},
      {"--patch no_such_folder", "qv_insert: cannot enter the folder 'no_such_folder': "},
      {"--dump --check", "qv_insert: --dump and --check cannot be given together\n"},
      {"--table=qv_table_eng.txt", "qv_insert: --table is for --dump: an insertion and a check use the project's table\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolOutcome outcome = RunProject(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.log, "");
    EXPECT_EQ(outcome.errors.rfind(c.error, 0), 0u) << outcome.errors;
    // One line of error, then the usage.
    const std::string usage = UsageText();
    // Without this stop, the unsigned subtraction below would wrap around on output shorter than
    // the usage text.
    ASSERT_GE(outcome.errors.size(), usage.size());
    EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - usage.size()), usage);
    // The first newline must be the character just before the usage, so the error, with any reason
    // from the system, takes exactly one line.
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - usage.size() - 1);
    ExpectUntouched(outcome);
  }
}

TEST(CommandLineRun, AFolderRunsAsInsideIt) {
  // The reference run has the files in the folder where the program starts and passes no
  // arguments.
  ToolInput inside = Project();
  const ToolOutcome expected = RunTool(inside);
  ASSERT_EQ(expected.status, 0);
  // Folder names that look like options after "--", and with letters outside any ANSI code page.
  for (const std::string& folder : {std::string("project"), std::string("-dash"), std::string("проект 翻訳")}) {
    SCOPED_TRACE(folder);
    ToolInput input = Project();
    input.subfolder = folder;
    // The quotes keep the name with a space together, and "--" keeps "-dash" from being read as an
    // option.
    input.args = "-- '" + folder + "'";
    const ToolOutcome outcome = RunTool(input);
    EXPECT_EQ(outcome.status, expected.status);
    EXPECT_EQ(outcome.log, expected.log);
    EXPECT_EQ(outcome.errors, "");
    // Compared inside EXPECT_TRUE, so that a difference does not print two whole images.
    EXPECT_TRUE(outcome.image == expected.image);
  }
}

TEST(CommandLineRun, ACheckOfAFolderNamesItsFiles) {
  for (const char* args : {"--check 'my project'", "'my project' --check"}) {
    SCOPED_TRACE(args);
    ToolInput input = Project();
    input.subfolder = "my project";
    input.args = args;
    const ToolOutcome outcome = RunTool(input);
    // Status 1 is for mistakes found in the project; a wrong command line gives 2.
    EXPECT_EQ(outcome.status, 1);
    // The folder is joined to the file's name as the system writes paths.
    const std::string folder = ToolIsWindowsProgram() ? "my project\\" : "my project/";
    EXPECT_EQ(outcome.log.rfind(folder + "qv_script_eng.txt:1:9: error: the table has no code for '~' (7E)", 0), 0u)
        << outcome.log;
    // The project has no enemy file, and the note about that must carry the folder too. The
    // newline in front makes sure that the name begins its line.
    EXPECT_NE(outcome.log.find("\n" + folder + "qv_enemies_eng.txt: note: no enemy names"), std::string::npos);
    ExpectUntouched(outcome);
  }
}

}  // namespace
