// The check's record of who wrote which bytes, against a plain model that keeps, for every byte,
// the latest writer of each kind; and what the check reports of slots written twice.
#include "insertion/write_owners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "insertion/cartridge.h"

namespace {

// The latest writer of each kind of every byte written, byte by byte.
struct PlainModel {
  std::map<std::uint64_t, std::array<std::int64_t, kThingKindCount>> bytes;
};

std::vector<Overwritten> ModelWrite(PlainModel& model, ThingKind kind, std::uint32_t thing, std::uint64_t offset,
                                    std::uint64_t end) {
  std::map<std::uint32_t, Overwritten> met;
  for (std::uint64_t at = offset; at < end; ++at) {
    auto [slot, added] = model.bytes.try_emplace(at);
    if (added) slot->second.fill(-1);
    for (const std::int64_t writer : slot->second) {
      if (writer < 0) continue;
      const auto earlier = static_cast<std::uint32_t>(writer);
      auto [hit, first] = met.try_emplace(earlier, Overwritten{earlier, at, at});
      if (!first) hit->second.last = at;
    }
    slot->second[static_cast<std::size_t>(kind)] = thing;
  }
  std::vector<Overwritten> hits;
  for (const auto& [earlier, hit] : met) hits.push_back(hit);
  std::sort(hits.begin(), hits.end(), [](const Overwritten& a, const Overwritten& b) {
    return a.first != b.first ? a.first < b.first : a.thing < b.thing;
  });
  return hits;
}

std::string Shown(const std::vector<Overwritten>& hits) {
  std::string text;
  for (const Overwritten& hit : hits) {
    text += std::to_string(hit.thing) + ":" + std::to_string(hit.first) + "-" + std::to_string(hit.last) + " ";
  }
  return text;
}

// Random writes of every kind into a few windows of `spread` bytes of the image: across the
// record's buckets, across the cartridge's end, far past it and at the end of the 64-bit range.
void AgreeWithTheModel(std::uint64_t spread, std::uint32_t writes) {
  const std::uint64_t windows[] = {0,
                                   0x64B000,
                                   kLargestCartridge - 0x1800,
                                   kLargestCartridge + 0x123456,
                                   std::uint64_t{1} << 40,
                                   UINT64_MAX - spread - 0x800};
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937_64 random(seed);
    WriteOwners owners;
    PlainModel model;
    std::vector<Overwritten> hits;
    for (std::uint32_t thing = 0; thing < writes; ++thing) {
      const std::uint64_t base = windows[random() % std::size(windows)];
      const std::uint64_t offset = base + random() % spread;
      // Mostly slot-sized writes, some of a text's or a menu block's size.
      const std::uint64_t count = random() % 8 == 0 ? 1 + random() % 0x800 : 1 + random() % 12;
      const std::uint64_t end = std::min(offset + count, UINT64_MAX);
      const auto kind = static_cast<ThingKind>(random() % kThingKindCount);
      RecordOwner(owners, kind, thing, offset, end, hits);
      const std::vector<Overwritten> want = ModelWrite(model, kind, thing, offset, end);
      ASSERT_EQ(Shown(hits), Shown(want)) << "seed " << seed << ", write " << thing << " at " << offset << ", "
                                          << count << " bytes";
    }
    // What the record answers about ranges: whether a kind wrote any byte of one, and the first
    // byte of the cartridge's range that another kind than texts wrote.
    for (int question = 0; question < 2000; ++question) {
      const std::uint64_t from = windows[random() % std::size(windows)] + random() % spread;
      const std::uint64_t to = std::min(from + 1 + random() % 0x400, UINT64_MAX);
      const auto kind = static_cast<ThingKind>(random() % kThingKindCount);
      bool wrote = false;
      std::uint64_t first = std::min(to, kLargestCartridge);
      for (auto at = model.bytes.lower_bound(from); at != model.bytes.end() && at->first < to; ++at) {
        wrote = wrote || at->second[static_cast<std::size_t>(kind)] >= 0;
        const bool other = at->second[1] >= 0 || at->second[2] >= 0 || at->second[3] >= 0;
        if (other && at->first < first) first = at->first;
      }
      EXPECT_EQ(WritesOfKind(owners, kind, from, to), wrote) << "seed " << seed << ", " << from << "-" << to;
      ThingKind what = ThingKind::kEntryText;
      EXPECT_EQ(FirstWriteOfOtherKind(owners, ThingKind::kEntryText, from, to, what), first)
          << "seed " << seed << ", " << from << "-" << to;
    }
  }
}

// Crowded, so that the writes overlap often and in every way.
TEST(WriteOwners, AgreesWithAPlainModelOfTheLatestWriterOfEachKind) { AgreeWithTheModel(0x1800, 1500); }

// Spread, as a pointer list's slots are: most writes meet nothing and come out of order, among
// them a few that meet earlier ones.
TEST(WriteOwners, AgreesWithThePlainModelWhereWritesComeOutOfOrder) { AgreeWithTheModel(0x30000, 4000); }

std::size_t SegmentCount(const WriteOwners& owners) {
  std::size_t count = 0;
  for (const WriteOwners::Bucket& bucket : owners.buckets) {
    for (const auto& layer : bucket.layers) count += layer.size();
  }
  for (const auto& far : owners.far) count += far.size();
  return count;
}

// However often a byte is written, the record holds at most its latest writer of each kind.
TEST(WriteOwners, KeepsAtMostOneWriterOfEachKindPerByte) {
  for (const std::uint64_t offset : {std::uint64_t{0x1000}, kLargestCartridge + 0x1000}) {
    WriteOwners owners;
    std::vector<Overwritten> hits;
    for (std::uint32_t thing = 0; thing < 10000; ++thing) {
      RecordOwner(owners, static_cast<ThingKind>(thing % kThingKindCount), thing, offset, offset + 4, hits);
      ASSERT_EQ(hits.size(), std::min<std::size_t>(thing, kThingKindCount)) << thing;
    }
    EXPECT_EQ(SegmentCount(owners), kThingKindCount);
  }
}

// A write of terabytes past the cartridge costs as one write: it meets the earlier writes
// there, and replaces those of its kind.
TEST(WriteOwners, HugeWritesPastTheCartridgeCostByTheirNumber) {
  WriteOwners owners;
  std::vector<Overwritten> hits;
  const std::uint64_t far = std::uint64_t{1} << 40;
  for (std::uint32_t thing = 0; thing < 1000; ++thing) {
    const std::uint64_t offset = far + std::uint64_t{thing} * 0x10000000000;
    RecordOwner(owners, ThingKind::kPointerSlot, thing, offset, offset + 4, hits);
  }
  RecordOwner(owners, ThingKind::kMenuSlot, 1000, kLargestCartridge - 2, UINT64_MAX, hits);
  ASSERT_EQ(hits.size(), 1000u);
  EXPECT_EQ(hits.front().first, far);
  RecordOwner(owners, ThingKind::kPointerSlot, 1001, 0, UINT64_MAX, hits);
  ASSERT_EQ(hits.size(), 1001u);
  EXPECT_EQ(hits.front().thing, 1000u);
  EXPECT_EQ(hits.front().first, kLargestCartridge - 2);
  EXPECT_EQ(hits.front().last, UINT64_MAX - 1);
  // The slots are each replaced by the one huge slot; the menu slot stays.
  for (const auto& layer : owners.far) EXPECT_LE(layer.size(), 1u);
}

// Two slot writes of 4 bytes, by the entries and at the offsets given: how many diagnostics the
// check has then, and the severity of the last.
struct SlotPair {
  const char* what;
  std::uint64_t firstEntry;
  std::uint64_t firstOffset;
  std::uint64_t secondEntry;
  std::uint64_t secondOffset;
  std::size_t diagnostics;
  Severity severity;
};

void PrintTo(const SlotPair& pair, std::ostream* out) { *out << pair.what; }

class WriteOwnersSlotWrittenTwice : public testing::TestWithParam<SlotPair> {};

WriteThing Slot(Subject& subject, std::uint64_t entry, std::uint64_t offset, std::uint64_t line) {
  subject.kind = EntryKind::kScript;
  subject.index = entry;
  subject.label = entry == 3 ? "003" : "004";
  subject.line.file = SourceFile::kPointers;
  subject.line.line = line;
  subject.line.column = 1;
  subject.workColumn = 1;
  return {ThingKind::kPointerSlot, subject, offset};
}

TEST_P(WriteOwnersSlotWrittenTwice, IsReportedAsItMatters) {
  const SlotPair& pair = GetParam();
  Reporter report;
  report.mode = ReportMode::kCheck;
  WriteOwners owners;
  Subject first;
  Subject second;
  TrackWrite(owners, report, Slot(first, pair.firstEntry, pair.firstOffset, 4), 4, 0x650000);
  TrackWrite(owners, report, Slot(second, pair.secondEntry, pair.secondOffset, 5), 4, 0x650000);
  ASSERT_EQ(report.diagnostics.size(), pair.diagnostics);
  // Past the cartridge, each write is also an error of its own, said first.
  if (pair.diagnostics != 0) {
    EXPECT_EQ(report.diagnostics.back().severity, pair.severity) << report.diagnostics.back().text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, WriteOwnersSlotWrittenTwice,
    testing::Values(
        SlotPair{"SameEntrySameOffset", 3, 0x1000, 3, 0x1000, 1, Severity::kNote},
        SlotPair{"SameEntryPastTheCartridge", 3, kLargestCartridge, 3, kLargestCartridge, 2, Severity::kNote},
        SlotPair{"SameEntryOverlapping", 3, 0x1000, 3, 0x1002, 1, Severity::kError},
        SlotPair{"OtherEntrySameOffset", 3, 0x1000, 4, 0x1000, 1, Severity::kError},
        SlotPair{"SameEntryAdjacent", 3, 0x1000, 3, 0x1004, 0, Severity::kNote}),
    [](const testing::TestParamInfo<SlotPair>& param) { return std::string(param.param.what); });

}  // namespace
