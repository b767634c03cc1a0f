// qv_insert: run in the folder that holds the translation's files, or with that folder's name.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "encoding/messages.h"
#include "insertion/command_line.h"
#include "insertion/run.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The arguments as UTF-8, whatever the system's code page.
std::vector<std::string> Arguments(int argc, char** argv) {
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

int UsageError(const std::string& reason) {
  PrintUsageError(reason);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ParseCommandLine(Arguments(argc, argv));
  switch (command.action) {
    case CommandLine::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::Action::kUsageError:
      return UsageError(command.error);
    case CommandLine::Action::kRun:
      break;
  }
  std::string reason;
  if (command.hasFolder && !EnterFolder(command.folder, reason)) {
    return UsageError(CannotEnterFolder(command.folder, reason));
  }
  // The log of a long script is megabytes; write it in large blocks.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  RunSettings settings;
  settings.mode = command.check ? ReportMode::kCheck : ReportMode::kLog;
  settings.folder = command.hasFolder ? FolderPrefix(command.folder) : "";
  try {
    return RunInsertion(settings);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    return -1;
  }
}
