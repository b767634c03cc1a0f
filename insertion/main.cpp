// qv_insert: run in the folder that holds the translation's files, or with that folder's name.
#include <cstdio>
#include <new>
#include <string>

#include "diagnostics/messages.h"
#include "dump/dump_run.h"
#include "insertion/command_line.h"
#include "insertion/run.h"
#include "patch/patch_run.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A check prints UTF-8 (every other byte of the input shown as \xNN), and the patch and dump
// modes name files in UTF-8: a Windows console shows it so while the run lasts, and gets its
// own code page back afterwards.
template <typename Run>
int RunInUtf8(Run&& run) {
#ifdef _WIN32
  const UINT previous = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
#endif
  const int status = run();
  std::fflush(stdout);
#ifdef _WIN32
  SetConsoleOutputCP(previous);
#endif
  return status;
}

// The log's buffer. A long script's log is megabytes, written in blocks of this size; the C
// library keeps its own small buffer when it is given a size without a buffer.
char logBuffer[1 << 16];

int UsageError(const std::string& reason) {
  PrintUsageError(reason);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ParseCommandLine(ArgumentsOf(argc, argv));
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
  const std::string folder = command.hasFolder ? FolderPrefix(command.folder) : "";
  // The file names of a patch and a dump are relative to the folder the command was started in.
  const PatchSettings patch =
      command.patch ? PatchSettingsFor(command.hasPatchFile, command.patchFile, folder) : PatchSettings{};
  const DumpSettings dump = command.dump ? DumpSettingsFor(command.hasDumpFile, command.dumpFile, command.hasTable,
                                                           command.tableFile, folder)
                                         : DumpSettings{};
  std::string reason;
  if (command.hasFolder && !EnterFolder(command.folder, reason)) {
    return UsageError(CannotEnterFolder(command.folder, reason));
  }
  if (command.patch || command.dump) {
    try {
      return RunInUtf8([&] { return command.patch ? RunPatch(patch) : RunDump(dump); });
    } catch (const std::bad_alloc&) {
      OutOfMemory();
      return 1;
    }
  }
  // The log of a long script is megabytes; write it in large blocks.
  std::setvbuf(stdout, logBuffer, _IOFBF, sizeof logBuffer);
  RunSettings settings;
  settings.mode = command.check ? ReportMode::kCheck : ReportMode::kLog;
  settings.folder = folder;
  try {
    return command.check ? RunInUtf8([&] { return RunInsertion(settings); }) : RunInsertion(settings);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    return -1;
  }
}
