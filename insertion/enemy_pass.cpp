#include "insertion/enemy_pass.h"

#include "encoding/encoder.h"
#include "encoding/messages.h"
#include "encoding/text_file.h"
#include "insertion/entry_walker.h"

void InsertEnemies(ImageWrites& rom, Reporter& report) {
  TextFile file;
  if (!OpenTextFile(file, kEnemyFile)) {
    CantOpenEnemies(report);
    return;
  }
  file.trackLines = report.Checking();
  const EntryCounts counts = ForEachEntry(
      file, SourceFile::kEnemies, EntryKind::kEnemy, kEnemyPrefix, report,
      [&](std::uint64_t index, const Line& line, WorkBuffer& work) {
        int count = 0;
        ConvComplexString(work, count, report);
        auto n = static_cast<std::size_t>(count);
        if (n > kEnemyFieldWidth) {
          // The line as read ends in its newline, so the message ends in a blank line.
          EnemyNameTooLong(report, line.data(), n);
          n = kEnemyFieldWidth;
        }
        WriteField(rom, report, ThingKind::kEnemyField, kEnemyTableStart + kEnemyRecordSize * index, kEnemyFieldWidth,
                   AsBytes(work, n));
      });
  report.tally.enemyNames = counts.entries - counts.empty;
}
