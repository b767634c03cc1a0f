#pragma once
// The command line: qv_insert [--check [--all]] [FOLDER], qv_insert --patch[=FILE] [FOLDER],
// qv_insert --dump[=FILE] [--table=TABLE] [FOLDER], qv_insert --help, qv_insert --version. Without arguments the run is the plain insertion in the
// current folder.

#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  bool check = false;
  bool all = false;           // --all, for --check: the accepted warnings shown too
  bool patch = false;         // --patch: make the BPS patch instead of inserting
  bool hasPatchFile = false;  // --patch=FILE
  std::string patchFile;      // FILE as given (UTF-8)
  bool dump = false;          // --dump: write the game's original script instead of inserting
  bool hasDumpFile = false;   // --dump=FILE
  std::string dumpFile;       // FILE as given (UTF-8)
  bool hasTable = false;      // --table=TABLE, for --dump: another table than the project's
  std::string tableFile;      // TABLE as given (UTF-8)
  bool hasFolder = false;
  std::string folder;  // as given (UTF-8)
  std::string error;   // for kUsageError: the one-line reason
};

// The arguments after the program's name, as UTF-8 whatever the system's code page (on Windows
// they are taken from the wide command line, so that any file name survives).
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// Reads the arguments after the program's name. --help (-h) and --version win over everything
// else; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// How diagnostics name a file in folder: the folder and the system's separator before its name.
std::string FolderPrefix(const std::string& folder);

// Makes folder (UTF-8) the current folder; false with the reason when it cannot be entered.
bool EnterFolder(const std::string& folder, std::string& reason);

// What --help, --version and a usage error print.
std::string HelpText();
std::string VersionText();
std::string UsageText();

// A usage error: "qv_insert: reason" and the usage, on standard error.
void PrintUsageError(std::string_view reason);
