#include "insertion/run.h"

#include <filesystem>
#include <system_error>

#include "encoding/messages.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/image_writes.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"

namespace {

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update. (A folder named test.gba opens for reading on Linux: it is no image.)
bool OpenImageToCheck(RomImage& rom, Reporter& report) {
  std::error_code error;
  const bool usable = !std::filesystem::is_directory(kRomFile, error) && OpenRomImageToRead(rom, kRomFile);
  if (!usable || !RomImageIsWritable(kRomFile)) CantOpenImage(report);
  report.tally.imageOpened = usable;
  report.tally.imageBefore = usable ? rom.size : 0;
  return usable;
}

}  // namespace

int RunInsertion(const RunSettings& settings) {
  Reporter report;
  report.mode = settings.mode;
  report.folder = settings.folder;
  LoadTable(report);

  RomImage rom;
  WriteOwners owners;
  ImageWrites writes;
  if (report.Checking()) {
    // A check writes nothing: it records who writes what, against the image's size.
    writes.owners = &owners;
    if (OpenImageToCheck(rom, report)) writes.imageSize = rom.size;
  } else if (OpenRomImage(rom, kRomFile, *settings.imageFile)) {
    writes.image = &rom;
  } else {
    CantOpenImage(report);
    return -1;
  }
  {
    TextFile script;
    if (OpenTextFile(script, kScriptFile)) {
      script.trackLines = report.Checking();
      PointerList pointers;
      LoadPointerList(pointers, kPointerListFile, report.Checking());
      InsertScript(script, writes, pointers, report);
    } else {
      CantOpenScript(report);
      if (!report.Checking()) return -1;
    }
  }
  InsertEnemies(writes, report);
  InsertMenuStuff2(writes, report);
  if (report.Checking()) {
    report.tally.imageAfter = SizeAfterWrites(writes, report.tally.imageBefore);
    CloseRomImage(rom);
    return PrintCheckResult(report);
  }
  if (CloseRomImage(rom)) return 0;
  CantWriteImage(report);
  return -1;
}
