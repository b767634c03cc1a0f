#include "insertion/enemy_pass.h"

#include <cstdio>

#include "encoding/encoder.h"
#include "encoding/text_file.h"
#include "insertion/entry_walker.h"

void InsertEnemies(RomImage& rom) {
  TextFile file;
  if (!OpenTextFile(file, kEnemyFile)) {
    std::printf("Couldn't open qv_enemies_eng.txt!\n");
    return;
  }
  ForEachEntry(file, kEnemyPrefix, [&](std::uint64_t index, const Line& line, WorkBuffer& work) {
    int count = 0;
    ConvComplexString(work, count);
    auto n = static_cast<std::size_t>(count);
    if (n > kEnemyFieldWidth) {
      // The line as read ends in its newline, so the message ends in a blank line.
      std::printf("Enemy name too long: %s\n", line.data());
      n = kEnemyFieldWidth;
    }
    WriteField(rom, kEnemyTableStart + kEnemyRecordSize * index, kEnemyFieldWidth, AsBytes(work, n));
  });
}
