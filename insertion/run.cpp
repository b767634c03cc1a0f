#include "insertion/run.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "diagnostics/messages.h"
#include "encoding/table.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/image_writes.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"
#include "insertion/write_owners.h"

namespace {

const char* const kImageFile = FileName(SourceFile::kImage);

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update. (A folder named test.gba opens for reading on Linux: it is no image.)
bool OpenImageToCheck(RomImage& rom, Reporter& report) {
  std::error_code error;
  const bool usable = !std::filesystem::is_directory(kImageFile, error) && OpenRomImageToRead(rom, kImageFile);
  if (!usable || !RomImageIsWritable(kImageFile)) CantOpenImage(report);
  report.tally.imageOpened = usable;
  report.tally.imageBefore = usable ? rom.size : 0;
  return usable;
}

}  // namespace

int RunInsertion(const RunSettings& settings) {
  // The one place where a real run and a check differ: the reporter's kind, and where the
  // passes' writes go.
  const bool checking = settings.mode == ReportMode::kCheck;
  Reporter report;
  report.mode = settings.mode;
  report.folder = settings.folder;
  const auto table = std::make_unique<Table>();
  LoadTable(*table, report);

  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  if (checking) {
    // A check writes nothing: it records who writes what, against the image's size.
    writes.owners = &owners;
    if (OpenImageToCheck(rom, report)) writes.imageSize = rom.size;
  } else if (OpenRomImage(rom, kImageFile, *settings.imageFile)) {
    writes.image = &rom;
  } else {
    CantOpenImage(report);
    return -1;
  }
  {
    TextFile script;
    if (OpenTextFile(script, FileName(SourceFile::kScript))) {
      CheckTextEncoding(SourceFile::kScript, TextFileStart(script), report);
      PointerList pointers;
      LoadPointerList(pointers, FileName(SourceFile::kPointers), checking);
      if (pointers.readable) {
        CheckTextEncoding(SourceFile::kPointers, std::string_view(pointers.text.data(), pointers.text.size()), report);
      }
      InsertScript(script, *table, writes, pointers, report);
    } else {
      CantOpenScript(report);
      // A check goes on, to find what else is wrong.
      if (!checking) return -1;
    }
  }
  InsertEnemies(*table, writes, report);
  InsertMenuStuff2(*table, writes, report);
  const bool closed = CloseRomImage(rom);
  if (checking) {
    CheckSpacePairUse(*table, report);
    report.tally.imageAfter = SizeAfterWrites(writes, report.tally.imageBefore);
    return PrintCheckResult(report);
  }
  if (closed) return 0;
  CantWriteImage(report);
  return -1;
}
