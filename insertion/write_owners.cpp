#include "insertion/write_owners.h"

#include <algorithm>
#include <iterator>

#include "diagnostics/messages.h"
#include "insertion/cartridge.h"

namespace {

// The cartridge's range is kept per 4 KiB of the image, so that finding a write's neighbours is
// quick.
constexpr unsigned kBucketBits = 12;
constexpr std::size_t kPageCount = static_cast<std::size_t>(kLargestCartridge >> kBucketBits);

using Segment = WriteOwners::Segment;
using FarSegments = std::map<std::uint64_t, WriteOwners::FarSegment>;

// The first segment of a page that ends after start. Segments are sorted and do not overlap, so
// their ends are sorted too.
std::vector<Segment>::iterator FirstAfter(std::vector<Segment>& page, std::uint32_t start) {
  // The script's texts come one after the other: most writes land after a page's last segment.
  if (page.empty() || page.back().end <= start) return page.end();
  return std::partition_point(page.begin(), page.end(), [&](const Segment& s) { return s.end <= start; });
}

// Notes what [start, end) of one page holds of another kind's things.
void Collect(std::vector<Segment>& page, std::uint32_t start, std::uint32_t end, std::vector<Overwritten>& hits) {
  for (auto at = FirstAfter(page, start); at != page.end() && at->start < end; ++at) {
    hits.push_back({at->thing, std::max(start, at->start), std::min(end, at->end) - std::uint64_t{1}});
  }
}

// Makes [start, end) of one page thing's, noting what it covers of other things of its kind.
void Paint(std::vector<Segment>& page, std::uint32_t start, std::uint32_t end, std::uint32_t thing,
           std::vector<Overwritten>& hits) {
  const auto first = FirstAfter(page, start);
  if (first == page.end() || first->start >= end) {
    page.insert(first, {start, end, thing});
    return;
  }
  auto last = first;
  for (; last != page.end() && last->start < end; ++last) {
    hits.push_back({last->thing, std::max(start, last->start), std::min(end, last->end) - std::uint64_t{1}});
  }
  Segment pieces[3];
  std::size_t n = 0;
  if (first->start < start) pieces[n++] = {first->start, start, first->thing};
  pieces[n++] = {start, end, thing};
  const Segment& tail = *(last - 1);
  if (tail.end > end) pieces[n++] = {end, tail.end, tail.thing};
  const auto at = page.erase(first, last);
  page.insert(at, pieces, pieces + n);
}

// The first far segment that ends after start.
FarSegments::iterator FirstAfter(FarSegments& far, std::uint64_t start) {
  auto at = far.upper_bound(start);
  if (at != far.begin()) {
    const auto before = std::prev(at);
    if (before->second.end > start) return before;
  }
  return at;
}

void CollectFar(FarSegments& far, std::uint64_t start, std::uint64_t end, std::vector<Overwritten>& hits) {
  for (auto at = FirstAfter(far, start); at != far.end() && at->first < end; ++at) {
    hits.push_back({at->second.thing, std::max(start, at->first), std::min(end, at->second.end) - 1});
  }
}

// Paint for the bytes past the cartridge. Every segment is added once and removed at most once,
// so a run's writes there cost in their number, not in their bytes.
void PaintFar(FarSegments& far, std::uint64_t start, std::uint64_t end, std::uint32_t thing,
              std::vector<Overwritten>& hits) {
  const auto first = FirstAfter(far, start);
  auto last = first;
  for (; last != far.end() && last->first < end; ++last) {
    hits.push_back({last->second.thing, std::max(start, last->first), std::min(end, last->second.end) - 1});
  }
  if (first != last) {
    const std::uint64_t headStart = first->first;
    const WriteOwners::FarSegment head = first->second;
    const WriteOwners::FarSegment tail = std::prev(last)->second;
    far.erase(first, last);
    if (headStart < start) far.emplace(headStart, WriteOwners::FarSegment{start, head.thing});
    if (tail.end > end) far.emplace(end, tail);
  }
  far.emplace(start, WriteOwners::FarSegment{end, thing});
}

// One element per earlier thing, in the order of its first byte.
void Merge(std::vector<Overwritten>& hits) {
  if (hits.size() < 2) return;
  std::sort(hits.begin(), hits.end(), [](const Overwritten& a, const Overwritten& b) {
    return a.thing != b.thing ? a.thing < b.thing : a.first < b.first;
  });
  std::size_t kept = 0;
  for (std::size_t i = 1; i < hits.size(); ++i) {
    if (hits[i].thing == hits[kept].thing) {
      hits[kept].last = std::max(hits[kept].last, hits[i].last);
    } else {
      hits[++kept] = hits[i];
    }
  }
  hits.resize(kept + 1);
  std::sort(hits.begin(), hits.end(), [](const Overwritten& a, const Overwritten& b) {
    return a.first != b.first ? a.first < b.first : a.thing < b.thing;
  });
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

// Whether a slot writes the bytes that an earlier slot of the same entry wrote at the same
// offset: the same address again.
bool SameSlotAgain(const WriteThing& later, const WriteOwners::Thing& earlier) {
  return later.kind == ThingKind::kPointerSlot && earlier.kind == ThingKind::kPointerSlot &&
         earlier.entryKind == later.subject.kind && earlier.entryIndex == later.subject.index &&
         earlier.offset == later.offset;
}

}  // namespace

void RecordOwner(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset, std::uint64_t end,
                 std::vector<Overwritten>& hits) {
  hits.clear();
  if (offset >= end) return;
  const auto own = static_cast<std::size_t>(kind);
  const std::uint64_t stop = std::min(end, kLargestCartridge);
  if (offset < stop && owners.layers[0].pages.empty()) {
    for (WriteOwners::Layer& layer : owners.layers) layer.pages.resize(kPageCount);
  }
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t pageEnd = std::min(((at >> kBucketBits) + 1) << kBucketBits, stop);
    const auto page = static_cast<std::size_t>(at >> kBucketBits);
    const auto from = static_cast<std::uint32_t>(at);
    const auto to = static_cast<std::uint32_t>(pageEnd);
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      std::vector<Segment>& segments = owners.layers[layer].pages[page];
      if (layer == own) {
        Paint(segments, from, to, thing, hits);
      } else if (!segments.empty()) {
        Collect(segments, from, to, hits);
      }
    }
    at = pageEnd;
  }
  if (end > kLargestCartridge) {
    const std::uint64_t start = std::max(offset, kLargestCartridge);
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      FarSegments& far = owners.layers[layer].far;
      if (layer == own) {
        PaintFar(far, start, end, thing, hits);
      } else if (!far.empty()) {
        CollectFar(far, start, end, hits);
      }
    }
  }
  // A write is never held against itself.
  std::erase_if(hits, [&](const Overwritten& hit) { return hit.thing == thing; });
  Merge(hits);
}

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

  std::vector<Overwritten> hits;
  RecordOwner(owners, thing.kind, id, offset, end, hits);
  for (const Overwritten& hit : hits) {
    const WriteOwners::Thing& earlier = owners.things[hit.thing];
    const Subject subject = Described(owners, earlier);
    const WriteThing earlierThing{earlier.kind, subject, earlier.offset};
    if (SameSlotAgain(thing, earlier)) {
      SlotListedTwice(report, thing, earlierThing);
    } else {
      Collision(report, thing, earlierThing, hit.first, hit.last);
    }
  }
}
