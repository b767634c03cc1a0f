/*
 * Checks the names and the three inputs first, then follows the listed slots to the original
 * texts, decodes them into one string in memory, and only then touches the disk. A run that stops
 * before the final move therefore leaves an earlier dump as it was. DumpSettingsFor keeps two
 * forms of each name, the path that is opened and the name that messages show. RunDump opens bare
 * file names, so the project folder must be the current one by then.
 */
#include "dump/dump_run.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/source_files.h"
#include "dump/script_dump.h"
#include "encoding/table.h"
#include "insertion/original_texts.h"
#include "insertion/pointer_list.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/script_room.h"
#include "patch/patch_files.h"
#include "patch/patch_run.h"

namespace fs = std::filesystem;

namespace {

// The files of the project, which a dump never takes the place of, and what each is.
struct ProjectFile {
  // Relative to the project folder: opened as it stands, and shown in messages behind the folder's
  // prefix.
  const char* name;
  const char* what;
};
// The count is written out, so it must change with the rows: a row too few would leave a null name
// for SameFile to make a path from.
constexpr std::array<ProjectFile, 8> kProjectFiles = {{
    {FileName(SourceFile::kScript), "the project's own script"},
    {FileName(SourceFile::kTable), "the character table"},
    {FileName(SourceFile::kPointers), "the pointer list"},
    {FileName(SourceFile::kEnemies), "the enemy names"},
    {FileName(SourceFile::kMenus), "the menus"},
    {FileName(SourceFile::kImage), "the game image"},
    {FileName(SourceFile::kProject), "the project file"},
    {kCleanImageFile, "the clean copy of the game image"},
}};

// Whether two names are one file: the same file on the disk, or, for a file not there yet, the
// same name.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // This sees through links and different spellings, but needs files that exist; for a dump not
  // made yet it gives false, and the names decide.
  if (fs::equivalent(a, b, error)) return true;
  std::error_code absoluteA;
  std::error_code absoluteB;
  const fs::path left = fs::absolute(a, absoluteA).lexically_normal();
  const fs::path right = fs::absolute(b, absoluteB).lexically_normal();
  // A failed absolute() gives an empty path, and two of those would compare equal, so both errors
  // are tested before the paths.
  return !absoluteA && !absoluteB && left == right;
}

}  // namespace

DumpSettings DumpSettingsFor(bool hasFile, const std::string& file, bool hasTable, const std::string& table,
                             const std::string& folderPrefix) {
  DumpSettings settings;
  settings.folder = folderPrefix;
  if (hasFile) {
    settings.dump = PathGivenOnCommandLine(file);
    settings.dumpName = file;
  } else {
    // The path stays bare because it is opened inside the project folder; only the shown name
    // takes the prefix, as in "game/original_script.txt" for the prefix "game/".
    settings.dump = kDefaultDumpFile;
    settings.dumpName = folderPrefix + kDefaultDumpFile;
  }
  settings.hasTable = hasTable;
  if (hasTable) {
    settings.table = PathGivenOnCommandLine(table);
    settings.tableName = table;
  } else {
    settings.table = FileName(SourceFile::kTable);
    settings.tableName = folderPrefix + FileName(SourceFile::kTable);
  }
  return settings;
}

int RunDump(const DumpSettings& settings) {
  for (const ProjectFile& file : kProjectFiles) {
    if (SameFile(settings.dump, file.name)) {
      DumpWouldReplaceProjectFile(settings.dumpName, settings.folder + file.name, file.what);
      return 1;
    }
  }
  // Only a table named on the command line needs this test, as the project's own is among
  // kProjectFiles.
  if (settings.hasTable && SameFile(settings.dump, settings.table)) {
    DumpWouldReplaceProjectFile(settings.dumpName, settings.tableName, "the table to decode with");
    return 1;
  }

  // The original texts are the clean copy's; without one, test.gba's, as the check reads them.
  std::error_code noClean;
  // An error while looking for the clean copy counts as its absence, and test.gba is read.
  const char* const imageFile = fs::exists(kCleanImageFile, noClean) ? kCleanImageFile : FileName(SourceFile::kImage);
  const std::string imageName = settings.folder + imageFile;
  std::string reason;
  // Gathers the three results instead of returning at the first, so that one run names every input
  // that cannot be read.
  bool readable = true;
  {
    // Opened here for the sake of the reason: OpenRomImageToRead below answers only yes or no.
    InputFile measured;
    if (!OpenToRead(measured, imageFile, reason)) {
      DumpImageUnreadable(imageName, reason);
      readable = false;
    }
  }
  std::vector<std::uint8_t> tableBytes;
  if (!ReadFileBytes(settings.table, tableBytes, reason)) {
    DumpTableUnreadable(settings.tableName, reason);
    readable = false;
  }
  std::vector<std::uint8_t> listBytes;
  const std::string listName = settings.folder + FileName(SourceFile::kPointers);
  if (!ReadFileBytes(FileName(SourceFile::kPointers), listBytes, reason)) {
    DumpPointerListUnreadable(listName, reason);
    readable = false;
  }
  if (!readable) return 1;

  RomImage image;
  PointerList list;
  IndexPointerList(list, std::vector<char>(listBytes.begin(), listBytes.end()));
  OriginalTexts found;
  // The order matters: the slots are read only from an image that opened, and FindOriginalTexts
  // works from the slot values filled in here.
  if (!OpenRomImageToRead(image, imageFile) || !ReadSlotValues(image, list, found.slots)) {
    DumpImageUnreadable(imageName, "a read failed");
    return 1;
  }
  FindOriginalTexts(image, found);
  // Holds pointers to list and found, so both must outlive it and stay in place until the dump is
  // made.
  OriginalScript script{&list, &found};
  script.hasArea = FindOriginalScriptArea(image, found.texts, kScriptStart, script.areaStart, script.areaEnd);
  Table table;
  Reporter quiet;  // what the table holds is the check's to say
  quiet.mode = ReportMode::kCheck;
  LoadTableFrom(table, std::string_view(reinterpret_cast<const char*>(tableBytes.data()), tableBytes.size()), quiet);

  std::string text;
  const DumpResult result = WriteScriptDump(image, script, table, {imageFile, settings.tableName}, text);
  // Closed before the result is looked at, so that the failing path closes it too.
  CloseRomImage(image);
  // Set when a decoded text does not encode back to the very bytes it came from; nothing has been
  // written at that point.
  if (result.failed) {
    DumpFailedItsTest(settings.dumpName, result.failedLabel);
    return 1;
  }
  // Written beside its place (a file that fails to be written is removed), then moved there.
  const fs::path temporary = TemporaryBeside(settings.dump);
  // A view of text, not a copy: text must stay unchanged until the file is written.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!WriteNewFile(temporary, bytes, reason)) {
    PatchNotWritten(settings.dumpName, reason);
    return 1;
  }
  if (!MoveIntoPlace(temporary, settings.dump, reason)) {
    // The new file is complete here but has no place to go, and would otherwise stay behind beside
    // the dump.
    RemoveFile(temporary);
    PatchNotReplaced(settings.dumpName, reason);
    return 1;
  }
  DumpWritten(settings.dumpName, result.entries, result.withText, imageName, settings.tableName);
  return 0;
}
