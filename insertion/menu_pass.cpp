/*
 * Turns the menu file into slot writes in a single pass over its lines. A header line sets base,
 * width and count, and an inner loop then takes that many following lines, converts each through
 * the work buffer and hands the bytes on to be written. The line and work buffers are reused for
 * each line, so whatever must outlast a line is copied. In a check the lines are also collected in
 * file order, and the shape and width checks run on them once reading has ended.
 */
#include "insertion/menu_pass.h"

#include <cstring>
#include <vector>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "encoding/char_class.h"
#include "encoding/encoder.h"
#include "encoding/text_encoding.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"
#include "insertion/menu_layout.h"
#include "insertion/menu_shapes.h"
#include "insertion/prep_string.h"
#include "insertion/text_box.h"

// The first word is skipped whatever it is. "BLOCKSTART 8000 16 4" gives base 0x8000, width 0x16
// (22 bytes) and count 4. On failure the fields read so far may already be set.
bool ReadBlockHeader(std::string_view line, BlockHeader& header) {
  std::size_t pos = 0;
  while (pos < line.size() && IsSpace(static_cast<unsigned char>(line[pos]))) ++pos;
  if (pos == line.size()) return false;
  while (pos < line.size() && !IsSpace(static_cast<unsigned char>(line[pos]))) ++pos;
  return ScanHex(line, pos, header.base) && ScanHex(line, pos, header.width) && ScanHex(line, pos, header.count);
}

namespace {

// What a message about slot i of the block whose header is on headerLine is about: its line.
Subject SlotSubject(const TextFile& file, const Line& line, std::uint32_t i, std::uint64_t headerLine) {
  Subject slot;
  slot.line = LinePlace(SourceFile::kMenus, file, line);
  // The converted text starts after the prefix: with lineColumn 0 its first byte is at column 6.
  slot.workColumn = file.lineColumn + 1 + kMenuPrefix;
  slot.kind = EntryKind::kMenu;
  slot.index = i;
  slot.blockLine = headerLine;
  return slot;
}

}  // namespace

MenuTally InsertMenuStuff2(const Table& table, SpacePairText& spacePair, ImageWrites& writes, Reporter& report,
                           const FileCalls& files, bool& readFailed, const ProjectSettings* project) {
  const std::uint64_t shownWidth = project != nullptr ? project->box.menuWidth : 0;
  std::vector<BracketGroup> groups;
  MenuTally tally;
  TextFile file;
  if (!OpenTextFile(file, FileName(SourceFile::kMenus), files)) {
    CantOpenMenus(report);
    return tally;
  }
  CheckTextEncoding(SourceFile::kMenus, TextFileStart(file), report);
  Line line{};
  WorkBuffer work{};
  // The lines' shapes are a check's alone (a real run's log has no word of them): only a check
  // keeps the lines.
  const bool shapes = !PrintsLog(report);
  MenuLines lines;
  lines.prefix = kMenuPrefix;
  // Copies the text, because the next ReadLine overwrites the buffer.
  const auto noted = [&] {
    const Place place = LinePlace(SourceFile::kMenus, file, line);
    return MenuLine{place.line, place.column, std::string(place.text)};
  };
  ReadLine(file, line);
  while (!file.eof) {
    if (std::strstr(line.data(), "BLOCKSTART") == nullptr) {
      if (shapes) {
        lines.outside.push_back(noted());
        // Runs parallel to lines.outside, so the shape check can put each line back between its
        // blocks.
        lines.blocksBefore.push_back(lines.blocks.size());
      }
    } else {
      BlockHeader header;
      if (!ReadBlockHeader(std::string_view(line.data()), header)) {
        BadBlockHeader(report, LinePlace(SourceFile::kMenus, file, line), line.data());
        // With no slots, the lines below count as outside any block until the next header.
        header.count = 0;
      } else {
        ++tally.blocks;
      }
      // Taken now, since reading the slots moves the file's line number on.
      const std::uint64_t headerLine = file.lineNumber;
      if (shapes) lines.blocks.push_back({headerLine, header.count, {}, noted(), header.base, header.width});
      for (std::uint32_t i = 0; i < header.count; ++i) {
        // A file that ends inside a block ends the block; its later slots stay as they are.
        if (!ReadLine(file, line)) break;
        if (shapes) lines.blocks.back().slots.push_back(noted());
        const Subject slot = SlotSubject(file, line, i, headerLine);
        // The line still fills slot i, as the count alone decides where a block ends.
        if (std::strstr(line.data(), "BLOCKSTART") != nullptr) HeaderInsideBlock(report, slot);
        if (!file.lineEnded && !file.eof) LineSplit(report, slot);
        PrepString(line, work, kMenuPrefix);
        int count = 0;
        groups.clear();
        ConvComplexString(work, count, table, slot, report, shownWidth > 0 ? &groups : nullptr, &spacePair);
        auto n = static_cast<std::uint64_t>(count);
        // Cut to the width so a text cannot run into the next slot: 25 bytes in a slot of 0x16
        // keep 22.
        if (n > header.width) {
          MenuTextTooLong(report, slot, line.data(), n, header.width);
          n = header.width;
        }
        if (shownWidth > 0 && work[0] != '\0') {
          CheckFieldWidth(AsBytes(work, n), groups, project->box, shownWidth, ShownIn::kMenuSlot, slot, report);
        }
        // Unlike the marker-line files, the empty test comes after conversion: an entry whose
        // first byte comes out as 0x00 leaves its slot unchanged.
        if (work[0] != '\0') {
          // The product is taken in 64 bits so that a large width and index cannot wrap. Base
          // 0x1000, width 0x10 and slot 3 give 0x1030.
          WriteField(writes, report, slot, ThingKind::kMenuSlot, header.base + std::uint64_t{header.width} * i,
                     header.width, AsBytes(work, n));
          ++tally.slots;
        }
      }
    }
    ReadLine(file, line);
  }
  // The loop stops at end of file without looking at the line then in the buffer, so a header
  // there opens no block.
  if (std::strstr(line.data(), "BLOCKSTART") != nullptr) {
    LastLineDropped(report, LinePlace(SourceFile::kMenus, file, line), "block header");
  }
  if (shapes) {
    CheckMenuShapes(lines, report);
    CheckMenuWidths(lines.blocks, report);
  }
  // Slots handled before a failed read stay in the tally.
  readFailed = file.failed;
  if (file.failed) CantReadFile(report, SourceFile::kMenus);
  return tally;
}
