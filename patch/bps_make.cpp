#include "patch/bps_make.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "encoding/huge_pages.h"
#include "patch/bps.h"

namespace {

// The hash buckets key on this many bytes. Shorter matches save a byte or two at best, and a
// longer key keeps a script's common words from filling the buckets.
constexpr std::size_t kKeyBytes = 8;
// The source's changed blocks go into the buckets at every 8th offset, a target offset at every
// one that is not covered by a read of the source: a match in the source is then found from
// wherever the target reaches one of its indexed places, and taken in backwards from there.
constexpr std::size_t kSourceStep = 8;
// Before any search the two files are compared in blocks of this many bytes. A block of the
// source that the target holds unchanged at the same offset is read there by a SourceRead, so
// it goes into the buckets at its first offset only: a copy of it elsewhere, which is long,
// is still found from there. Changed blocks go in at every kSourceStep.
constexpr std::size_t kBlockBytes = 32;
// The table has about one bucket per two places (a target is mostly unchanged), from 2^16 to
// 2^22 buckets of 64 bytes (256 MiB, reached by images of 32 MiB).
constexpr unsigned kFewestHashBits = 16;
constexpr unsigned kMostHashBits = 22;
// How many earlier places with the same key a search looks at: the places a bucket holds.
constexpr unsigned kChainDepth = 16;
// The source's places are put into their buckets this many places ahead of the one added, so
// that the memory of the buckets is on its way while the places before are added.
constexpr std::size_t kSourceAhead = 16;
// A match this long is taken as soon as it is found: searching on saves little.
constexpr std::uint64_t kLongEnough = 512;
// A match from the buckets this long ends their search: an older place would save a byte or two.
constexpr std::uint64_t kGoodEnough = 32;
constexpr std::uint32_t kNoLink = UINT32_MAX;
// Matches shorter than a key, which pay only when they are near: a second, small table keyed on
// this many bytes holds the latest kNearDepth places of the target with each key.
constexpr std::size_t kNearKeyBytes = 4;
constexpr unsigned kNearDepth = 4;
constexpr unsigned kNearFewestBits = 12;
constexpr unsigned kNearMostBits = 18;
// The near table is searched when the best match found so far is shorter than this.
constexpr std::uint64_t kNearEnough = kKeyBytes;
constexpr std::uint32_t kTargetPlace = 0x80000000;

std::uint32_t NearHashOf(const std::uint8_t* bytes, unsigned bits) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, kNearKeyBytes);
  return static_cast<std::uint32_t>((word * 0x9E3779B1u) >> (32 - bits));
}

std::uint32_t HashOf(const std::uint8_t* bytes, unsigned bits) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < kKeyBytes; ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return static_cast<std::uint32_t>((word * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// The 8 bytes at bytes, as one word.
std::uint64_t WordAt(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The word whose 8 bytes are all value.
std::uint64_t Repeated(std::uint8_t value) { return value * 0x0101010101010101ull; }

// Whether the key at bytes[at] lies inside a run of one byte value: it and the byte before it
// all equal. Such places are left out of the buckets (the run's first place stands for them).
bool InsideRun(std::span<const std::uint8_t> bytes, std::size_t at) {
  static_assert(kKeyBytes == sizeof(std::uint64_t));
  return at != 0 && WordAt(&bytes[at]) == Repeated(bytes[at - 1]);
}

// Whether the block of kBlockBytes at at is the same in both files.
bool BlockUnchanged(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, std::size_t at) {
  return at + kBlockBytes <= source.size() && at + kBlockBytes <= target.size() &&
         std::memcmp(&source[at], &target[at], kBlockBytes) == 0;
}

// Whether the block of kBlockBytes at at (which fits) holds one byte value.
bool BlockIsRun(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t* block = &bytes[at];
  const std::uint64_t value = Repeated(block[0]);
  for (std::size_t i = 0; i < kBlockBytes; i += sizeof value) {
    if (WordAt(block + i) != value) return false;
  }
  return true;
}

// The length of the common prefix of a and b, at most limit.
std::uint64_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t limit) {
  std::uint64_t length = 0;
  while (length + 8 <= limit && std::memcmp(a + length, b + length, 8) == 0) length += 8;
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

std::uint64_t Distance(std::uint64_t from, std::uint64_t to) {
  return to >= from ? (to - from) << 1 : ((from - to) << 1) | 1;
}

struct Choice {
  BpsAction kind = BpsAction::kTargetRead;  // kTargetRead: nothing better than a TargetRead
  std::uint64_t from = 0;                   // for a copy: where in the source or the target it reads
  std::uint64_t length = 0;
  std::int64_t saving = 0;  // bytes saved against writing the same bytes in a TargetRead
};

struct Encoder {
  std::span<const std::uint8_t> source;
  std::span<const std::uint8_t> target;
  std::vector<std::uint8_t> out;
  // One table of buckets over both files: the bucket of a key holds the last kChainDepth places
  // added with that key (a source offset, or a target offset with kTargetPlace set), the latest
  // first, kNoLink where there are fewer. A search reads one bucket, so the places it then
  // compares are all known at once and their bytes can be fetched together, where a chain
  // of links would give them one after the other.
  std::unique_ptr<std::uint32_t[]> buckets;
  std::unique_ptr<std::uint32_t[]> nearBuckets;  // target offsets by their first kNearKeyBytes
  std::uint64_t targetAdded = 0;  // target offsets below this were added, or left out
  std::uint64_t pendingFrom = 0;  // target bytes [pendingFrom, offset) wait for their TargetRead
  std::uint64_t sourceCursor = 0;
  std::uint64_t targetCursor = 0;
  unsigned hashBits = kFewestHashBits;
  unsigned nearBits = kNearFewestBits;
  bool chained = false;  // places fit in a bucket (both files below 2 GiB): the buckets are used

  std::uint32_t KeyAt(const std::uint8_t* bytes) const { return HashOf(bytes, hashBits); }

  std::uint32_t* BucketOf(std::uint32_t key) { return &buckets[std::size_t{key} * kChainDepth]; }
  const std::uint32_t* BucketOf(std::uint32_t key) const { return &buckets[std::size_t{key} * kChainDepth]; }

  void AddPlace(std::uint32_t place, std::uint32_t key) {
    std::uint32_t* bucket = BucketOf(key);
    std::memmove(bucket + 1, bucket, (kChainDepth - 1) * sizeof *bucket);
    bucket[0] = place;
  }

  const std::uint8_t* BytesAt(std::uint32_t place) const {
    return (place & kTargetPlace) == 0 ? &source[place] : &target[place & ~kTargetPlace];
  }

  void AddTargetPlace(std::uint64_t offset) {
    if (!chained || offset < targetAdded) return;
    targetAdded = offset + 1;
    if (offset + kKeyBytes > target.size() || InsideRun(target, static_cast<std::size_t>(offset))) return;
    const std::uint8_t* bytes = &target[static_cast<std::size_t>(offset)];
    AddPlace(static_cast<std::uint32_t>(offset) | kTargetPlace, KeyAt(bytes));
    std::uint32_t* near = &nearBuckets[std::size_t{NearHashOf(bytes, nearBits)} * kNearDepth];
    std::memmove(near + 1, near, (kNearDepth - 1) * sizeof *near);
    near[0] = static_cast<std::uint32_t>(offset);
  }

  // The saving of a choice of length bytes whose action and distance cost what they cost. Where
  // bytes wait before it, it splits their TargetRead: the TargetRead after it costs one more
  // byte (split); right after a copy that byte is paid either way.
  static std::int64_t Saving(std::uint64_t length, std::uint64_t action, std::uint64_t distanceBytes,
                             std::uint64_t split) {
    return static_cast<std::int64_t>(length) - static_cast<std::int64_t>(BpsNumberSize(action) + distanceBytes + split);
  }

  void Consider(Choice& best, std::uint64_t split, BpsAction kind, std::uint64_t from, std::uint64_t length) const {
    const std::uint64_t action = ((length - 1) << 2) | static_cast<std::uint64_t>(kind);
    std::uint64_t distanceBytes = 0;
    if (kind == BpsAction::kSourceCopy) distanceBytes = BpsNumberSize(Distance(sourceCursor, from));
    if (kind == BpsAction::kTargetCopy) distanceBytes = BpsNumberSize(Distance(targetCursor, from));
    const std::int64_t saving = Saving(length, action, distanceBytes, split);
    if (saving > best.saving) best = {kind, from, length, saving};
  }

  // The best thing to write at target offset.
  Choice Best(std::uint64_t offset) const {
    Choice best;
    const std::uint64_t split = offset == pendingFrom ? 0 : 1;
    const std::uint64_t left = target.size() - offset;
    const std::uint8_t* here = &target[static_cast<std::size_t>(offset)];
    if (offset < source.size()) {
      const std::uint64_t length =
          MatchLength(&source[static_cast<std::size_t>(offset)], here, std::min(left, source.size() - offset));
      if (length > 0) Consider(best, split, BpsAction::kSourceRead, offset, length);
      if (length >= kLongEnough) return best;
    }
    if (offset > 0 && here[-1] == here[0]) {
      const std::uint64_t length = MatchLength(here - 1, here, left);
      Consider(best, split, BpsAction::kTargetCopy, offset - 1, length);
      if (length >= kLongEnough) return best;
    }
    // Where the last copies of each file ended: reading on from there costs the least distance.
    if (targetCursor < offset && target[static_cast<std::size_t>(targetCursor)] == here[0]) {
      const std::uint64_t length = MatchLength(&target[static_cast<std::size_t>(targetCursor)], here, left);
      Consider(best, split, BpsAction::kTargetCopy, targetCursor, length);
    }
    if (sourceCursor < source.size() && source[static_cast<std::size_t>(sourceCursor)] == here[0]) {
      const std::uint64_t length = MatchLength(&source[static_cast<std::size_t>(sourceCursor)], here,
                                               std::min(left, source.size() - sourceCursor));
      Consider(best, split, BpsAction::kSourceCopy, sourceCursor, length);
    }
    if (!chained || left < kKeyBytes) return best;
    const std::uint32_t* bucket = BucketOf(KeyAt(here));
    for (unsigned depth = 0; depth < kChainDepth && bucket[depth] != kNoLink; ++depth) {
      __builtin_prefetch(BytesAt(bucket[depth]));
    }
    for (unsigned depth = 0; depth < kChainDepth && bucket[depth] != kNoLink; ++depth) {
      const std::uint32_t place = bucket[depth];
      const bool inSource = (place & kTargetPlace) == 0;
      const std::uint64_t from = place & ~kTargetPlace;
      const std::uint8_t* there = BytesAt(place);
      const std::uint64_t limit = inSource ? std::min(left, source.size() - from) : left;
      // A longer match than the best must agree at the best's last byte: a cheap first test.
      if (best.length >= limit || there[best.length] != here[best.length]) continue;
      const std::uint64_t length = MatchLength(there, here, limit);
      if (length < kKeyBytes) continue;
      Consider(best, split, inSource ? BpsAction::kSourceCopy : BpsAction::kTargetCopy, from, length);
      if (best.length >= kGoodEnough) break;
    }
    if (best.length >= kNearEnough) return best;
    const std::uint32_t* near = &nearBuckets[std::size_t{NearHashOf(here, nearBits)} * kNearDepth];
    for (unsigned depth = 0; depth < kNearDepth && near[depth] != kNoLink; ++depth) {
      const std::uint64_t from = near[depth];
      const std::uint8_t* there = &target[static_cast<std::size_t>(from)];
      if (best.length >= left || there[best.length] != here[best.length]) continue;
      const std::uint64_t length = MatchLength(there, here, left);
      if (length >= kNearKeyBytes) Consider(best, split, BpsAction::kTargetCopy, from, length);
    }
    return best;
  }

  // Takes in the pending bytes before offset that the choice's bytes continue backwards.
  void ExtendBack(Choice& choice, std::uint64_t& offset) const {
    if (choice.kind == BpsAction::kTargetCopy && choice.from + 1 == offset) return;  // a run
    const std::span<const std::uint8_t> from = choice.kind == BpsAction::kTargetCopy ? target : source;
    while (offset > pendingFrom && choice.from > 0 &&
           from[static_cast<std::size_t>(choice.from - 1)] == target[static_cast<std::size_t>(offset - 1)]) {
      --offset;
      --choice.from;
      ++choice.length;
    }
  }

  void FlushPending(std::uint64_t offset) {
    if (offset == pendingFrom) return;
    const std::uint64_t length = offset - pendingFrom;
    PutBpsNumber(out, ((length - 1) << 2) | static_cast<std::uint64_t>(BpsAction::kTargetRead));
    out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(pendingFrom),
               target.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void Write(const Choice& choice) {
    PutBpsNumber(out, ((choice.length - 1) << 2) | static_cast<std::uint64_t>(choice.kind));
    if (choice.kind == BpsAction::kSourceCopy) {
      PutBpsNumber(out, Distance(sourceCursor, choice.from));
      sourceCursor = choice.from + choice.length;
    } else if (choice.kind == BpsAction::kTargetCopy) {
      PutBpsNumber(out, Distance(targetCursor, choice.from));
      targetCursor = choice.from + choice.length;
    }
  }

  void Run() {
    chained = source.size() < kTargetPlace && target.size() < kTargetPlace;
    if (chained) {
      // The places to come, counted from the files' difference: the source's blocks, and the
      // target's changed blocks that are no run (about one offset in 16 of them is added).
      // Which blocks the two files share, compared once (a block that either file ends within is
      // changed).
      std::vector<bool> same(std::min(source.size(), target.size()) / kBlockBytes);
      for (std::size_t i = 0; i < same.size(); ++i) same[i] = BlockUnchanged(source, target, i * kBlockBytes);
      const auto unchangedAt = [&same](std::size_t at) {
        return at / kBlockBytes < same.size() && same[at / kBlockBytes];
      };
      std::uint64_t places = 0;
      for (std::size_t b = 0; b + kBlockBytes <= source.size(); b += kBlockBytes) {
        places += unchangedAt(b) ? 1 : kBlockBytes / kSourceStep;
      }
      std::uint64_t changed = 0;
      for (std::size_t b = 0; b + kBlockBytes <= target.size(); b += kBlockBytes) {
        if (!unchangedAt(b) && !BlockIsRun(target, b)) changed += kBlockBytes;
      }
      places += changed / 16;
      while (hashBits < kMostHashBits && (std::uint64_t{2} << hashBits) < places) ++hashBits;
      const std::size_t slots = (std::size_t{1} << hashBits) * kChainDepth;
      // Read at random: held in huge pages where the system gives them, advised before filled.
      buckets.reset(new std::uint32_t[slots]);
      AdviseHugePages(buckets.get(), slots * sizeof(std::uint32_t));
      std::fill_n(buckets.get(), slots, kNoLink);
      while (nearBits < kNearMostBits && (std::uint64_t{1} << nearBits) < changed / 64) ++nearBits;
      const std::size_t nearSlots = (std::size_t{1} << nearBits) * kNearDepth;
      nearBuckets.reset(new std::uint32_t[nearSlots]);
      std::fill_n(nearBuckets.get(), nearSlots, kNoLink);
      constexpr std::size_t kAhead = kSourceAhead * kSourceStep;
      bool unchanged = false;
      for (std::size_t p = 0; p + kKeyBytes <= source.size(); p += kSourceStep) {
        if (p % kBlockBytes == 0) unchanged = unchangedAt(p);
        if (unchanged && p % kBlockBytes != 0) continue;
        if (p + kAhead + kKeyBytes <= source.size()) __builtin_prefetch(BucketOf(KeyAt(&source[p + kAhead])), 1);
        if (!InsideRun(source, p)) AddPlace(static_cast<std::uint32_t>(p), KeyAt(&source[p]));
      }
    }
    std::uint64_t offset = 0;
    Choice choice = target.empty() ? Choice{} : Best(0);
    while (offset < target.size()) {
      if (choice.saving > 0 && choice.length < kLongEnough && offset + 1 < target.size()) {
        AddTargetPlace(offset);
        const Choice next = Best(offset + 1);
        if (next.saving > choice.saving + 1) {
          ++offset;
          choice = next;
          continue;
        }
      }
      if (choice.saving <= 0) {
        AddTargetPlace(offset);
        ++offset;
        if (offset < target.size()) choice = Best(offset);
        continue;
      }
      ExtendBack(choice, offset);
      FlushPending(offset);
      Write(choice);
      // The bytes a copy of the target wrote may be matched later; the others stand in the
      // source already.
      if (choice.kind == BpsAction::kTargetCopy && choice.from + 1 != offset) {
        for (std::uint64_t i = 0; i < choice.length; ++i) AddTargetPlace(offset + i);
      }
      offset += choice.length;
      pendingFrom = offset;
      if (offset < target.size()) choice = Best(offset);
    }
    FlushPending(offset);
  }
};

}  // namespace

std::vector<std::uint8_t> MakeBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
  Encoder encoder;
  encoder.source = source;
  encoder.target = target;
  std::vector<std::uint8_t>& out = encoder.out;
  out.assign(kBpsMagic.begin(), kBpsMagic.end());
  PutBpsNumber(out, source.size());
  PutBpsNumber(out, target.size());
  PutBpsNumber(out, 0);
  encoder.Run();
  PutLittleEndian32(out, Crc32(source));
  PutLittleEndian32(out, Crc32(target));
  PutLittleEndian32(out, Crc32(out));
  return std::move(encoder.out);
}
