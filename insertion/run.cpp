#include "insertion/run.h"

#include <cstdio>

#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"

int RunInsertion(const ImageFile& imageFile) {
  LoadTable();

  RomImage rom;
  if (!OpenRomImage(rom, kRomFile, imageFile)) {
    std::printf("Couldn't open test.gba!\n");
    return -1;
  }
  {
    TextFile script;
    if (!OpenTextFile(script, kScriptFile)) {
      std::printf("Couldn't open qv_script_eng.txt!\n");
      return -1;
    }
    PointerList pointers;
    LoadPointerList(pointers, kPointerListFile);
    InsertScript(script, rom, pointers);
  }
  InsertEnemies(rom);
  InsertMenuStuff2(rom);
  return CloseRomImage(rom) ? 0 : -1;
}
