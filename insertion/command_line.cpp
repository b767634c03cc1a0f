#include "insertion/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/control_codes.h"
#include "insertion/project_file.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#else
#include <unistd.h>
#endif

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), length, nullptr, nullptr);
    arg.resize(arg.size() - 1);
    args.push_back(arg);
  }
  if (wide != nullptr) LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return args;
}

namespace {

// Options that each stand alone but not together: a usage error.
void RefuseCombinations(CommandLine& command) {
  std::string error;
  if (command.check && command.patch) {
    error = PatchWithCheck();
  } else if (command.dump && (command.check || command.patch)) {
    error = DumpWithOtherMode(command.check ? "--check" : "--patch");
  } else if (command.all && !command.check) {
    error = AllWithoutCheck();
  } else if (command.hasTable && !command.dump) {
    error = TableWithoutDump();
  }
  if (error.empty()) return;
  command.action = CommandLine::Action::kUsageError;
  command.error = error;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine command;
  // --help and --version are looked for first: they win whatever else stands there.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      command.action = CommandLine::Action::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = CommandLine::Action::kVersion;
      return command;
    }
  }
  // An option with a file, --NAME=FILE (or --NAME alone, when bare): given once, never with an
  // empty name. False after the usage error.
  const auto fileOption = [&](const std::string& arg, bool& given, bool& hasFile, std::string& file,
                              std::string (*twice)(), std::string (*withoutFile)()) {
    const std::size_t equals = arg.find('=');
    if (given || equals + 1 == arg.size()) {
      command.action = CommandLine::Action::kUsageError;
      command.error = given ? twice() : withoutFile();
      return false;
    }
    given = true;
    hasFile = equals != std::string::npos;
    if (hasFile) file = arg.substr(equals + 1);
    return true;
  };
  const auto isOption = [](const std::string& arg, std::string_view name, bool bare) {
    return (bare && arg == name) || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                                     arg[name.size()] == '=');
  };
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--check") {
      command.check = true;
    } else if (options && arg == "--all") {
      command.all = true;
    } else if (options && isOption(arg, "--patch", true)) {
      if (!fileOption(arg, command.patch, command.hasPatchFile, command.patchFile, PatchGivenTwice, PatchWithoutFile)) {
        return command;
      }
    } else if (options && isOption(arg, "--dump", true)) {
      if (!fileOption(arg, command.dump, command.hasDumpFile, command.dumpFile, DumpGivenTwice, DumpWithoutFile)) {
        return command;
      }
    } else if (options && isOption(arg, "--table", false)) {
      bool hasTable = false;
      if (!fileOption(arg, command.hasTable, hasTable, command.tableFile, TableGivenTwice, TableWithoutFile)) {
        return command;
      }
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      command.action = CommandLine::Action::kUsageError;
      command.error = UnknownOption(arg);
      return command;
    } else if (command.hasFolder) {
      command.action = CommandLine::Action::kUsageError;
      command.error = SecondFolder(command.folder, arg);
      return command;
    } else {
      command.hasFolder = true;
      command.folder = arg;
    }
  }
  RefuseCombinations(command);
  return command;
}

std::string FolderPrefix(const std::string& folder) {
  if (folder.empty()) return "";
  const char last = folder.back();
  // Joined as the system writes paths, so that a Windows console shows C:\project\file.
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  // Shown as a terminal may show it: bytes that are not UTF-8 (a Linux name may hold any) as \xNN.
  const std::string shown = Shown(folder);
  return last == '/' || last == '\\' ? shown : shown + kSeparator;
}

bool EnterFolder(const std::string& folder, std::string& reason) {
#ifdef _WIN32
  // The folder's name may hold characters outside the ANSI code page: go through UTF-16.
  const int length = MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  if (length <= 0 || MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, wide.data(), length) <= 0 ||
      _wchdir(wide.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
#else
  if (chdir(folder.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
#endif
}

// --- What the command line prints ---------------------------------------------------------

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

std::string UsageText() {
  return "usage: qv_insert [--check [--all]] [FOLDER]\n"
         "       qv_insert --patch[=FILE] [FOLDER]\n"
         "       qv_insert --dump[=FILE] [--table=TABLE] [FOLDER]\n"
         "       qv_insert --help | --version\n";
}

namespace {

// Words in lines of at most 79 characters, each line indented by two spaces.
std::string WrappedWords(const std::vector<std::string>& words) {
  std::string text;
  std::size_t column = 0;
  for (const std::string& word : words) {
    if (column > 0 && column + 1 + word.size() > 79) {
      text += '\n';
      column = 0;
    }
    text += column == 0 ? "  " : " ";
    text += word;
    column += (column == 0 ? 2 : 1) + word.size();
  }
  return text + "\n";
}

// The control codes, as the texts write them.
std::string ControlCodesText() {
  std::vector<std::string> codes;
  for (const Keyword& keyword : kKeywords) {
    codes.push_back("[" + std::string(keyword.word) + (keyword.withValue ? " nn]" : "]"));
  }
  return WrappedWords(codes);
}

// The project file's settings, by their keywords.
std::string SettingsText() {
  std::vector<std::string> keywords;
  for (const std::string_view keyword : ProjectKeywords()) keywords.emplace_back(keyword);
  return WrappedWords(keywords);
}

}  // namespace

std::string HelpText() {
  const auto name = [](SourceFile file) { return std::string(FileName(file)); };
  return UsageText() +
         "\n"
         "Inserts the translation in FOLDER (or the current folder) into its " +
         name(SourceFile::kImage) +
         ":\n"
         "the script from " +
         name(SourceFile::kScript) + " with the pointers of " + name(SourceFile::kPointers) +
         ", the enemy\n"
         "names from " +
         name(SourceFile::kEnemies) + " and the menus from " + name(SourceFile::kMenus) +
         ", converted\n"
         "through the character table " +
         name(SourceFile::kTable) +
         ". It prints a log of what it did.\n"
         "\n"
         "  --check     do the whole run without changing " +
         name(SourceFile::kImage) +
         ", and print every\n"
         "              problem as file:line:column: error|warning: message, then a\n"
         "              summary; exit status 0 when nothing was found, 1 otherwise\n"
         "  --all       with --check: also show the warnings that " + name(SourceFile::kProject) + " accepts\n"
         "              (accept NAME, or accept NAME FILE:LINE), which are counted but\n"
         "              do not fail the check\n"
         "  --patch[=FILE]\n"
         "              write FILE (translation.bps in the folder), the BPS patch that\n"
         "              turns " + std::string(kCleanImageFile) + " into " + name(SourceFile::kImage) + ": the file to release; exit status\n"
         "              0 when it is written, 1 when it is not (FILE is then unchanged)\n"
         "  --dump[=FILE]\n"
         "              write FILE (original_script.txt in the folder): the game's original\n"
         "              script, read from " + std::string(kCleanImageFile) + " (or " +
         name(SourceFile::kImage) + ") through " + name(SourceFile::kPointers) +
         ",\n"
         "              as a script that, inserted unchanged, gives the game's texts back;\n"
         "              exit status 0 when it is written, 1 when it is not\n"
         "  --table=TABLE\n"
         "              decode the dump with TABLE instead of " + name(SourceFile::kTable) + "\n"
         "  --help, -h  show this help\n"
         "  --version   show the version\n"
         "\n"
         "In a text, square brackets hold a control code (any case; nn: a byte in hex),\n"
         "raw bytes in hex such as [1F 20], or a name of the table such as [HERO]:\n" +
         ControlCodesText() +
         "\n"
         "The folder may hold " + name(SourceFile::kProject) +
         ", the project's settings, one a line (the\n"
         "README tells each): free areas for the texts over the script's room, the\n"
         "text box, accepted warnings:\n" +
         SettingsText() +
         "\n"
         "Exit status of an insertion: 0 after a complete run, 255 when it stops and\n"
         "writes nothing: " +
         name(SourceFile::kImage) + " or the script cannot be opened (another program\n"
         "may hold it), a file cannot be read to its end, or " + name(SourceFile::kProject) +
         " has an\n"
         "error; 255 too when a "
         "write into " + name(SourceFile::kImage) + " failed. 2: a wrong command line.\n";
}

std::string VersionText() { return std::string("qv_insert ") + QV_VERSION + "\n"; }
void PrintUsageError(std::string_view reason) {
  const std::string text = "qv_insert: " + std::string(reason) + "\n" + UsageText();
  std::fputs(text.c_str(), stderr);
}
