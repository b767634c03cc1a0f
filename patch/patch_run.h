#pragma once
// The patch mode, qv_insert --patch[=FILE] [FOLDER]: reads clean.gba and test.gba in the
// project folder and writes FILE, the BPS patch that turns the one into the other. The patch is
// written beside FILE under a name of its own, read back and applied to clean.gba, and only
// when that gives test.gba byte for byte is it moved over FILE; whatever fails, FILE is left as
// it was.

#include <filesystem>
#include <string>

#include "diagnostics/source_files.h"
#include "patch/patch_files.h"

// The patch turns kCleanImageFile into the image that the insertion wrote.
constexpr const char* kPatchedImageFile = FileName(SourceFile::kImage);
constexpr const char* kDefaultPatchFile = "translation.bps";

struct PatchSettings {
  std::filesystem::path patch;  // where the patch goes: absolute, or in the project folder
  std::string patchName;        // how messages name it
  std::string folder;           // how messages name the project folder: "" or "FOLDER/"
  const PatchFileCalls* files = &kSystemPatchFiles;  // the calls made on the files (tests fail them)
};

// Where the patch goes, taken before the project folder is entered: file (UTF-8) relative to
// the folder the command was started in, or translation.bps in the project folder.
PatchSettings PatchSettingsFor(bool hasFile, const std::string& file, const std::string& folderPrefix);

// A file named on the command line (UTF-8): relative to the folder the command was started in,
// made absolute before the project folder is entered.
std::filesystem::path PathGivenOnCommandLine(const std::string& file);

// Makes the patch in the current folder. Returns the exit status: 0 when the patch is written,
// 1 when it is not (the message says why).
int RunPatch(const PatchSettings& settings);
