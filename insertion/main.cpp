// qv_insert: run in the folder that holds the translation's files, or with that folder's name.
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The output is the run's record: after its last line it is flushed and its error state read,
// and an output that could not be written in full makes the run a failure (failed: the mode's
// failing status), said in one line on standard error.
int Finished(int status, Output what, int failed) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return status;
  OutputNotWritten(what, flushed || error == 0 ? "" : std::strerror(error));
  return failed;
}

// A check prints UTF-8 (every other byte of the input shown as \xNN), and the patch and dump
// modes name files in UTF-8: a Windows console shows it so while the run lasts, and gets its
// own code page back afterwards.
template <typename Run>
int RunInUtf8(Run&& run, Output what, int failed) {
#ifdef _WIN32
  const UINT previous = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
#endif
  const int status = Finished(run(), what, failed);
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
      return Finished(0, Output::kHelp, 1);
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return Finished(0, Output::kHelp, 1);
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
    return RunInUtf8(
        [&] {
          try {
            return command.patch ? RunPatch(patch) : RunDump(dump);
          } catch (const std::bad_alloc&) {
            OutOfMemory();
            return 1;
          }
        },
        command.patch ? Output::kPatch : Output::kDump, 1);
  }
  // The log of a long script is megabytes; write it in large blocks.
  std::setvbuf(stdout, logBuffer, _IOFBF, sizeof logBuffer);
  RunSettings settings;
  settings.mode = command.check ? ReportMode::kCheck : ReportMode::kLog;
  settings.folder = folder;
  settings.showAccepted = command.all;
  const int failed = command.check ? 1 : -1;
  const auto run = [&] {
    try {
      return RunInsertion(settings);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
      return failed;
    }
  };
  return command.check ? RunInUtf8(run, Output::kCheck, failed) : Finished(run(), Output::kLog, failed);
}
