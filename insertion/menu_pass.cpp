#include "insertion/menu_pass.h"

#include <cstring>

#include "encoding/char_class.h"
#include "encoding/encoder.h"
#include "encoding/hex_numeral.h"
#include "encoding/messages.h"
#include "encoding/reporter.h"
#include "encoding/text_file.h"
#include "insertion/prep_string.h"

bool ReadBlockHeader(std::string_view line, BlockHeader& header) {
  std::size_t pos = 0;
  while (pos < line.size() && IsSpace(static_cast<unsigned char>(line[pos]))) ++pos;
  if (pos == line.size()) return false;
  while (pos < line.size() && !IsSpace(static_cast<unsigned char>(line[pos]))) ++pos;
  return ScanHex(line, pos, header.base) && ScanHex(line, pos, header.width) &&
         ScanHex(line, pos, header.count);
}

void InsertMenuStuff2(ImageWrites& rom, Reporter& report) {
  TextFile file;
  if (!OpenTextFile(file, kMenuFile)) {
    CantOpenMenus(report);
    return;
  }
  file.trackLines = report.Checking();
  const bool checking = report.Checking();
  Line line{};
  WorkBuffer work{};
  ReadLine(file, line);
  while (!file.eof) {
    if (std::strstr(line.data(), "BLOCKSTART") != nullptr) {
      if (checking) SetLinePlace(report, SourceFile::kMenus, file, line, kMenuPrefix);
      BlockHeader header;
      if (!ReadBlockHeader(std::string_view(line.data()), header)) {
        BadBlockHeader(report, line.data());
        header.count = 0;
      } else {
        ++report.tally.menuBlocks;
      }
      const std::uint64_t headerLine = file.lineNumber;
      for (std::uint32_t i = 0; i < header.count; ++i) {
        // A file that ends inside a block ends the block; its later slots stay as they are.
        if (!ReadLine(file, line)) break;
        if (checking) {
          report.entry = {EntryKind::kMenu, i, {}, headerLine};
          SetLinePlace(report, SourceFile::kMenus, file, line, kMenuPrefix);
          if (std::strstr(line.data(), "BLOCKSTART") != nullptr) HeaderInsideBlock(report);
          if (!file.lineEnded && !file.eof) LineSplit(report);
        }
        PrepString(line, work, kMenuPrefix);
        int count = 0;
        ConvComplexString(work, count, report);
        auto n = static_cast<std::uint64_t>(count);
        if (n > header.width) {
          MenuTextTooLong(report, line.data(), n, header.width);
          n = header.width;
        }
        // Unlike the marker-line files, the empty test comes after conversion: an entry whose
        // first byte comes out as 0x00 leaves its slot unchanged.
        if (work[0] != '\0') {
          WriteField(rom, report, ThingKind::kMenuSlot, header.base + std::uint64_t{header.width} * i, header.width,
                     AsBytes(work, n));
          ++report.tally.menuSlots;
        }
      }
      report.entry = {};
    }
    ReadLine(file, line);
  }
  if (checking && std::strstr(line.data(), "BLOCKSTART") != nullptr) {
    SetLinePlace(report, SourceFile::kMenus, file, line, kMenuPrefix);
    LastLineDropped(report, "block header");
  }
  report.line = {};
}
