#pragma once
// A check's record of which thing wrote each byte of the image (an entry's text, a pointer slot,
// an enemy field, a menu slot), so that a byte written by two of them is found at the later
// write. Only the cartridge's range is recorded: a write past it is an error of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"

struct WriteOwners {
  // The bytes [start, end) were last written by things[thing]; per 4 KiB of the image, sorted
  // and without overlaps.
  struct Segment {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t thing;
  };
  std::vector<std::vector<Segment>> pages;

  // What each thing was, kept small: a long script writes hundreds of thousands of them.
  struct Thing {
    std::uint64_t offset;
    std::uint64_t line;
    std::uint64_t entryIndex;
    std::uint64_t blockLine;
    std::uint64_t column;
    std::uint32_t label;  // in labels
    ThingKind kind;
    EntryKind entryKind;
    SourceFile file;
  };
  std::vector<Thing> things;
  std::vector<std::string> labels;  // the labels of the entries written so far
};

// Records that thing writes [thing.offset, thing.offset + count) of an image of imageSize bytes,
// and reports what it overwrites of other things, and where it lands past the image's end or
// past the cartridge's range.
void TrackWrite(WriteOwners& owners, Reporter& report, const WriteThing& thing, std::uint64_t count,
                std::uint64_t imageSize);
