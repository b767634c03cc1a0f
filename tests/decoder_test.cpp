/*
 * Checks that decoding a game's bytes to script text can be undone: the text, put through the
 * encoder with the same table, must give the same bytes back with nothing reported. Load reads a
 * table from text and then builds the decode table from it, Decode turns bytes into text, and
 * Encode runs the real encoder on that text. Small hand-written tables show one rule at a time
 * together with the expected text. Random tables and bytes then test the round trip alone, with no
 * expected text, along with what a text may not contain.
 */
#include "encoding/decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoding/char_class.h"
#include "encoding/encoder.h"
#include "encoding/table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the encoder makes of a text, as a script line's text with its newline, and whether it
// reported anything.
struct Encoded {
  Bytes bytes;
  // Anything above 0 fails a round trip, even when the bytes are right.
  std::size_t diagnostics = 0;
};

Encoded Encode(const Table& table, const std::string& text) {
  WorkBuffer work{};
  // Leaves room for the newline and at least one zero byte after it. A longer text is cut here
  // without notice and would show up as bytes that differ.
  const std::size_t length = std::min(text.size(), kWorkSize - 2);
  std::memcpy(work.data(), text.data(), length);
  work[length] = '\n';
  work.extent = length + 1;
  Reporter report;
  report.mode = ReportMode::kCheck;
  int count = 0;
  // The conversion works in place: afterwards the first count bytes of the buffer are the code, no
  // longer the text.
  ConvComplexString(work, count, table, Subject{}, report);
  Encoded encoded;
  encoded.bytes.assign(work.bytes.begin(), work.bytes.begin() + count);
  encoded.diagnostics = report.diagnostics.size();
  return encoded;
}

std::string Decode(const DecodeTable& decode, const Bytes& bytes) {
  std::string text;
  DecodeBytes(decode, bytes, text);
  return text;
}

void Load(Table& table, DecodeTable& decode, const std::string& pairs) {
  Reporter report;
  report.mode = ReportMode::kCheck;
  // The pairs get a UTF-8 byte order mark in front. Reports about the table are dropped, since
  // some cases give it faulty pairs on purpose, such as a name with code 0.
  LoadTableFrom(table, "\xEF\xBB\xBF" + pairs, report);
  BuildDecodeTable(table, decode);
}

// The 240th pair is the space's: the pairs before it fill records 0 to 238.
std::string Filler(int pairs) {
  std::string text;
  // The first line is "1100 FILL0" and the 239th "1338 FILL238". The texts have several
  // characters, so none of them becomes a plain character.
  for (int i = 0; i < pairs; ++i) text += "1" + std::to_string(100 + i) + " FILL" + std::to_string(i) + "\n";
  return text;
}

struct Case {
  std::string what;
  std::string pairs;
  Bytes bytes;
  std::string text;
};

// Each rule of the encoder that the decoding must follow, shown on a small table.
TEST(DecodeBytes, FollowsTheEncodersRules) {
  // Two cases worth tracing: FF 11 1E is PAUSE with its value, but the last FF 11 has no byte
  // after it and stays raw hex. In 2D 45 3A 45 3A the first 3A would complete "-E:", so it is
  // written as [3A]; the second has no "-" before its E and stays ":".
  const std::vector<Case> cases = {
      {"plain characters, control codes and the end code", "41 A\n42 B\n", {0x41, 0x42, 0xFF, 0x01, 0xFF, 0x00},
       "AB[WAIT][END]"},
      {"PAUSE takes its value byte", "", {0xFF, 0x11, 0x1E, 0xFF, 0x11}, "[PAUSE 1E][FF 11]"},
      {"symbols", "", {0xFE, 0xF8, 0xFE, 0x99}, "[HEART][FE 99]"},
      {"bytes with no text are raw hex, consecutive ones in one group", "41 A\n", {0x00, 0x9E, 0x41, 0x07},
       "[00 9E]A[07]"},
      {"the first record with a text is the one the encoder takes", "41 A\n42 A\n", {0x41, 0x42}, "A[42]"},
      {"of several texts of one code, the first", "41 A\n41 a\n", {0x41}, "A"},
      {"a code of more digits gives its low byte", "1A2 B\n", {0xA2}, "B"},
      {"a code whose low byte is 0 converts no character", "100 C\n", {0x00}, "[00]"},
      {"a name is its code's low byte, then 00", "80 HERO\n", {0x80, 0x00, 0x80, 0x01}, "[HERO][80 01]"},
      {"a name's code may have more digits", "180 HERO\n", {0x80, 0x00}, "[HERO]"},
      {"a name before a character of the same code", "41 A\n41 ACE\n", {0x41, 0x00, 0x41}, "[ACE]A"},
      {"a one-byte text is a character, not a name", "41 A\n", {0x41, 0x00}, "A[00]"},
      {"names in lower case, of two characters, or keywords are never looked up",
       "80 Hero\n81 HP\n82 WAIT\n83 A]B\n84 A[B\n85 X-E:Y\n", {0x80, 0x00, 0x81, 0x00, 0x82, 0x00, 0x83, 0x00},
       "[80 00 81 00 82 00 83 00]"},
      {"a later record's name is not its own", "80 HERO\n81 HERO\n", {0x81, 0x00, 0x80, 0x00}, "[81 00][HERO]"},
      {"a name whose code is 0 is reported, not used", "0 NONE\n", {0x00, 0x00}, "[00 00]"},
      {"a keyword's pair is the keyword, whatever the table names", "FF TOP\n", {0xFF, 0x00}, "[END]"},
      {"[ opens a group, ] is plain", "5B [\n5D ]\n", {0x5B, 0x5D}, "[5B]]"},
      {"texts of several bytes are never plain", "C3A9 \xC3\xA9\n", {0xA9}, "[A9]"},
      {"no entry marker", "2D -\n45 E\n3A :\n", {0x2D, 0x45, 0x3A, 0x45, 0x3A}, "-E[3A]E:"},
  };
  for (const Case& c : cases) {
    Table table;
    DecodeTable decode;
    Load(table, decode, c.pairs);
    const std::string text = Decode(decode, c.bytes);
    EXPECT_EQ(text, c.text) << c.what;
    // The expected text could be wrong in the same way as the decoder; encoding it again tests it
    // against the encoder.
    const Encoded again = Encode(table, text);
    EXPECT_EQ(again.bytes, c.bytes) << c.what;
    EXPECT_EQ(again.diagnostics, 0u) << c.what << ": " << text;
  }
}

TEST(DecodeBytes, SpaceIsTheTwoHundredAndFortiethPairsCode) {
  Table table;
  DecodeTable decode;
  // The 239 filler pairs put the next one at index 239. Its place makes it the space, not its text
  // "(space)".
  Load(table, decode, Filler(239) + "EF (space)\n41 A\n");
  const Bytes bytes = {0x41, 0xEF, 0x41};
  EXPECT_EQ(Decode(decode, bytes), "A A");
  EXPECT_EQ(Encode(table, "A A").bytes, bytes);
}

// A fixed generator, so that a failure shows again with the same seed.
struct Random {
  std::mt19937_64 engine;
  // n must not be 0. The engine's numbers are fixed by the C++ standard, and a plain remainder
  // keeps them the same with each library, which uniform_int_distribution does not promise.
  std::uint64_t Below(std::uint64_t n) { return engine() % n; }
};

std::string HexWord(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// A random table: plain characters of every byte that a word can hold (the [ and ] too),
// names that share their starts, names no group reaches, texts of several bytes, codes of
// several digits and codes whose low byte is 0, texts and codes given twice.
std::string RandomTable(Random& random) {
  static const std::vector<std::string> kStems = {"HERO", "HER", "HEROINE", "TOWN", "TO", "T", "GIL", "G",
                                                  "Hero", "HP", "WAIT", "END", "X]", "A[", "NAME1", "Q-E:"};
  std::string pairs;
  // From 20 to 319 pairs, so some tables reach the 240th pair and have a code for the space while
  // others have none.
  const std::uint64_t count = 20 + random.Below(300);
  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint64_t code = random.Below(256);
    if (random.Below(6) == 0) code += 0x100 * (1 + random.Below(15));
    // Replaces the code by 0, 0x100 or 0x200, all with a low byte of 0.
    if (random.Below(30) == 0) code = 0x100 * random.Below(3);
    std::string text;
    switch (random.Below(4)) {
      case 0:
      case 1: {
        unsigned char c = 0;
        while (c == 0 || IsSpace(c)) c = static_cast<unsigned char>(random.Below(256));
        text = std::string(1, static_cast<char>(c));
        break;
      }
      case 2:
        text = kStems[random.Below(kStems.size())];
        if (random.Below(2) == 0) text += HexWord(random.Below(40));
        break;
      default:
        text = random.Below(2) == 0 ? "\xC3\xA9" : "ab" + HexWord(random.Below(99));
        break;
    }
    pairs += HexWord(code) + " " + text + "\n";
  }
  return pairs;
}

// Random original bytes: any byte, control codes with and without their value, names' codes
// followed by 00, the codes of [, -, E and :.
Bytes RandomBytes(Random& random, const Table& table) {
  Bytes bytes;
  const std::uint64_t length = random.Below(600);
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
  // index.
  const auto codeOf = [&](char c) { return table.charCodes[static_cast<unsigned char>(c)]; };
  // A step adds up to four bytes, so the result can pass the drawn length by three; a length of 0
  // gives empty input.
  while (bytes.size() < length) {
    switch (random.Below(6)) {
      case 0:
        bytes.push_back(0xFF);
        bytes.push_back(static_cast<std::uint8_t>(random.Below(0x90)));
        break;
      case 1:
        bytes.push_back(0xFE);
        bytes.push_back(static_cast<std::uint8_t>(0xEE + random.Below(16)));
        break;
      case 2:
        bytes.push_back(static_cast<std::uint8_t>(random.Below(256)));
        bytes.push_back(0x00);
        break;
      case 3:
        // When the last three are all drawn, their codes stand in the order of "-E:", the marker
        // that the decoded text must not contain.
        for (const char c : std::string("[-E:")) {
          if (random.Below(2) == 0) bytes.push_back(codeOf(c));
        }
        break;
      default:
        bytes.push_back(static_cast<std::uint8_t>(random.Below(256)));
        break;
    }
  }
  return bytes;
}

TEST(DecodeBytes, RandomTablesAndTextsEncodeBackToTheSameBytes) {
  // One generator runs through all 300 tables and their 20 texts each, so one more draw anywhere
  // changes everything after it.
  Random random{std::mt19937_64{26}};
  for (int round = 0; round < 300; ++round) {
    Table table;
    DecodeTable decode;
    Load(table, decode, RandomTable(random));
    for (int n = 0; n < 20; ++n) {
      const Bytes bytes = RandomBytes(random, table);
      const std::string text = Decode(decode, bytes);
      const Encoded again = Encode(table, text);
      ASSERT_EQ(again.bytes, bytes) << "round " << round << ": " << text;
      ASSERT_EQ(again.diagnostics, 0u) << "round " << round << ": " << text;
      // The length 2 is needed, as a string built from the literal alone would end before the null
      // character. A newline in the text would end the script line early.
      ASSERT_EQ(text.find_first_of(std::string("\n\0", 2)), std::string::npos) << text;
      ASSERT_EQ(text.find("-E:"), std::string::npos) << text;
    }
  }
}

}  // namespace
