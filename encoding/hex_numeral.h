#pragma once
// Hex numerals: the table's codes and the raw bytes of bracket groups (hstrtoi), and the
// numbers of the pointer list and of menu headers, which follow the C library's "%X" rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The digit value of one character: 0-9, A-F and a-f; every other character counts as 0.
int CharToHex(unsigned char c);

// One more digit on the right of a numeral; the value wraps at 32 bits.
inline std::uint32_t AppendHexDigit(std::uint32_t value, unsigned char c) {
  return value * 16u + static_cast<std::uint32_t>(CharToHex(c));
}

// Every character of s read as one hex digit, most significant first, with no prefix, sign or
// overflow check ("1G" is 0x10, "" is 0).
std::uint32_t hstrtoi(std::string_view s);

// Writes value as upper-case hex digits, at least minDigits of them (padded with 0), at out, which
// must hold 16 of them or minDigits; returns how many were written.
inline std::size_t FormatHex(std::uint64_t value, std::size_t minDigits, char* out) {
  char digits[16];
  std::size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::size_t length = 0;
  for (std::size_t pad = n; pad < minDigits; ++pad) out[length++] = '0';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

// Whether every character of s is a hex digit, so that hstrtoi reads it as written.
bool IsHexNumber(std::string_view s);

// Reads one number at text[pos] the way "%X" does: leading whitespace, an optional sign, an
// optional 0x or 0X, then hex digits. A value too large for 64 bits becomes all ones, a negative
// one is negated in 64 bits, and the result keeps the low 32 bits. On success, pos is left on the
// first character after the number; false means no number stands there.
bool ScanHex(std::string_view text, std::size_t& pos, std::uint32_t& value);
