#include "encoding/hex_numeral.h"

#include <array>
#include <limits>

#include "encoding/char_class.h"

namespace {

constexpr std::uint8_t kNoDigit = 0xFF;

// Every byte's digit value, kNoDigit for a byte that is no hex digit: the pointer list's numbers
// are read a byte at a time through it.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (unsigned c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                       : kNoDigit;
  }
  return values;
}();

}  // namespace

int CharToHex(unsigned char c) {
  const std::uint8_t digit = kDigitValues[c];
  return digit == kNoDigit ? 0 : digit;
}

std::uint32_t hstrtoi(std::string_view s) {
  std::uint32_t value = 0;
  for (char c : s) value = AppendHexDigit(value, static_cast<unsigned char>(c));
  return value;
}

bool IsHexNumber(std::string_view s) {
  for (const char c : s) {
    if (!IsHexDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool ScanHex(std::string_view text, std::size_t& pos, std::uint32_t& value) {
  std::size_t i = pos;
  while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return false;

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t digits = 0;
  if (i < text.size() && text[i] == '0') {
    // "0x" counts as the numeral 0 even when no hex digit follows; the x is consumed with it.
    ++digits;
    ++i;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) ++i;
  }
  std::uint64_t wide = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const std::uint8_t digit = kDigitValues[static_cast<unsigned char>(text[i])];
    if (digit == kNoDigit) break;
    if (wide > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
    wide = (wide << 4) | digit;
    ++digits;
  }
  if (digits == 0) return false;

  if (overflow) {
    wide = std::numeric_limits<std::uint64_t>::max();
  } else if (negative) {
    wide = 0u - wide;
  }
  value = static_cast<std::uint32_t>(wide);
  pos = i;
  return true;
}
