#include "insertion/run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/table.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/image_writes.h"
#include "insertion/input_names.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/project_file.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/script_room.h"
#include "insertion/write_owners.h"

namespace {

const char* const kImageFile = FileName(SourceFile::kImage);

// Whether test.gba and clean.gba are one file under two names (a link): the same device and
// inode, or the same file index on Windows. A run would write into the clean copy.
bool ImageIsTheCleanCopy() {
  std::error_code error;
  return std::filesystem::equivalent(kImageFile, kCleanImageFile, error);
}

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update.
bool OpenImageToCheck(RomImage& rom, Reporter& report, RunTally& tally) {
  const bool usable = OpenRomImageToRead(rom, kImageFile);
  if (rom.failure == OpenFailure::kLocked) {
    ImageLocked(report, SourceFile::kImage);
  } else if (!usable || !RomImageIsWritable(kImageFile)) {
    CantOpenImage(report);
  }
  if (usable && ImageIsTheCleanCopy()) ImagesAreOneFile(report);
  if (usable && rom.size > kLargestCartridge) ImageTooLarge(report, SourceFile::kImage, rom.size, kLargestCartridge);
  tally.imageOpened = usable;
  tally.imageBefore = usable ? rom.size : 0;
  return usable;
}

// clean.gba for the check's look at the room; false when the folder has none that can be used,
// which is an error when there is one all the same.
bool OpenCleanImage(RomImage& clean, Reporter& report) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(kCleanImageFile, error))) return false;
  if (!OpenRomImageToRead(clean, kCleanImageFile)) {
    if (clean.failure == OpenFailure::kLocked) {
      ImageLocked(report, SourceFile::kCleanImage);
    } else {
      CleanImageUnreadable(report, clean.failure, clean.openError);
    }
    return false;
  }
  if (clean.size > kLargestCartridge) {
    ImageTooLarge(report, SourceFile::kCleanImage, clean.size, kLargestCartridge);
    CloseRomImage(clean);
    return false;
  }
  return true;
}

// A check's look at the script's room: the original layout is read from clean.gba when the
// folder has one, else from test.gba, before anything is written.
RoomTally CheckRoom(RomImage& rom, bool opened, const PointerList& pointers, const ScriptRecord& script,
                    const WriteOwners& owners, const Table& table, const RunTally& tally, Reporter& report) {
  RomImage clean;
  const bool hasClean = OpenCleanImage(clean, report);
  ScriptRoomInput input;
  input.pointers = &pointers;
  input.original = hasClean ? &clean : opened ? &rom : nullptr;
  input.image = opened ? &rom : nullptr;
  input.script = &script;
  input.owners = &owners;
  input.table = &table;
  input.scriptStart = tally.scriptStart;
  input.scriptEnd = tally.scriptEnd;
  if (script.spans.empty()) input.scriptStart = input.scriptEnd = kScriptStart;
  const RoomTally room = CheckScriptRoom(input, report);
  CloseRomImage(clean);
  return room;
}

// With one entry per line of the list, as a project has it, a check's records are made the size
// they will be, not copied as they grow.
void ReserveCheckRecords(const PointerList& pointers, ScriptRecord& script, WriteOwners& owners) {
  const std::uint64_t lines = pointers.lineStarts.size();
  script.spans.reserve(static_cast<std::size_t>(std::min(lines, kMostExpected)));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(FileName(SourceFile::kScript), error);
  if (!error) script.lines.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMostExpected << 6)));
  ExpectWrites(owners, lines + pointers.slots.size(), lines);
}

void CountScript(const ScriptTally& written, RunTally& tally) {
  tally.entriesWritten = written.entriesWritten;
  tally.entriesEmpty = written.entriesEmpty;
  tally.scriptStart = written.scriptStart;
  tally.scriptEnd = written.scriptEnd;
  tally.slots = written.slots;
  tally.box.wrapped = written.wrapped;
}

}  // namespace

int RunInsertion(const RunSettings& settings) {
  // The one place where a real run and a check differ: the reporter's kind, and where the
  // passes' writes go.
  const bool checking = settings.mode == ReportMode::kCheck;
  Reporter report;
  report.mode = settings.mode;
  RunTally tally;
  report.folder = settings.folder;
  if (checking) CheckInputNames(report);
  const auto table = std::make_unique<Table>();
  const FileCalls& textFiles = *settings.textFiles;
  // The space's pair that a check looks for in the project's texts, and tells of after the run.
  SpacePairText spacePair = LoadTable(*table, report, textFiles);
  // The project file's errors stop a real run before it opens anything to write.
  const auto project = std::make_unique<ProjectSettings>();
  LoadProjectFile(*project, *table, report, textFiles);
  if (project->errors > 0 && !checking) return -1;
  if (HasBox(project->box)) tally.box = {true, project->box.width, project->box.lines, project->box.wrap, 0};
  const ProjectSettings* settingsOfProject = project->present ? project.get() : nullptr;

  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  if (checking) {
    // A check writes nothing: it records who writes what, against the image's size.
    writes.owners = &owners;
    if (OpenImageToCheck(rom, report, tally)) writes.imageSize = rom.size;
  } else if (ImageIsTheCleanCopy()) {
    CantOpenImage(report);
    ImagesAreOneFile(report);
    return -1;
  } else if (OpenRomImage(rom, kImageFile, *settings.imageFile)) {
    writes.image = &rom;
  } else {
    CantOpenImage(report);
    if (rom.failure == OpenFailure::kLocked) ImageLocked(report, SourceFile::kImage);
    return -1;
  }
  PointerList pointers;
  ScriptRecord script;  // a check's record of the entries, for the script's room
  {
    TextFile scriptFile;
    if (OpenTextFile(scriptFile, FileName(SourceFile::kScript), textFiles)) {
      CheckTextEncoding(SourceFile::kScript, TextFileStart(scriptFile), report);
      LoadPointerList(pointers, FileName(SourceFile::kPointers), checking, textFiles);
      if (pointers.readable) {
        CheckTextEncoding(SourceFile::kPointers, std::string_view(pointers.text.data(), pointers.text.size()), report);
      }
      if (checking && pointers.readable) ReserveCheckRecords(pointers, script, owners);
      const ScriptTally written = InsertScript(scriptFile, *table, spacePair, writes, pointers, report,
                                               checking ? &script : nullptr, settingsOfProject);
      CountScript(written, tally);
      // A real run stops at a file it could not read to its end: the image, whose writes are
      // held in memory until it is closed, is left as it was.
      if (scriptFile.failed && !checking) return -1;
    } else {
      CantOpenScript(report);
      // A check goes on, to find what else is wrong.
      if (!checking) return -1;
    }
  }
  bool readFailed = false;
  tally.enemyNames = InsertEnemies(*table, spacePair, writes, report, textFiles, readFailed, settingsOfProject);
  if (readFailed && !checking) return -1;
  const MenuTally menus =
      InsertMenuStuff2(*table, spacePair, writes, report, textFiles, readFailed, settingsOfProject);
  if (readFailed && !checking) return -1;
  tally.menuBlocks = menus.blocks;
  tally.menuSlots = menus.slots;
  if (checking) tally.room = CheckRoom(rom, tally.imageOpened, pointers, script, owners, *table, tally, report);
  const bool closed = CloseRomImage(rom);
  if (checking) {
    CheckSpacePairUse(spacePair, report);
    tally.imageAfter = SizeAfterWrites(writes, tally.imageBefore);
    return PrintCheckResult(report, tally);
  }
  if (closed) return 0;
  CantWriteImage(report);
  return -1;
}
