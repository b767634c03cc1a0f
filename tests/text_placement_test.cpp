/*
 * Checks how PlaceTexts lays texts of given lengths into an ordered list of spaces. One test runs
 * a table of layouts and compares start offsets and the totals for texts that fit nowhere; the
 * other reads the tally kept for each space.
 */
#include "insertion/text_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PlacementCase {
  std::string name;
  std::vector<std::uint64_t> lengths;
  std::vector<TextSpace> spaces;
  // A text that fits nowhere also has 0 here; missing and firstUnplaced tell of it.
  std::vector<std::uint64_t> starts;  // kSkipped entries: 0
  // Sum of the lengths that found no space: 30 and 40 give 70. Cases that leave out these last two
  // fields expect everything placed.
  std::uint64_t missing = 0;
  std::uint64_t firstUnplaced = kNoEntry;
};

// Each text goes, in script order, to the first space that still holds it, behind the texts
// already there.
TEST(PlaceTexts, EachTextGoesToTheFirstSpaceThatHoldsIt) {
  // A space's end is exclusive: {100, 120} holds 20 bytes, so two texts of 8 leave 4 at 116.
  const std::vector<PlacementCase> cases = {
      {"all in the room, packed", {5, 3, 4}, {{100, 120}}, {100, 105, 108}},
      {"an empty entry takes no place", {5, kSkipped, 3}, {{100, 120}, {200, 210}}, {100, 0, 105}},
      {"the text that crosses the room's end goes to the area", {8, 8, 8}, {{100, 120}, {200, 210}},
       {100, 108, 200}},
      {"a later short text fills the room's tail", {8, 8, 8, 4, 2}, {{100, 120}, {200, 210}},
       {100, 108, 200, 116, 208}},
      {"an area that is too small is passed over", {8, 8, 6}, {{100, 108}, {200, 204}, {300, 310}},
       {100, 300, 0}, 6, 2},
      {"a text of no bytes stands where the room's next text would", {0, 20, 0}, {{100, 110}, {200, 230}},
       {100, 200, 100}},
      {"texts that fit nowhere are counted, the first named", {4, 30, 4, 40}, {{100, 110}, {200, 220}},
       {100, 0, 104, 0}, 70, 1},
      {"an exact fit fills a space", {10, 10}, {{100, 110}, {110, 120}}, {100, 110}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement placement = PlaceTexts(c.lengths, c.spaces);
    EXPECT_EQ(placement.starts, c.starts);
    EXPECT_EQ(placement.missing, c.missing);
    EXPECT_EQ(placement.firstUnplaced, c.firstUnplaced);
  }
}

TEST(PlaceTexts, SaysWhatEachSpaceReceived) {
  // Entries 0, 1 and 3 fill the first space (8 + 8 + 4 = 20); entries 2 and 5 fill the second.
  const std::vector<std::uint64_t> lengths = {8, 8, 8, 4, kSkipped, 2};
  const std::vector<TextSpace> spaces = {{100, 120}, {200, 210}, {300, 400}};
  const Placement placement = PlaceTexts(lengths, spaces);
  ASSERT_EQ(placement.spaces.size(), 3u);
  EXPECT_EQ(placement.spaces[0].used, 20u);
  EXPECT_EQ(placement.spaces[0].entries, 3u);
  EXPECT_EQ(placement.spaces[0].firstEntry, 0u);
  EXPECT_EQ(placement.spaces[0].lastEntry, 3u);
  EXPECT_EQ(placement.spaces[1].used, 10u);
  EXPECT_EQ(placement.spaces[1].firstEntry, 2u);
  EXPECT_EQ(placement.spaces[1].lastEntry, 5u);
  EXPECT_EQ(placement.spaces[1].next, 210u);
  EXPECT_EQ(placement.spaces[2].entries, 0u);
  EXPECT_EQ(placement.spaces[2].firstEntry, kNoEntry);
}

}  // namespace
