#include "insertion/enemy_pass.h"

#include <memory>

#include "diagnostics/messages.h"
#include "encoding/encoder.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/entry_walker.h"
#include "insertion/text_box.h"

void InsertEnemies(const Table& table, ImageWrites& rom, Reporter& report, const ProjectSettings* project) {
  const std::uint64_t shownWidth = project != nullptr ? project->box.enemyWidth : 0;
  std::unique_ptr<TextGroups> groups = shownWidth > 0 ? std::make_unique<TextGroups>() : nullptr;
  TextFile file;
  if (!OpenTextFile(file, FileName(SourceFile::kEnemies))) {
    CantOpenEnemies(report);
    return;
  }
  CheckTextEncoding(SourceFile::kEnemies, TextFileStart(file), report);
  const EntryCounts counts = ForEachEntry(
      file, SourceFile::kEnemies, EntryKind::kEnemy, kEnemyPrefix, report,
      [&](std::uint64_t index, const Line& line, WorkBuffer& work, const Subject& name) {
        int count = 0;
        ConvComplexString(work, count, table, name, report, groups.get());
        auto n = static_cast<std::size_t>(count);
        if (n > kEnemyFieldWidth) {
          // The line as read ends in its newline, so the message ends in a blank line.
          EnemyNameTooLong(report, name, line.data(), n);
          n = kEnemyFieldWidth;
        }
        if (groups != nullptr) {
          CheckFieldWidth(AsBytes(work, n), *groups, project->box, shownWidth, ShownIn::kEnemyField, name,
                          report);
        }
        WriteField(rom, report, name, ThingKind::kEnemyField, kEnemyTableStart + kEnemyRecordSize * index,
                   kEnemyFieldWidth, AsBytes(work, n));
      });
  report.tally.enemyNames = counts.entries - counts.empty;
}
