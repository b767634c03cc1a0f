/*
 * Pins down how CharToHex, hstrtoi and ScanHex turn text into numbers, malformed and oversized
 * input included. The first two take any character and give no sign of failure, while ScanHex
 * reports success and moves a position that the next scan starts from. One table of ScanHex cases
 * serves two tests: against the results written in it and, under glibc, against sscanf itself.
 */
#include "encoding/hex_numeral.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(CharToHex, DigitsLettersAndEverythingElse) {
  EXPECT_EQ(CharToHex('0'), 0);
  EXPECT_EQ(CharToHex('9'), 9);
  EXPECT_EQ(CharToHex('A'), 10);
  EXPECT_EQ(CharToHex('f'), 15);
  // G and g come right after the last valid letters; 0x80 and 0xFF are bytes that a signed char
  // would make negative.
  for (unsigned c : {0x47u, 0x67u, 0x78u, 0x20u, 0x0Au, 0x2Du, 0x80u, 0xFFu}) {
    EXPECT_EQ(CharToHex(static_cast<unsigned char>(c)), 0) << c;
  }
}

TEST(Hstrtoi, ReadsEveryCharacterAsADigit) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // A character that is no digit still takes up a place, as a 0: END and a newline give E, 0, D,
  // 0.
  const Case cases[] = {
      {"", 0},           {"0", 0},          {"ff", 0xFF},        {"1A2", 0x1A2},
      {"1G", 0x10},      {"0x10", 0x010},   {"-1", 0x01},        {"END\n", 0xE0D0},
      {"FFFFFFFF", 0xFFFFFFFF}, {"123456789", 0x23456789},  // wraps at 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(hstrtoi(c.text), c.value) << '"' << c.text << '"';
}

// Each token is scanned as "%X" would, and where the next scan starts matters as much as the
// value: the pointer list reads its numbers as one stream.
struct ScanCase {
  std::string text;
  bool ok;
  std::uint32_t value;
  // Offset just past the last character used, skipped blanks included; not compared where ok is
  // false.
  std::size_t end;
};

// Nine digits keep their low 32 bits, but a value past 64 bits saturates to all ones first, so its
// low half is FFFFFFFF even after a minus sign.
const ScanCase kScanCases[] = {
    {"1F", true, 0x1F, 2},
    {"  \t\r\n7f rest", true, 0x7F, 7},
    {"0x", true, 0, 2},
    {"0xg", true, 0, 2},
    {"0X1F", true, 0x1F, 4},
    {"00x5", true, 0, 2},
    {"-1", true, 0xFFFFFFFF, 2},
    {"-2", true, 0xFFFFFFFE, 2},
    {"+5", true, 5, 2},
    {"-0x5", true, 0xFFFFFFFB, 4},
    {"123456789", true, 0x23456789, 9},
    {"12345678901234567890", true, 0xFFFFFFFF, 20},
    {"FFFFFFFFFFFFFFFF", true, 0xFFFFFFFF, 16},
    {"10000000000000000", true, 0xFFFFFFFF, 17},
    {"-10000000000000000", true, 0xFFFFFFFF, 18},
    {"12G", true, 0x12, 2},
    {"FFFFFFFF", true, 0xFFFFFFFF, 8},
    {"+", false, 0, 0},
    {"-", false, 0, 0},
    {"-x", false, 0, 0},
    {"x1", false, 0, 0},
    {"G", false, 0, 0},
    {"", false, 0, 0},
    {"   ", false, 0, 0},
};

TEST(ScanHex, FollowsThePercentXRules) {
  for (const ScanCase& c : kScanCases) {
    std::size_t pos = 0;
    std::uint32_t value = 0;
    EXPECT_EQ(ScanHex(c.text, pos, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
      EXPECT_EQ(pos, c.end) << '"' << c.text << '"';
    }
  }
}

#if defined(__GLIBC__)
TEST(ScanHex, AgreesWithTheCLibrary) {
  for (const ScanCase& c : kScanCases) {
    unsigned value = 0;
    int end = -1;
    // %n stores the characters consumed and is not counted in the result, so 1 means that the
    // number was converted.
    const bool ok = std::sscanf(c.text.c_str(), "%X%n", &value, &end) == 1;
    std::size_t pos = 0;
    std::uint32_t ours = 0;
    ASSERT_EQ(ScanHex(c.text, pos, ours), ok) << '"' << c.text << '"';
    if (ok) {
      EXPECT_EQ(ours, value) << '"' << c.text << '"';
      EXPECT_EQ(pos, static_cast<std::size_t>(end)) << '"' << c.text << '"';
    }
  }
}
#endif

TEST(ScanHex, StopsAtTheEndOfItsText) {
  const std::string text = "12 34";
  std::size_t pos = 0;
  std::uint32_t value = 0;
  // The view ends after the 3, so the second scan must give 3, not 0x34, and the third has nothing
  // left.
  ASSERT_TRUE(ScanHex(std::string_view(text).substr(0, 4), pos, value));
  EXPECT_EQ(value, 0x12u);
  ASSERT_TRUE(ScanHex(std::string_view(text).substr(0, 4), pos, value));
  EXPECT_EQ(value, 0x3u);
  EXPECT_FALSE(ScanHex(std::string_view(text).substr(0, 4), pos, value));
}

}  // namespace
