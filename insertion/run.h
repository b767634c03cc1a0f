#pragma once
// One whole insertion run in the current folder: the character table, then the script with its
// pointers, the enemy names and the menu blocks, all written into the ROM image.

#include <string>

#include "diagnostics/reporter.h"
#include "insertion/rom_image.h"

struct RunSettings {
  // kLog: a real run that writes the image and prints the log. kCheck: the same run with the
  // image only read, printing located diagnostics and a summary instead.
  ReportMode mode = ReportMode::kLog;
  bool showAccepted = false;  // a check also shows the warnings that the project accepts (--all)
  std::string folder;                             // how diagnostics name the folder: "" or "FOLDER/"
  const FileCalls* imageFile = &kStdioFileCalls;  // the calls the image makes (tests fail them)
  const FileCalls* textFiles = &kStdioFileCalls;  // the calls the text files make (tests fail them)
};

// Returns the exit status. A real run: 0 after a complete run, -1 when the image or the script
// cannot be opened, a read of a text file failed partway (nothing is written then) or a write
// into the image failed. A check: 0 when nothing was found, 1
// otherwise.
int RunInsertion(const RunSettings& settings = {});
