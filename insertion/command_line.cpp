#include "insertion/command_line.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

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
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--check") {
      command.check = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      command.action = CommandLine::Action::kUsageError;
      command.error = "unknown option '" + arg + "'";
      return command;
    } else if (command.hasFolder) {
      command.action = CommandLine::Action::kUsageError;
      command.error = "only one folder can be given, not both '" + command.folder + "' and '" + arg + "'";
      return command;
    } else {
      command.hasFolder = true;
      command.folder = arg;
    }
  }
  return command;
}

std::string UsageText() {
  return "usage: qv_insert [--check] [FOLDER]\n"
         "       qv_insert --help | --version\n";
}

std::string HelpText() {
  return UsageText() +
         "\n"
         "Inserts the translation in FOLDER (or the current folder) into its test.gba:\n"
         "the script from qv_script_eng.txt with the pointers of pointers1.dat, the enemy\n"
         "names from qv_enemies_eng.txt and the menus from qv_menus_eng.txt, converted\n"
         "through the character table qv_table_eng.txt. It prints a log of what it did.\n"
         "\n"
         "  --check     do the whole run without changing test.gba, and print every\n"
         "              problem as file:line:column: error|warning: message, then a\n"
         "              summary; exit status 0 when nothing was found, 1 otherwise\n"
         "  --help, -h  show this help\n"
         "  --version   show the version\n"
         "\n"
         "Exit status of an insertion: 0 after a complete run, 255 when test.gba or the\n"
         "script cannot be opened or a write into test.gba failed. 2: a wrong command line.\n";
}

std::string VersionText() { return std::string("qv_insert ") + QV_VERSION + "\n"; }

std::string FolderPrefix(const std::string& folder) {
  if (folder.empty()) return "";
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder : folder + "/";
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
