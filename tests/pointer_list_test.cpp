// The pointer list's reader: every entry's list, taken from the slots read once, must be exactly
// what reading the numbers as one stream from the entry's line gives ("%X" after "%X", up to
// FFFFFFFF or a word that is no number), with where each number stands and where the stream
// stopped; each line's own slots are the numbers standing on it.

#include "insertion/pointer_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"

namespace {

// An entry's list as the stream gives it.
struct StreamList {
  std::vector<std::uint32_t> offsets;
  std::vector<std::size_t> at;
  std::size_t stopAt = 0;
  bool terminated = false;
};

StreamList ReadStream(std::string_view text, std::size_t pos) {
  StreamList list;
  std::uint32_t value = 0;
  for (;;) {
    std::size_t token = pos;
    while (token < text.size() && IsSpace(static_cast<unsigned char>(text[token]))) ++token;
    if (!ScanHex(text, pos, value)) break;
    if (value == kPointerListEnd) {
      list.terminated = true;
      break;
    }
    list.offsets.push_back(value);
    list.at.push_back(token);
  }
  list.stopAt = pos;
  return list;
}

StreamList FromReader(const PointerList& list, std::size_t k) {
  StreamList out;
  const ListEnd end = ForEachListedSlot(list, k, [&](std::size_t s) {
    out.offsets.push_back(list.slots[s].offset);
    out.at.push_back(list.slots[s].at);
    return true;
  });
  EXPECT_TRUE(end.complete);
  if (end.last == nullptr) return out;
  out.stopAt = end.stopAt;
  out.terminated = end.last->stop == ListStop::kTerminator;
  return out;
}

// Holds every line's list of text against the stream, and its own slots against the numbers
// whose first character stands on it.
void ExpectListsOfStream(const std::string& text, const std::string& name) {
  SCOPED_TRACE(name);
  PointerList list;
  IndexPointerList(list, std::vector<char>(text.begin(), text.end()));
  for (std::size_t k = 0; k < list.lineStarts.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k));
    const StreamList expected = ReadStream(text, list.lineStarts[k]);
    const StreamList read = FromReader(list, k);
    EXPECT_EQ(read.offsets, expected.offsets);
    EXPECT_EQ(read.at, expected.at);
    EXPECT_EQ(read.stopAt, expected.stopAt);
    EXPECT_EQ(read.terminated, expected.terminated);
    const std::size_t next = k + 1 < list.lineStarts.size() ? list.lineStarts[k + 1] : text.size();
    std::size_t own = 0;
    while (own < expected.at.size() && expected.at[own] < next) ++own;
    ASSERT_EQ(LineSlotsEnd(list, k) - LineSlotsBegin(list, k), own);
    for (std::size_t i = 0; i < own; ++i) EXPECT_EQ(list.slots[LineSlotsBegin(list, k) + i].at, expected.at[i]);
  }
  // A line past the file's last lists nothing.
  EXPECT_EQ(FromReader(list, list.lineStarts.size()).offsets.size(), 0u);
}

// A line of exactly 4999 characters before the cut that the 5000-byte rule makes, ending in
// tail: the next line read begins with what follows.
// tail, with a space before it.
std::string CutLine(const std::string& tail) {
  std::string line;
  while (line.size() + tail.size() + 1 < 4999) line += line.size() % 9 == 8 ? ' ' : '1';
  return line + ' ' + tail;
}

TEST(PointerList, EveryListIsTheStreamFromItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one slot a line", "100000 FFFFFFFF\n100004 FFFFFFFF\n"},
      {"CR LF and tabs", "100000\t100008 FFFFFFFF\r\n100004 FFFFFFFF\r\n"},
      {"a list runs on through blank lines", "100000\n\n  \n100004 FFFFFFFF\n100008 FFFFFFFF\n"},
      {"a list runs on to the end", "100000 100004\n100008"},
      {"a line that begins with FFFFFFFF", "FFFFFFFF 100000\n100004 FFFFFFFF\n"},
      {"a word that is no number ends it", "1O30 100004 FFFFFFFF\nzz\n100008 FFFFFFFF\n"},
      {"signs and 0x", "+10 -20 0x30 0X 0x FFFFFFFF\n-FFFFFFFF 1 FFFFFFFF\n"},
      {"a number too large", "123456789ABCDEF0123 5 FFFFFFFF\n"},
      {"numbers glued to words", "100000,100004 FFFFFFFF\n"},
      {"no line end", "100000 FFFFFFFF"},
      {"empty", ""},
      {"digits over the cut", CutLine("12") + "34 100008 FFFFFFFF\n100010 FFFFFFFF\n"},
      {"0 and x over the cut", CutLine("0") + "x12 100008 FFFFFFFF\n100010 FFFFFFFF\n"},
      {"a sign before the cut", CutLine("-") + "FFFFFFFF 100008 FFFFFFFF\n100010 FFFFFFFF\n"},
      {"0x and digits over the cut", CutLine("0x") + "12\n100010 FFFFFFFF\n"},
      {"a number over two cuts", CutLine("1") + std::string(4999, '2') + "3 4 FFFFFFFF\n5\n"},
      {"a cut between numbers", CutLine("12 ") + "34 FFFFFFFF\n"},
  };
  for (const auto& [name, text] : cases) ExpectListsOfStream(text, name);
}

// A number over a cut belongs to the line it starts on; the next line, read on its own, begins
// with the number's rest, which the list running on over the cut never reads.
TEST(PointerList, ANumberOverACutIsOneSlotOfTheListThatRunsOnOverIt) {
  const std::vector<std::uint32_t> mine = {0x11111111, 0x1234, 0x100008};
  for (const auto& [tail, rest, theirs, apart] :
       std::vector<std::tuple<std::string, std::string, std::vector<std::uint32_t>, bool>>{
           {"12", "34 100008 FFFFFFFF\n", {0x34, 0x100008}, false},
           {"0", "x1234 100008 FFFFFFFF\n", {}, true},  // x1234 alone is no number
       }) {
    const std::string text = CutLine(tail) + rest;
    PointerList list;
    IndexPointerList(list, std::vector<char>(text.begin(), text.end()));
    ASSERT_EQ(list.lineStarts.size(), 2u);
    std::vector<std::uint32_t> first;
    ForEachListedSlot(list, 0, [&](std::size_t s) { return first.push_back(list.slots[s].offset), true; });
    EXPECT_EQ(std::vector<std::uint32_t>(first.end() - 2, first.end()),
              std::vector<std::uint32_t>(mine.begin() + 1, mine.end()));
    std::vector<std::uint32_t> second;
    ForEachListedSlot(list, 1, [&](std::size_t s) { return second.push_back(list.slots[s].offset), true; });
    EXPECT_EQ(second, theirs);
    EXPECT_EQ(list.lines.size() > list.lineStarts.size(), apart) << tail;
  }
}

TEST(PointerList, RandomListsAreTheStream) {
  std::mt19937 random(23);
  const std::string alphabet = "0123456789ABCDEFafxX+-Oz \t\r\n";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      switch (random() % 6) {
        case 0:
          text += "FFFFFFFF";
          break;
        case 1:
          text += '\n';
          break;
        case 2:
          text += std::to_string(random() % 0x200000);
          break;
        default:
          text += alphabet[random() % alphabet.size()];
      }
      if (random() % 3 == 0) text += ' ';
    }
    // Now and then a line long enough to be cut, with numbers over the cut.
    if (round % 20 == 0) text = CutLine(text.substr(0, text.size() % 4)) + text;
    ExpectListsOfStream(text, "round " + std::to_string(round) + ": " + text.substr(0, 60));
  }
}

TEST(PointerList, SlotsStandWhereTheirNumbersDoForMessages) {
  const std::string text = "  100000 100004 FFFFFFFF\n\t100008 FFFFFFFF\n";
  PointerList list;
  IndexPointerList(list, std::vector<char>(text.begin(), text.end()), true);
  ASSERT_EQ(list.slots.size(), 3u);
  const Place second = PointerListPlace(list, list.slots[1].at, 0);
  EXPECT_EQ(second.line, 1u);
  EXPECT_EQ(second.column, 10u);
  EXPECT_EQ(second.text, "  100000 100004 FFFFFFFF");
  const Place third = PointerListPlace(list, list.slots[2].at, 1);
  EXPECT_EQ(third.line, 2u);
  EXPECT_EQ(third.column, 2u);
}

}  // namespace
