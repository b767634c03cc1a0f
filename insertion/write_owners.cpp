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
using Bucket = WriteOwners::Bucket;
using Covered = WriteOwners::Covered;
using FarSegments = std::map<std::uint64_t, WriteOwners::FarSegment>;

constexpr std::uint32_t kPageMask = (std::uint32_t{1} << kBucketBits) - 1;

// Calls f(word, mask) for the words of a page's map that hold the bits of the page's bytes
// [from, to) (0 <= from < to <= the page's size), until f returns true.
template <typename F>
bool ForWords(std::uint32_t from, std::uint32_t to, F&& f) {
  const std::uint32_t last = (to - 1) >> 6;
  // Most writes are a slot's 4 bytes, in one word.
  if (from >> 6 == last && to - from < 64) return f(last, ((std::uint64_t{1} << (to - from)) - 1) << (from & 63));
  for (std::uint32_t word = from >> 6; word <= last; ++word) {
    const std::uint32_t low = word == from >> 6 ? from & 63 : 0;
    const std::uint32_t high = word == last ? ((to - 1) & 63) + 1 : 64;
    const std::uint64_t below = high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    if (f(word, below & ~((std::uint64_t{1} << low) - 1))) return true;
  }
  return false;
}

// Whether any byte of [start, end) (in one page) is held by a segment of the page.
bool AnyCovered(const Covered& covered, std::uint32_t start, std::uint32_t end) {
  const std::uint32_t page = start & ~kPageMask;
  return ForWords(start - page, end - page, [&](std::uint32_t word, std::uint64_t mask) {
    return (covered[word] & mask) != 0;
  });
}

void Cover(Covered& covered, std::uint32_t start, std::uint32_t end) {
  const std::uint32_t page = start & ~kPageMask;
  ForWords(start - page, end - page, [&](std::uint32_t word, std::uint64_t mask) {
    covered[word] |= mask;
    return false;
  });
}

// Sorts the segments that a layer of the page has out of order in among the others.
void Settle(Bucket& bucket, std::size_t layer) {
  std::uint16_t& unsorted = bucket.unsorted[layer];
  if (unsorted == 0) return;
  std::vector<Segment>& segments = bucket.layers[layer];
  const auto middle = segments.end() - unsorted;
  const auto byStart = [](const Segment& a, const Segment& b) { return a.start < b.start; };
  std::sort(middle, segments.end(), byStart);
  std::inplace_merge(segments.begin(), middle, segments.end(), byStart);
  unsorted = 0;
}

// After a write of [start, end) in the page: its map holds those bytes too. A page gets its map
// at the first write that lands among its segments (not after all of them).
void CoverPage(Bucket& bucket, std::uint32_t start, std::uint32_t end, bool afterAll) {
  if (bucket.covered == nullptr) {
    if (afterAll) return;
    bucket.covered = std::make_unique<Covered>();
    for (const std::vector<Segment>& segments : bucket.layers) {
      for (const Segment& segment : segments) Cover(*bucket.covered, segment.start, segment.end);
    }
    return;
  }
  Cover(*bucket.covered, start, end);
}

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
  if (last.entryIndex != who.index || last.entryKind != who.kind || last.blockLine != who.blockLine ||
      last.labelSize != who.label.size()) {
    return false;
  }
  if (who.label.data() == owners.lastLabel) return true;
  // Labels are a few characters: compared here, not by a call.
  const char* const kept = owners.labels.data() + last.labelAt;
  for (std::size_t i = 0; i < who.label.size(); ++i) {
    if (kept[i] != who.label[i]) return false;
  }
  return true;
}

// Most writes lie in one page and meet nothing there: their segment is added at the end of their
// layer, with nothing to look at. Without a map, the page's layers are sorted, and the write
// must come after everything in them. False when the write is not such.
inline bool AddUntouched(WriteOwners& owners, ThingKind kind, std::uint32_t thing, std::uint64_t offset,
                         std::uint64_t end) {
  if (end > kLargestCartridge || owners.buckets.empty() || offset >> kBucketBits != (end - 1) >> kBucketBits) {
    return false;
  }
  Bucket& bucket = owners.buckets[static_cast<std::size_t>(offset >> kBucketBits)];
  const auto own = static_cast<std::size_t>(kind);
  const auto from = static_cast<std::uint32_t>(offset);
  const auto to = static_cast<std::uint32_t>(end);
  std::vector<Segment>& mine = bucket.layers[own];
  if (bucket.covered != nullptr) {
    if (AnyCovered(*bucket.covered, from, to)) return false;
    Cover(*bucket.covered, from, to);
    if (bucket.unsorted[own] > 0 || (!mine.empty() && mine.back().end > from)) ++bucket.unsorted[own];
  } else {
    for (const std::vector<Segment>& segments : bucket.layers) {
      if (!segments.empty() && segments.back().end > from) return false;
    }
  }
  // A page's layer holds a few segments or many: it starts with room for some.
  if (mine.capacity() == 0) mine.reserve(8);
  mine.push_back({from, to, thing});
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
  if (AddUntouched(owners, kind, thing, offset, end)) return;
  const auto own = static_cast<std::size_t>(kind);
  const std::uint64_t stop = std::min(end, kLargestCartridge);
  if (offset < stop && owners.buckets.empty()) owners.buckets.resize(kBucketCount);
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t bucketEnd = std::min(((at >> kBucketBits) + 1) << kBucketBits, stop);
    Bucket& bucket = owners.buckets[static_cast<std::size_t>(at >> kBucketBits)];
    const auto from = static_cast<std::uint32_t>(at);
    const auto to = static_cast<std::uint32_t>(bucketEnd);
    bool afterAll = true;
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      Settle(bucket, layer);
      std::vector<Segment>& segments = bucket.layers[layer];
      // Most writes land after everything written so far in their page: nothing to look at.
      const bool after = segments.empty() || segments.back().end <= from;
      afterAll = afterAll && after;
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
    CoverPage(bucket, from, to, afterAll);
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
  // Within one page of the cartridge's range without a map, and after its last segment of this kind.
  if (start < end && end <= kLargestCartridge && (start >> kBucketBits) == ((end - 1) >> kBucketBits) &&
      !owners.buckets.empty()) {
    Bucket& bucket = owners.buckets[static_cast<std::size_t>(start >> kBucketBits)];
    std::vector<Segment>& segments = bucket.layers[own];
    if (bucket.covered == nullptr && (segments.empty() || segments.back().end <= start)) {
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
    owners.lastLabel = who.label.data();
  }
  // A slot stands at its number in the pointer list; the other things at their text.
  owners.things.push_back({offset, who.line.line, who.workColumn, static_cast<std::uint32_t>(owners.writers.size() - 1),
                           thing.kind, who.line.file});
  if (end > kLargestCartridge) {
    PastCartridge(report, thing, end, kLargestCartridge);
  } else if (end > imageSize && thing.kind == ThingKind::kEntryText && imageSize < kScriptStart) {
    // An image smaller than where the script starts, an empty one too, is no image of this game: one
    // error says so, and the script's texts past its end are counted there.
    ImageTooSmallForScript(report, imageSize, kScriptStart);
  } else if (end > imageSize) {
    PastImageEnd(report, thing, end, imageSize);
  }

  // Most writes meet nothing: they are added without making room for what they meet.
  if (AddUntouched(owners, thing.kind, id, offset, end)) return;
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
  owners.lastLabel = nullptr;
}

std::uint64_t FirstWriteOfOtherKind(const WriteOwners& owners, ThingKind except, std::uint64_t from, std::uint64_t to,
                                    ThingKind& kind) {
  to = std::min(to, kLargestCartridge);
  if (owners.buckets.empty() || from >= to) return to;
  // A bucket's segments lie inside it: the first bucket that has one in range holds the first.
  for (std::uint64_t b = from >> kBucketBits; b <= (to - 1) >> kBucketBits; ++b) {
    std::uint64_t first = to;
    const Bucket& bucket = owners.buckets[static_cast<std::size_t>(b)];
    for (std::size_t layer = 0; layer < kThingKindCount; ++layer) {
      if (layer == static_cast<std::size_t>(except)) continue;
      const std::vector<Segment>& segments = bucket.layers[layer];
      const std::size_t sorted = segments.size() - bucket.unsorted[layer];
      for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.end <= from || segment.start >= first) continue;
        first = std::max<std::uint64_t>(segment.start, from);
        kind = static_cast<ThingKind>(layer);
        // No later sorted segment starts earlier: only those out of order are left to look at.
        if (i < sorted) i = sorted - 1;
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
      const Bucket& bucket = owners.buckets[static_cast<std::size_t>(b)];
      const std::vector<Segment>& segments = bucket.layers[layer];
      const auto sortedEnd = segments.end() - bucket.unsorted[layer];
      // Sorted, without overlaps: the first that ends after from is the only one to look at.
      const auto at = std::partition_point(segments.begin(), sortedEnd,
                                           [&](const Segment& segment) { return segment.end <= from; });
      if (at != sortedEnd && at->start < stop) return true;
      const auto meets = [&](const Segment& segment) { return segment.end > from && segment.start < stop; };
      if (std::any_of(sortedEnd, segments.end(), meets)) return true;
    }
  }
  if (to <= kLargestCartridge) return false;
  const FarSegments& far = owners.far[layer];
  const std::uint64_t start = std::max(from, kLargestCartridge);
  auto at = far.upper_bound(start);
  if (at != far.begin() && std::prev(at)->second.end > start) return true;
  return at != far.end() && at->first < to;
}
