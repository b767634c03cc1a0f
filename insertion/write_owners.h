#pragma once
// A check's record of which things wrote each byte of the image (an entry's text, a pointer slot,
// an enemy field, a menu slot), so that a byte written by two of them is found at the later
// write. It keeps one layer per kind of thing, holding the latest writer of that kind of every
// byte: a write is held against the latest earlier writer of each kind of the bytes it writes,
// whatever wrote them in between, and a byte has at most four writers on record however often
// it is written. Bytes at or past the largest cartridge's end are recorded too, apart: writes
// there are rare, but one offset typo can make a single write of gigabytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"

// The kinds of things written, one layer of the record each.
inline constexpr std::size_t kThingKindCount = 4;
static_assert(static_cast<std::size_t>(ThingKind::kMenuSlot) + 1 == kThingKindCount);

struct WriteOwners {
  // The bytes [start, end) were last written, of this layer's kind, by things[thing].
  struct Segment {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t thing;
  };
  struct FarSegment {
    std::uint64_t end;
    std::uint32_t thing;
  };
  struct Layer {
    // The cartridge's range, per 4 KiB of the image: sorted and without overlaps.
    std::vector<std::vector<Segment>> pages;
    // At or past the cartridge's end, by start: without overlaps.
    std::map<std::uint64_t, FarSegment> far;
  };
  std::array<Layer, kThingKindCount> layers;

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

// What one write writes of one earlier thing: the first and last of the bytes where that thing
// was the latest writer of its kind.
struct Overwritten {
  std::uint32_t thing;
  std::uint64_t first;
  std::uint64_t last;
};

// Records that thing (an index into owners.things, or any number a caller gives its things)
// writes [offset, end) as kind, and sets hits to what it writes of other things, one element
// per thing, ordered by first byte (then by thing).
void RecordOwner(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset, std::uint64_t end,
                 std::vector<Overwritten>& hits);

// Records that thing writes [thing.offset, thing.offset + count) of an image of imageSize bytes,
// and reports what it overwrites of other things, and where it lands past the image's end or
// past the cartridge's range.
void TrackWrite(WriteOwners& owners, Reporter& report, const WriteThing& thing, std::uint64_t count,
                std::uint64_t imageSize);
