// The BPS format's pieces: the number coding, the CRC32, the applier on small hand-made
// patches (it tests every patch the tool makes before the patch replaces the old one), and the
// encoder's patches applied back.

#include "patch/bps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "patch/bps_apply.h"
#include "patch/bps_make.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(BpsNumber, CodesSevenBitsAByteWithOneSubtractedAfterEachButTheLast) {
  struct Case {
    std::uint64_t value;
    Bytes bytes;
  };
  // Seven bits go out lowest first, the last byte has its top bit set, and one is taken off what
  // remains after each other byte. So 128 gives 00, leaves 1, which becomes 0, and ends with 80.
  // 16511 is the largest value that fits in two bytes, and 16512 the first that needs three.
  const std::vector<Case> cases = {
      {0, {0x80}},
      {1, {0x81}},
      {127, {0xFF}},
      {128, {0x00, 0x80}},
      {129, {0x01, 0x80}},
      {16511, {0x7F, 0xFF}},
      {16512, {0x00, 0x00, 0x80}},
      {0x2000000, {0x00, 0x7F, 0x7E, 0x8E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes out;
    PutBpsNumber(out, c.value);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(BpsNumberSize(c.value), c.bytes.size());
    std::size_t at = 0;
    std::uint64_t value = 0;
    ASSERT_TRUE(GetBpsNumber(c.bytes, at, value));
    EXPECT_EQ(value, c.value);
    // The reader must leave its position just past the number, because the next field of a patch
    // is read from there.
    EXPECT_EQ(at, c.bytes.size());
  }
  // Values at the top of the 64-bit range must still go through, so the overflow check cannot
  // refuse long numbers by length alone.
  for (const std::uint64_t value : {UINT64_MAX, UINT64_MAX - 1, std::uint64_t{1} << 63}) {
    Bytes out;
    PutBpsNumber(out, value);
    std::size_t at = 0;
    std::uint64_t back = 0;
    ASSERT_TRUE(GetBpsNumber(out, at, back));
    EXPECT_EQ(back, value);
  }
}

TEST(BpsNumber, RefusesANumberCutShortOrPast64Bits) {
  std::size_t at = 0;
  std::uint64_t value = 0;
  // Neither byte has its top bit set, so the input ends before the number does.
  EXPECT_FALSE(GetBpsNumber(Bytes{0x00, 0x7F}, at, value));
  at = 0;
  // Eleven bytes without an end mark are more than a 64-bit value can take, which is ten at most.
  EXPECT_FALSE(GetBpsNumber(Bytes(11, 0x7F), at, value));
  at = 0;
  Bytes huge(9, 0x7F);
  // The tenth byte counts in units of 2^63, so the 2 in it alone adds 2^64, one more than 64 bits
  // can hold.
  huge.push_back(0x82);
  EXPECT_FALSE(GetBpsNumber(huge, at, value));
}

TEST(Crc32, IsTheCheckValueOfTheStandard) {
  EXPECT_EQ(Crc32(Of("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes{}), 0u);
}

// A patch put together by hand: header, actions as given, and the footer (checksums of the
// source and the target given, the patch's own computed unless damaged).
Bytes HandMade(const Bytes& source, const Bytes& target, std::uint64_t targetSize, const Bytes& actions,
               bool damaged = false) {
  Bytes patch = {'B', 'P', 'S', '1'};
  PutBpsNumber(patch, source.size());
  // The size is given apart from the target's bytes, so that a case can state one that they do not
  // have, such as 2 MiB for four bytes.
  PutBpsNumber(patch, targetSize);
  // Three bytes of metadata follow; an applier that did not skip them would read "met" as actions.
  PutBpsNumber(patch, 3);
  patch.insert(patch.end(), {'m', 'e', 't'});
  patch.insert(patch.end(), actions.begin(), actions.end());
  PutLittleEndian32(patch, Crc32(source));
  PutLittleEndian32(patch, Crc32(target));
  // This goes last, since it covers all that stands before it, the other two checksums included.
  // Damaging it flips one bit of the checksum alone, so the rest of the patch stays well formed.
  PutLittleEndian32(patch, Crc32(patch) ^ (damaged ? 1u : 0u));
  return patch;
}

// One action: its number, then the distance for a copy, then the bytes for a TargetRead.
Bytes Action(BpsAction kind, std::uint64_t length, std::int64_t distance = 0, const std::string& bytes = "") {
  Bytes out;
  // The length is stored less one above the two bits of the kind: a length of 3 gives 2 << 2 = 8
  // plus the kind. A length of 0 has no coding and would wrap round, so callers pass at least 1.
  PutBpsNumber(out, ((length - 1) << 2) | static_cast<std::uint64_t>(kind));
  if (kind == BpsAction::kSourceCopy || kind == BpsAction::kTargetCopy) {
    // The sign is kept in the lowest bit, below the magnitude: 5 is coded as 10 and -6 as 13.
    const auto magnitude = static_cast<std::uint64_t>(distance < 0 ? -distance : distance);
    PutBpsNumber(out, (magnitude << 1) | (distance < 0 ? 1u : 0u));
  }
  // The bytes are not held against the length, which lets a case make a TargetRead of 4 with only
  // "AB" behind it.
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(BpsApply, CarriesOutEachActionOfAHandMadePatch) {
  using enum BpsAction;
  const Bytes source = Of("ABCDEFGH");
  struct Case {
    const char* what;
    std::string target;
    Bytes actions;
  };
  // Each copy moves its cursor on from where the last copy of its kind ended. In "FGBCD" the
  // source cursor goes to 5, copies FG and stands at 7; -6 takes it to 1 for BCD. In "xyxyxyx" the
  // copy starts at 0 and soon reads bytes that it has just written, so it must go byte by byte. In
  // "zzzzzAz" the target cursor stands at 4 after the run, and the source copy between does not
  // move it.
  const std::vector<Case> cases = {
      {"a source read at the output's offset", "ABCxy",
       Join({Action(kSourceRead, 3), Action(kTargetRead, 2, 0, "xy")})},
      {"source copies forwards and back from their own cursor", "FGBCD",
       Join({Action(kSourceCopy, 2, 5), Action(kSourceCopy, 3, -6)})},
      {"a target copy that overlaps what it writes", "xyxyxyx",
       Join({Action(kTargetRead, 2, 0, "xy"), Action(kTargetCopy, 5, 0)})},
      {"a run as a target copy at distance 1, then its cursor moved on", "zzzzzAz",
       Join({Action(kTargetRead, 1, 0, "z"), Action(kTargetCopy, 4, 0), Action(kSourceCopy, 1, 0),
             Action(kTargetCopy, 1, 0)})},
      {"an empty target", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes target = Of(c.target);
    // The old byte shows that the result is replaced and not appended to, even when the target is
    // empty.
    Bytes result = {0xEE};
    ASSERT_EQ(ApplyBpsPatch(HandMade(source, target, target.size(), c.actions), source, result, 1 << 20),
              BpsApplied::kApplied);
    EXPECT_EQ(result, target);
  }
}

TEST(BpsApply, RefusesWhatAPatcherRefuses) {
  using enum BpsAction;
  const Bytes source = Of("ABCDEFGH");
  const Bytes target = Of("ABCD");
  const Bytes good = HandMade(source, target, 4, Action(kSourceRead, 4));
  Bytes notBps = good;
  // The patch's checksum is not made anew, so it is wrong too; expecting kNotBps fixes that the
  // mark is looked at before the checksum.
  notBps[3] = '2';
  struct Case {
    const char* what;
    Bytes patch;
    Bytes source;
    BpsApplied result;
  };
  // Each bad patch breaks one rule and keeps the others where it can. The read past the source's
  // end, for one, has a nine-byte target, so that only the eight-byte source is too short. The
  // copy from 5 would need bytes 5 to 8, and the last is 7. The final case gives ABCX, of the
  // right size, which only the target's checksum can tell from ABCD.
  const std::vector<Case> cases = {
      {"a good patch", good, source, BpsApplied::kApplied},
      {"too short", Of("BPS1"), source, BpsApplied::kNotBps},
      {"no BPS1", notBps, source, BpsApplied::kNotBps},
      {"its own checksum wrong", HandMade(source, target, 4, Action(kSourceRead, 4), true), source,
       BpsApplied::kDamaged},
      {"another source", good, Of("ABCDEFGX"), BpsApplied::kWrongSource},
      {"a source of another size", good, Of("ABCDEFG"), BpsApplied::kWrongSource},
      {"a target too large", HandMade(source, target, 2u << 20, Action(kSourceRead, 4)), source,
       BpsApplied::kTargetTooLarge},
      {"a source read past the source's end", HandMade(source, Of("ABCDEFGHI"), 9, Action(kSourceRead, 9)), source,
       BpsApplied::kBadAction},
      {"more output than the target's size", HandMade(source, target, 4, Action(kSourceRead, 5)), source,
       BpsApplied::kBadAction},
      {"actions that end short", HandMade(source, target, 4, Action(kSourceRead, 3)), source, BpsApplied::kBadAction},
      {"a target read past the actions", HandMade(source, target, 4, Action(kTargetRead, 4, 0, "AB")), source,
       BpsApplied::kBadAction},
      {"a source copy before the source", HandMade(source, target, 4, Action(kSourceCopy, 4, -1)), source,
       BpsApplied::kBadAction},
      {"a source copy past its end", HandMade(source, target, 4, Action(kSourceCopy, 4, 5)), source,
       BpsApplied::kBadAction},
      {"a target copy of nothing written yet",
       HandMade(source, target, 4, Join({Action(kSourceRead, 1), Action(kTargetCopy, 3, 1)})), source,
       BpsApplied::kBadAction},
      {"a target copy before the target", HandMade(source, target, 4, Action(kTargetCopy, 4, -1)), source,
       BpsApplied::kBadAction},
      {"bytes that are not the target",
       HandMade(source, target, 4, Join({Action(kSourceRead, 3), Action(kTargetRead, 1, 0, "X")})), source,
       BpsApplied::kWrongTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes result = {0xEE};
    EXPECT_EQ(ApplyBpsPatch(c.patch, c.source, result, 1 << 20), c.result);
    if (c.result != BpsApplied::kApplied) {
      // A refused patch leaves the caller's result untouched, even with kWrongTarget, which is
      // known only once the whole output has been built.
      EXPECT_EQ(result, Bytes{0xEE});
    }
  }
}

// Bytes that do not repeat, the same for the same seed.
Bytes Noise(std::size_t size, std::uint64_t seed) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top byte is taken because the low bits of such a generator repeat after very few steps.
    b = static_cast<std::uint8_t>(seed >> 56);
  }
  return bytes;
}

TEST(BpsMake, PatchesGiveTheTargetAndStaySmallWhereTheTargetRepeats) {
  const Bytes noise = Noise(200000, 1);
  Bytes script;
  const std::vector<std::string> words = {"the king ", "must find ", "the crystal ", "before night! "};
  // The index runs through 0, 3, 2, 6, 1, 10, 7, 8, 4, 9 and back to 0, so the text repeats every
  // ten words, or 111 bytes. It ends at most 13 bytes past 150000, which still fits in the noise
  // from offset 20000 on.
  for (std::size_t i = 0; script.size() < 150000; i = (i * 7 + 3) % 11) {
    const std::string& word = words[i % words.size()];
    script.insert(script.end(), word.begin(), word.end());
  }
  Bytes changed = noise;
  changed[0] ^= 1;
  changed.back() ^= 1;
  Bytes filled = noise;
  std::fill(filled.begin() + 1000, filled.begin() + 150000, std::uint8_t{0xFF});
  Bytes grown = noise;
  grown.resize(300000, 0);
  // Every byte now lies 100000 away from its place in the source, so reads at the output's own
  // offset find nothing and the encoder has to use source copies.
  Bytes moved(noise.begin() + 100000, noise.end());
  moved.insert(moved.end(), noise.begin(), noise.begin() + 100000);
  Bytes texted = noise;
  std::copy(script.begin(), script.end(), texted.begin() + 20000);
  struct Case {
    const char* what;
    Bytes source;
    Bytes target;
    std::size_t largest;  // the most bytes the patch may take
  };
  // The limits leave little to spare. An empty patch takes 19 bytes: 4 for the mark, 1 for each of
  // the two sizes and the metadata length, and 12 for the checksums. A source of 200000 bytes
  // needs 3 bytes for its size, which makes 21 of the 22 allowed.
  const std::vector<Case> cases = {
      {"nothing from nothing", {}, {}, 19},
      {"the whole target from no source", {}, noise, 200100},
      {"an empty target", noise, {}, 22},
      {"the same bytes", noise, noise, 30},
      {"the first and the last byte changed", noise, changed, 40},
      {"filler over most of it", noise, filled, 60},
      {"grown with zeros", noise, grown, 60},
      {"halves swapped", noise, moved, 60},
      {"a repeating script written in", noise, texted, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes patch = MakeBpsPatch(c.source, c.target);
    EXPECT_LE(patch.size(), c.largest);
    Bytes result;
    ASSERT_EQ(ApplyBpsPatch(patch, c.source, result, 1 << 20), BpsApplied::kApplied);
    EXPECT_TRUE(result == c.target);
  }
}

}  // namespace
