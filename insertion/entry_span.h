#pragma once
// What a check's script pass records of each entry it writes: where its text went, and enough
// of its bytes to know them again in an image.

#include <cstdint>
#include <span>

// One entry of the script as the script pass wrote it.
struct EntrySpan {
  std::uint64_t index = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;      // 0: an empty entry, which writes nothing
  std::uint64_t line = 0;        // its marker line, and the column of the line's first byte read
  std::uint64_t textColumn = 1;
  std::uint64_t hash = 0;        // of the bytes written (SpanHash)
  std::uint64_t head = 0;        // their first 8 bytes (SpanHead)
};

// A hash of bytes, to compare an entry's new text with bytes in an image.
std::uint64_t SpanHash(std::span<const std::uint8_t> bytes);
// The first (up to) 8 bytes, lowest first, zero-padded.
std::uint64_t SpanHead(std::span<const std::uint8_t> bytes);
