#include "insertion/write_owners.h"

#include <algorithm>

#include "diagnostics/messages.h"
#include "insertion/cartridge.h"

namespace {

// The record is kept per 4 KiB of the image, so that finding a write's neighbours is quick.
constexpr unsigned kBucketBits = 12;

// What one write overwrites of one earlier thing: its first and last byte.
struct Overwritten {
  std::uint32_t thing;
  std::uint64_t first;
  std::uint64_t last;
};

void Note(std::vector<Overwritten>& hits, std::uint32_t thing, std::uint64_t first, std::uint64_t last) {
  for (Overwritten& hit : hits) {
    if (hit.thing == thing) {
      hit.first = std::min(hit.first, first);
      hit.last = std::max(hit.last, last);
      return;
    }
  }
  hits.push_back({thing, first, last});
}

// Makes [start, end) of one page thing's, noting what it covers of other things.
void Paint(std::vector<WriteOwners::Segment>& page, std::uint32_t start, std::uint32_t end, std::uint32_t thing,
           std::vector<Overwritten>& hits) {
  // Segments are sorted and do not overlap, so their ends are sorted too.
  auto first =
      std::partition_point(page.begin(), page.end(), [&](const WriteOwners::Segment& s) { return s.end <= start; });
  if (first == page.end() || first->start >= end) {
    page.insert(first, {start, end, thing});
    return;
  }
  auto last = first;
  for (; last != page.end() && last->start < end; ++last) {
    if (last->thing != thing) Note(hits, last->thing, std::max(start, last->start), std::min(end, last->end) - 1);
  }
  WriteOwners::Segment pieces[3];
  std::size_t n = 0;
  if (first->start < start) pieces[n++] = {first->start, start, first->thing};
  pieces[n++] = {start, end, thing};
  const WriteOwners::Segment& tail = *(last - 1);
  if (tail.end > end) pieces[n++] = {end, tail.end, tail.thing};
  const auto at = page.erase(first, last);
  page.insert(at, pieces, pieces + n);
}

// An earlier thing as its messages name it.
Subject Described(const WriteOwners& owners, const WriteOwners::Thing& thing) {
  Subject subject;
  subject.line.file = thing.file;
  subject.line.line = thing.line;
  subject.line.column = thing.column;
  subject.workColumn = thing.column;
  subject.kind = thing.entryKind;
  subject.index = thing.entryIndex;
  subject.label = owners.labels[thing.label];
  subject.blockLine = thing.blockLine;
  return subject;
}

}  // namespace

void TrackWrite(WriteOwners& owners, Reporter& report, const WriteThing& thing, std::uint64_t count,
                std::uint64_t imageSize) {
  if (count == 0) return;
  const std::uint64_t offset = thing.offset;
  const std::uint64_t end = count > UINT64_MAX - offset ? UINT64_MAX : offset + count;
  const auto id = static_cast<std::uint32_t>(owners.things.size());
  const Subject& who = thing.subject;
  if (owners.labels.empty() || owners.labels.back() != who.label) owners.labels.emplace_back(who.label);
  // A slot stands at its number in the pointer list; the other things at their text.
  owners.things.push_back({offset, who.line.line, who.index, who.blockLine, who.workColumn,
                           static_cast<std::uint32_t>(owners.labels.size() - 1), thing.kind, who.kind, who.line.file});
  if (end > kLargestCartridge) {
    PastCartridge(report, thing, end, kLargestCartridge);
  } else if (end > imageSize) {
    PastImageEnd(report, thing, end, imageSize);
  }
  if (offset >= kLargestCartridge) return;

  if (owners.pages.empty()) owners.pages.resize(kLargestCartridge >> kBucketBits);
  std::vector<Overwritten> hits;
  const std::uint64_t stop = std::min(end, kLargestCartridge);
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t pageEnd = std::min(((at >> kBucketBits) + 1) << kBucketBits, stop);
    Paint(owners.pages[static_cast<std::size_t>(at >> kBucketBits)], static_cast<std::uint32_t>(at),
          static_cast<std::uint32_t>(pageEnd), id, hits);
    at = pageEnd;
  }
  for (const Overwritten& hit : hits) {
    const WriteOwners::Thing& earlier = owners.things[hit.thing];
    const Subject subject = Described(owners, earlier);
    Collision(report, thing, {earlier.kind, subject, earlier.offset}, hit.first, hit.last);
  }
}
