#include "encoding/hex_numeral.h"

#include <limits>

#include "encoding/char_class.h"

int CharToHex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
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
  while (i < text.size() && IsHexDigit(static_cast<unsigned char>(text[i]))) {
    if (wide > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
    wide = (wide << 4) | static_cast<std::uint64_t>(CharToHex(static_cast<unsigned char>(text[i])));
    ++digits;
    ++i;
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
