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
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/script_room.h"
#include "insertion/write_owners.h"

namespace {

const char* const kImageFile = FileName(SourceFile::kImage);

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update. (A folder named test.gba opens for reading on Linux: it is no image.)
bool OpenImageToCheck(RomImage& rom, Reporter& report, RunTally& tally) {
  std::error_code error;
  const bool usable = !std::filesystem::is_directory(kImageFile, error) && OpenRomImageToRead(rom, kImageFile);
  if (!usable || !RomImageIsWritable(kImageFile)) CantOpenImage(report);
  tally.imageOpened = usable;
  tally.imageBefore = usable ? rom.size : 0;
  return usable;
}

// A check's look at the script's room: the original layout is read from clean.gba when the
// folder has one, else from test.gba, before anything is written.
RoomTally CheckRoom(RomImage& rom, bool opened, const PointerList& pointers, const ScriptRecord& script,
                    const WriteOwners& owners, const RunTally& tally, Reporter& report) {
  RomImage clean;
  std::error_code error;
  const bool hasClean = std::filesystem::is_regular_file(kCleanImageFile, error) &&
                        OpenRomImageToRead(clean, kCleanImageFile);
  ScriptRoomInput input;
  input.pointers = &pointers;
  input.original = hasClean ? &clean : opened ? &rom : nullptr;
  input.originalIsClean = hasClean;
  input.image = opened ? &rom : nullptr;
  input.script = &script;
  input.owners = &owners;
  input.scriptStart = tally.scriptStart;
  input.scriptEnd = tally.scriptEnd;
  if (script.spans.empty()) input.scriptStart = input.scriptEnd = kScriptStart;
  const RoomTally room = CheckScriptRoom(input, report);
  CloseRomImage(clean);
  return room;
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
  LoadTable(*table, report);

  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  if (checking) {
    // A check writes nothing: it records who writes what, against the image's size.
    writes.owners = &owners;
    if (OpenImageToCheck(rom, report, tally)) writes.imageSize = rom.size;
  } else if (OpenRomImage(rom, kImageFile, *settings.imageFile)) {
    writes.image = &rom;
  } else {
    CantOpenImage(report);
    return -1;
  }
  PointerList pointers;
  ScriptRecord script;  // a check's record of the entries, for the script's room
  {
    TextFile scriptFile;
    if (OpenTextFile(scriptFile, FileName(SourceFile::kScript))) {
      CheckTextEncoding(SourceFile::kScript, TextFileStart(scriptFile), report);
      LoadPointerList(pointers, FileName(SourceFile::kPointers), checking);
      if (pointers.readable) {
        CheckTextEncoding(SourceFile::kPointers, std::string_view(pointers.text.data(), pointers.text.size()), report);
      }
      // With one entry per line of the list, as a project has it, a check's records are made
      // the size they will be, not copied as they grow.
      if (checking && pointers.readable) {
        const std::uint64_t lines = pointers.lineStarts.size();
        script.spans.reserve(static_cast<std::size_t>(std::min(lines, kMostExpected)));
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(FileName(SourceFile::kScript), error);
        if (!error) script.lines.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMostExpected << 6)));
        ExpectWrites(owners, lines + pointers.slots.size(), lines);
      }
      const ScriptTally written = InsertScript(scriptFile, *table, writes, pointers, report, checking ? &script : nullptr);
      tally.entriesWritten = written.entriesWritten;
      tally.entriesEmpty = written.entriesEmpty;
      tally.scriptStart = written.scriptStart;
      tally.scriptEnd = written.scriptEnd;
      tally.slots = written.slots;
    } else {
      CantOpenScript(report);
      // A check goes on, to find what else is wrong.
      if (!checking) return -1;
    }
  }
  tally.enemyNames = InsertEnemies(*table, writes, report);
  const MenuTally menus = InsertMenuStuff2(*table, writes, report);
  tally.menuBlocks = menus.blocks;
  tally.menuSlots = menus.slots;
  if (checking) tally.room = CheckRoom(rom, tally.imageOpened, pointers, script, owners, tally, report);
  const bool closed = CloseRomImage(rom);
  if (checking) {
    CheckSpacePairUse(*table, report);
    tally.imageAfter = SizeAfterWrites(writes, tally.imageBefore);
    return PrintCheckResult(report, tally);
  }
  if (closed) return 0;
  CantWriteImage(report);
  return -1;
}
