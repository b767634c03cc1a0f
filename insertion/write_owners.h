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
#include <memory>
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
  // The cartridge's range, per 4 KiB of the image: each layer's segments there, without
  // overlaps, sorted but for the last unsorted[layer] of them. A write looks at all the layers
  // of its bytes, so they are kept together. A page where a write lands among the segments
  // gets a map of the bytes that any layer holds, one bit each: a later write there that meets
  // none of them is added at the end of its layer as it stands, out of order or not.
  using Covered = std::array<std::uint64_t, 64>;
  struct Bucket {
    std::array<std::vector<Segment>, kThingKindCount> layers;
    std::array<std::uint16_t, kThingKindCount> unsorted{};
    std::unique_ptr<Covered> covered;
  };
  std::vector<Bucket> buckets;
  // At or past the cartridge's end, each layer's segments by start: without overlaps.
  std::array<std::map<std::uint64_t, FarSegment>, kThingKindCount> far;

  // What each thing was, kept small: a long script writes hundreds of thousands of them. The
  // entry (or name, or menu slot) it belongs to is one of writers: an entry's slots share it.
  struct Thing {
    std::uint64_t offset;
    std::uint64_t line;
    std::uint64_t column;
    std::uint32_t writer;  // in writers
    ThingKind kind;
    SourceFile file;
  };
  struct Writer {
    std::uint64_t entryIndex;
    std::uint64_t blockLine;
    std::uint64_t labelAt;  // its label: labels[labelAt, labelAt + labelSize)
    std::uint32_t labelSize;
    EntryKind entryKind;
  };
  std::vector<Thing> things;
  std::vector<Writer> writers;
  std::string labels;  // the labels of the entries written so far, one after the other
  // Where the label of the writer noted last stood in its line as read: an entry's things come
  // while its line is at hand, and name it there.
  const char* lastLabel = nullptr;
};

// What one write writes of one earlier thing: the first and last of the bytes where that thing
// was the latest writer of its kind.
struct Overwritten {
  std::uint32_t thing;
  std::uint64_t first;
  std::uint64_t last;
};

// The most that a check's records are made ready for in advance: the estimates come from a file
// that may be anything; past a few million, a record grows as it must.
inline constexpr std::uint64_t kMostExpected = std::uint64_t{1} << 22;

// Makes room in the record for about `things` things of about `writers` entries, names and menu
// slots, so that a long script's record is not copied as it grows.
void ExpectWrites(WriteOwners& owners, std::uint64_t things, std::uint64_t writers);

// Records that thing (an index into owners.things, or any number a caller gives its things)
// writes [offset, end) as kind, and sets hits to what it writes of other things, one element
// per thing, ordered by first byte (then by thing).
void RecordOwner(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset, std::uint64_t end,
                 std::vector<Overwritten>& hits);

// Records that things of kind, none of them named (thing 0), write [start, end): for a record
// that is asked only which kind wrote a byte. Writes in increasing order that land after every
// earlier one of their kind are added to it as they stand; any other goes through RecordOwner.
void RecordKindWrite(WriteOwners& owners, ThingKind kind, std::uint64_t start, std::uint64_t end,
                     std::vector<Overwritten>& hits);

// Records that thing writes [thing.offset, thing.offset + count) of an image of imageSize bytes,
// and reports what it overwrites of other things, and where it lands past the image's end or
// past the cartridge's range.
void TrackWrite(WriteOwners& owners, Reporter& report, const WriteThing& thing, std::uint64_t count,
                std::uint64_t imageSize);

// Frees who each thing was (owners.things, writers, labels), which only later writes need: the
// layers still tell which kind of thing wrote which bytes.
void ForgetThings(WriteOwners& owners);

// Whether a thing of kind wrote any byte of [from, to).
bool WritesOfKind(const WriteOwners& owners, ThingKind kind, std::uint64_t from, std::uint64_t to);

// The first byte in [from, to) of the cartridge's range that a thing of another kind than
// `except` wrote, and that thing's kind; to when there is none.
std::uint64_t FirstWriteOfOtherKind(const WriteOwners& owners, ThingKind except, std::uint64_t from, std::uint64_t to,
                                    ThingKind& kind);
