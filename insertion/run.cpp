#include "insertion/run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "encoding/table.h"
#include "encoding/text_file.h"
#include "insertion/enemy_pass.h"
#include "insertion/menu_pass.h"
#include "insertion/pointer_patching.h"
#include "insertion/rom_image.h"
#include "insertion/script_pass.h"

int RunInsertion() {
  LoadTable();

  RomImage rom;
  if (!OpenRomImage(rom, kRomFile)) {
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
    // A text never converts to more bytes than it has characters, so the script's size bounds
    // what the script pass writes; a slot takes at least two characters of the pointer list.
    std::error_code unknownSize;
    const std::uintmax_t scriptSize = std::filesystem::file_size(kScriptFile, unknownSize);
    if (!unknownSize) ReserveRom(rom, scriptSize, pointers.text.size() / 2 + 1024);
    InsertScript(script, rom, pointers);
  }
  InsertEnemies(rom);
  InsertMenuStuff2(rom);
  return CloseRomImage(rom) ? 0 : -1;
}
