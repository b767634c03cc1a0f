#pragma once
// The log of pointer patching: one line per written script entry, "\nline %03X:" with the entry
// index, then "loc:%08X    %08X" with the address and the slot for every slot, written out in
// one piece. A long script logs a header per entry and an item per slot, so the items are
// formatted here by hand, exactly as those printf formats would print them. A check prints none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "diagnostics/reporter.h"
#include "encoding/hex_numeral.h"

// The two upper-case hex digits of every byte value.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t b = 0; b < 256; ++b) pairs[b] = {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF]};
  return pairs;
}();

// The eight upper-case hex digits of a 32-bit value ("%08X") at out.
inline void FormatHex8(std::uint32_t value, char* out) {
  for (std::size_t i = 0; i < 4; ++i) std::memcpy(out + 2 * i, kHexPairs[(value >> (24 - 8 * i)) & 0xFF].data(), 2);
}

struct EntryLog {
  char text[4096];
  std::size_t length = 0;
  // "loc:%08X    " of the address that the slots are being set to, formatted once.
  char item[16];
  std::uint32_t itemAddress = 0;
  bool itemReady = false;

  // Upper-case hex digits of value, at least minDigits of them.
  void PutHex(std::uint64_t value, std::size_t minDigits) { length += FormatHex(value, minDigits, text + length); }
  void Put(const char* bytes, std::size_t count) {
    std::memcpy(text + length, bytes, count);
    length += count;
  }
};

inline void EntryLogFlush(EntryLog& log, const Reporter& report) {
  if (log.length > 0) PrintLogText(report, std::string_view(log.text, log.length));
  log.length = 0;
}

inline void EntryLogHeader(EntryLog& log, std::uint64_t entryIndex) {
  log.Put("\nline ", 6);
  log.PutHex(entryIndex, 3);
  log.Put(":", 1);
}

inline void EntryLogSlot(EntryLog& log, const Reporter& report, std::uint32_t address, std::uint32_t slot) {
  if (log.length + 32 > sizeof log.text) EntryLogFlush(log, report);
  if (!log.itemReady || log.itemAddress != address) {
    std::memcpy(log.item, "loc:", 4);
    FormatHex8(address, log.item + 4);
    std::memcpy(log.item + 12, "    ", 4);
    log.itemAddress = address;
    log.itemReady = true;
  }
  log.Put(log.item, sizeof log.item);
  FormatHex8(slot, log.text + log.length);
  log.length += 8;
}
