#include "encoding/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text as an editor saves it in each encoding: ASCII characters, one, two or four bytes each.
std::string Wide(const std::string& text, std::size_t width, bool bigEndian) {
  std::string bytes;
  for (char c : text) {
    std::string unit(width, '\0');
    unit[bigEndian ? width - 1 : 0] = c;
    bytes += unit;
  }
  return bytes;
}

TEST(DetectWideEncoding, ByMarkOrByItsZeros) {
  const std::string text = "000-E:Hello[END]\n001-E:Bye[END]\n";
  struct Case {
    std::string head;
    WideEncoding want;
  };
  const Case cases[] = {
      {text, WideEncoding::kNone},
      {"\xEF\xBB\xBF" + text, WideEncoding::kNone},  // UTF-8's mark: read as three bytes
      {Wide(text, 2, false), WideEncoding::kUtf16LittleEndian},
      {Wide(text, 2, true), WideEncoding::kUtf16BigEndian},
      {Wide(text, 4, false), WideEncoding::kUtf32LittleEndian},
      {Wide(text, 4, true), WideEncoding::kUtf32BigEndian},
      {"\xFF\xFE" "A", WideEncoding::kUtf16LittleEndian},  // a mark is enough, however short
      {"\xFE\xFF", WideEncoding::kUtf16BigEndian},
      {std::string("\xFF\xFE\0\0", 4), WideEncoding::kUtf32LittleEndian},
      {std::string("\0\0\xFE\xFF", 4), WideEncoding::kUtf32BigEndian},
      // Too short to tell without a mark.
      {Wide("Hi\n", 2, false), WideEncoding::kNone},
      // A single-byte file with a few NUL bytes stays what it is.
      {std::string("000-E:Hi\0there[END]\n001-E:\0\0x[END]\n", 36), WideEncoding::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectWideEncoding(c.head), c.want) << testing::PrintToString(c.head);
}

TEST(DetectWideEncoding, LooksAtTheFirst256BytesOnly) {
  // Wide text after 256 single-byte bytes is not looked at.
  EXPECT_EQ(DetectWideEncoding(std::string(256, 'x') + Wide("000-E:Hello[END]\n", 2, false)), WideEncoding::kNone);
  // One character in ten that is not wide still leaves 90 % of the odd bytes zero.
  std::string mostly = Wide("abcdefghi", 2, false) + "jj";
  for (int i = 0; i < 4; ++i) mostly += mostly;
  EXPECT_EQ(DetectWideEncoding(mostly), WideEncoding::kUtf16LittleEndian);
}

}  // namespace
