#include "insertion/entry_span.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

std::uint64_t SpanHash(std::span<const std::uint8_t> bytes) {
  // Eight bytes at a time: a long script hashes every text it writes.
  std::uint64_t hash = 0xCBF29CE484222325u ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
  return hash;
}

std::uint64_t SpanHead(std::span<const std::uint8_t> bytes) {
  std::uint64_t head = 0;
  std::memcpy(&head, bytes.data(), std::min<std::size_t>(bytes.size(), 8));
  return head;
}
