#include "insertion/write_owners.h"

#include <algorithm>
#include <iterator>

#include "diagnostics/messages.h"
#include "insertion/cartridge.h"

namespace {

// The cartridge's range is kept per 4 KiB of the image, so that finding a write's neighbours is
// quick.
constexpr unsigned kBucketBits = 12;
constexpr std::size_t kBucketCount = static_cast<std::size_t>(kLargestCartridge >> kBucketBits);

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
  const WriteOwners::Writer& writer = owners.writers[thing.writer];
  subject.kind = writer.entryKind;
  subject.index = writer.entryIndex;
  subject.label = std::string_view(owners.labels).substr(writer.labelAt, writer.labelSize);
  subject.blockLine = writer.blockLine;
  return subject;
}

// Whether a slot writes the bytes that an earlier slot of the same entry wrote at the same
// offset: the same address again.
bool SameSlotAgain(const WriteOwners& owners, const WriteThing& later, const WriteOwners::Thing& earlier) {
  const WriteOwners::Writer& writer = owners.writers[earlier.writer];
  return later.kind == ThingKind::kPointerSlot && earlier.kind == ThingKind::kPointerSlot &&
         writer.entryKind == later.subject.kind && writer.entryIndex == later.subject.index &&
         earlier.offset == later.offset;
}

// Whether who is the writer noted last: the things of an entry come one after the other.
bool IsLastWriter(const WriteOwners& owners, const Subject& who) {
  if (owners.writers.empty()) return false;
  const WriteOwners::Writer& last = owners.writers.back();
  return last.entryKind == who.kind && last.entryIndex == who.index && last.blockLine == who.blockLine &&
         std::string_view(owners.labels).substr(last.labelAt, last.labelSize) == who.label;
}

// Most writes lie in one page, after everything written there of every kind: their segment is
// added at the end of their layer, with nothing to look at. False when the write is not such.
bool AppendToPage(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset, std::uint64_t end) {
  if (end > kLargestCartridge || owners.buckets.empty() || offset >> kBucketBits != (end - 1) >> kBucketBits) {
    return false;
  }
  WriteOwners::Bucket& bucket = owners.buckets[static_cast<std::size_t>(offset >> kBucketBits)];
  const auto from = static_cast<std::uint32_t>(offset);
  for (const std::vector<Segment>& segments : bucket) {
    if (!segments.empty() && segments.back().end > from) return false;
  }
  bucket[static_cast<std::size_t>(kind)].push_back({from, static_cast<std::uint32_t>(end), thing});
  return true;
}

}  // namespace

void ExpectWrites(WriteOwners& owners, std::uint64_t things, std::uint64_t writers) {
  owners.things.reserve(static_cast<std::size_t>(std::min(things, kMostExpected)));
  owners.writers.reserve(static_cast<std::size_t>(std::min(writers, kMostExpected)));
}

void RecordOwner(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset, std::uint64_t end,
                 std::vector<Overwritten>& hits) {
  hits.clear();
  if (offset >= end) return;
  if (AppendToPage(owners, kind, thing, offset, end)) return;
  const auto own = static_cast<std::size_t>(kind);
  const std::uint64_t stop = std::min(end, kLargestCartridge);
  if (offset < stop && owners.buckets.empty()) owners.buckets.resize(kBucketCount);
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t bucketEnd = std::min(((at >> kBucketBits) + 1) << kBucketBits, stop);
    WriteOwners::Bucket& bucket = owners.buckets[static_cast<std::size_t>(at >> kBucketBits)];
    const auto from = static_cast<std::uint32_t>(at);
    const auto to = static_cast<std::uint32_t>(bucketEnd);
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      std::vector<Segment>& segments = bucket[layer];
      // Most writes land after everything written so far in their page: nothing to look at.
      const bool after = segments.empty() || segments.back().end <= from;
      if (layer == own) {
        if (after) {
          segments.push_back({from, to, thing});
        } else {
          Paint(segments, from, to, thing, hits);
        }
      } else if (!after) {
        Collect(segments, from, to, hits);
      }
    }
    at = bucketEnd;
  }
  if (end > kLargestCartridge) {
    const std::uint64_t start = std::max(offset, kLargestCartridge);
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      FarSegments& far = owners.far[layer];
      if (layer == own) {
        PaintFar(far, start, end, thing, hits);
      } else if (!far.empty()) {
        CollectFar(far, start, end, hits);
      }
    }
  }
  if (hits.empty()) return;
  // A write is never held against itself.
  std::erase_if(hits, [&](const Overwritten& hit) { return hit.thing == thing; });
  Merge(hits);
}

void RecordKindWrite(WriteOwners& owners, ThingKind kind, std::uint64_t start, std::uint64_t end,
                     std::vector<Overwritten>& hits) {
  const auto own = static_cast<std::size_t>(kind);
  // Within one page of the cartridge's range, and after its last segment of this kind.
  if (start < end && end <= kLargestCartridge && (start >> kBucketBits) == ((end - 1) >> kBucketBits) &&
      !owners.buckets.empty()) {
    std::vector<Segment>& segments = owners.buckets[static_cast<std::size_t>(start >> kBucketBits)][own];
    if (segments.empty() || segments.back().end <= start) {
      segments.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), 0});
      return;
    }
  }
  RecordOwner(owners, kind, 0, start, end, hits);
}

void TrackWrite(WriteOwners& owners, Reporter& report, const WriteThing& thing, std::uint64_t count,
                std::uint64_t imageSize) {
  if (count == 0) return;
  const std::uint64_t offset = thing.offset;
  const std::uint64_t end = count > UINT64_MAX - offset ? UINT64_MAX : offset + count;
  const auto id = static_cast<std::uint32_t>(owners.things.size());
  const Subject& who = thing.subject;
  if (!IsLastWriter(owners, who)) {
    owners.writers.push_back({who.index, who.blockLine, owners.labels.size(),
                              static_cast<std::uint32_t>(who.label.size()), who.kind});
    owners.labels += who.label;
  }
  // A slot stands at its number in the pointer list; the other things at their text.
  owners.things.push_back({offset, who.line.line, who.workColumn, static_cast<std::uint32_t>(owners.writers.size() - 1),
                           thing.kind, who.line.file});
  if (end > kLargestCartridge) {
    PastCartridge(report, thing, end, kLargestCartridge);
  } else if (end > imageSize && thing.kind == ThingKind::kEntryText && imageSize > 0 && imageSize < kScriptStart) {
    // A non-empty image smaller than where the script starts is another game's: one error says so, and
    // the script's texts past its end are counted there.
    ImageTooSmallForScript(report, imageSize, kScriptStart);
  } else if (end > imageSize) {
    PastImageEnd(report, thing, end, imageSize);
  }

  std::vector<Overwritten> hits;
  RecordOwner(owners, thing.kind, id, offset, end, hits);
  for (const Overwritten& hit : hits) {
    const WriteOwners::Thing& earlier = owners.things[hit.thing];
    const Subject subject = Described(owners, earlier);
    const WriteThing earlierThing{earlier.kind, subject, earlier.offset};
    if (SameSlotAgain(owners, thing, earlier)) {
      SlotListedTwice(report, thing, earlierThing);
    } else {
      Collision(report, thing, earlierThing, hit.first, hit.last);
    }
  }
}

void ForgetThings(WriteOwners& owners) {
  std::vector<WriteOwners::Thing>().swap(owners.things);
  std::vector<WriteOwners::Writer>().swap(owners.writers);
  std::string().swap(owners.labels);
}

std::uint64_t FirstWriteOfOtherKind(const WriteOwners& owners, ThingKind except, std::uint64_t from, std::uint64_t to,
                                    ThingKind& kind) {
  to = std::min(to, kLargestCartridge);
  if (owners.buckets.empty() || from >= to) return to;
  // A bucket's segments lie inside it: the first bucket that has one in range holds the first.
  for (std::uint64_t b = from >> kBucketBits; b <= (to - 1) >> kBucketBits; ++b) {
    std::uint64_t first = to;
    const WriteOwners::Bucket& bucket = owners.buckets[static_cast<std::size_t>(b)];
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      if (layer == static_cast<std::size_t>(except)) continue;
      for (const Segment& segment : bucket[layer]) {
        if (segment.end <= from || segment.start >= first) continue;
        first = std::max<std::uint64_t>(segment.start, from);
        kind = static_cast<ThingKind>(layer);
        break;
      }
    }
    if (first < to) return first;
  }
  return to;
}

bool WritesOfKind(const WriteOwners& owners, ThingKind kind, std::uint64_t from, std::uint64_t to) {
  const auto layer = static_cast<std::size_t>(kind);
  const std::uint64_t stop = std::min(to, kLargestCartridge);
  if (!owners.buckets.empty() && from < stop) {
    for (std::uint64_t b = from >> kBucketBits; b <= (stop - 1) >> kBucketBits; ++b) {
      const std::vector<Segment>& segments = owners.buckets[static_cast<std::size_t>(b)][layer];
      // Sorted, without overlaps: the first that ends after from is the only one to look at.
      const auto at = std::partition_point(segments.begin(), segments.end(),
                                           [&](const Segment& segment) { return segment.end <= from; });
      if (at != segments.end() && at->start < stop) return true;
    }
  }
  if (to <= kLargestCartridge) return false;
  const FarSegments& far = owners.far[layer];
  const std::uint64_t start = std::max(from, kLargestCartridge);
  auto at = far.upper_bound(start);
  if (at != far.begin() && std::prev(at)->second.end > start) return true;
  return at != far.end() && at->first < to;
}
