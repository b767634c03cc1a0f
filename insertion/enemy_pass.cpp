#include "insertion/enemy_pass.h"

#include <vector>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/entry_walker.h"
#include "insertion/text_box.h"

std::uint64_t InsertEnemies(const Table& table, SpacePairText& spacePair, ImageWrites& writes, Reporter& report,
                            const FileCalls& files, bool& readFailed, const ProjectSettings* project) {
  const std::uint64_t shownWidth = project != nullptr ? project->box.enemyWidth : 0;
  std::vector<BracketGroup> groups;
  TextFile file;
  if (!OpenTextFile(file, FileName(SourceFile::kEnemies), files)) {
    CantOpenEnemies(report);
    return 0;
  }
  CheckTextEncoding(SourceFile::kEnemies, TextFileStart(file), report);
  const EntryCounts counts = ForEachEntry(
      file, SourceFile::kEnemies, EntryKind::kEnemy, kEnemyPrefix, report,
      [&](std::uint64_t index, const Line& line, WorkBuffer& work, const Subject& name) {
        int count = 0;
        groups.clear();
        ConvComplexString(work, count, table, name, report, shownWidth > 0 ? &groups : nullptr, &spacePair);
        auto n = static_cast<std::size_t>(count);
        if (n > kEnemyFieldWidth) {
          // The line as read ends in its newline, so the message ends in a blank line.
          EnemyNameTooLong(report, name, line.data(), n);
          n = kEnemyFieldWidth;
        }
        if (shownWidth > 0) CheckFieldWidth(AsBytes(work, n), groups, project->box, shownWidth, ShownIn::kEnemyField, name, report);
        WriteField(writes, report, name, ThingKind::kEnemyField, kEnemyTableStart + kEnemyRecordSize * index,
                   kEnemyFieldWidth, AsBytes(work, n));
      });
  readFailed = file.failed;
  if (file.failed) CantReadFile(report, SourceFile::kEnemies);
  return counts.entries - counts.empty;
}
