#include "insertion/enemy_pass.h"

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/entry_walker.h"

std::uint64_t InsertEnemies(const Table& table, ImageWrites& writes, Reporter& report) {
  TextFile file;
  if (!OpenTextFile(file, FileName(SourceFile::kEnemies))) {
    CantOpenEnemies(report);
    return 0;
  }
  CheckTextEncoding(SourceFile::kEnemies, TextFileStart(file), report);
  const EntryCounts counts = ForEachEntry(
      file, SourceFile::kEnemies, EntryKind::kEnemy, kEnemyPrefix, report,
      [&](std::uint64_t index, const Line& line, WorkBuffer& work, const Subject& name) {
        int count = 0;
        ConvComplexString(work, count, table, name, report);
        auto n = static_cast<std::size_t>(count);
        if (n > kEnemyFieldWidth) {
          // The line as read ends in its newline, so the message ends in a blank line.
          EnemyNameTooLong(report, name, line.data(), n);
          n = kEnemyFieldWidth;
        }
        WriteField(writes, report, name, ThingKind::kEnemyField, kEnemyTableStart + kEnemyRecordSize * index,
                   kEnemyFieldWidth, AsBytes(work, n));
      });
  return counts.entries - counts.empty;
}
