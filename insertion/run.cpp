#include "insertion/run.h"

#include <filesystem>
#include <system_error>

#include "encoding/messages.h"
#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"

namespace {

// A check reads the image only, and goes on as if it were empty when a real run could not
// open it for update. (A folder named test.gba opens for reading on Linux: it is no image.)
void OpenImageToCheck(RomImage& rom, Reporter& report) {
  std::error_code error;
  const bool usable = !std::filesystem::is_directory(kRomFile, error) && OpenRomImageToRead(rom, kRomFile);
  if (!usable) OpenRomImageToRead(rom, nullptr);
  if (!usable || !RomImageIsWritable(kRomFile)) CantOpenImage(report);
  report.tally.imageOpened = usable;
  report.tally.imageBefore = rom.size;
}

}  // namespace

int RunInsertion(const RunSettings& settings) {
  Reporter report;
  report.mode = settings.mode;
  report.folder = settings.folder;
  LoadTable(report);

  RomImage rom;
  if (report.Checking()) {
    OpenImageToCheck(rom, report);
  } else if (!OpenRomImage(rom, kRomFile, *settings.imageFile)) {
    CantOpenImage(report);
    return -1;
  }
  {
    TextFile script;
    if (OpenTextFile(script, kScriptFile)) {
      script.trackLines = report.Checking();
      PointerList pointers;
      LoadPointerList(pointers, kPointerListFile, report.Checking());
      InsertScript(script, rom, pointers, report);
    } else {
      CantOpenScript(report);
      if (!report.Checking()) return -1;
    }
  }
  InsertEnemies(rom, report);
  InsertMenuStuff2(rom, report);
  if (report.Checking()) {
    report.tally.imageAfter = RomSize(rom);
    CloseRomImage(rom, report);
    return PrintCheckResult(report);
  }
  return CloseRomImage(rom, report) ? 0 : -1;
}
