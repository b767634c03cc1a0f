#pragma once
// The log of pointer patching: one line per written script entry, "\nline %03X:" with the entry
// index, then "loc:%08X    %08X" with the address and the slot for every slot, written out in
// one piece. A long script logs a header per entry and an item per slot, so the items are
// formatted here by hand, exactly as those printf formats would print them. A check prints none.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "diagnostics/reporter.h"
#include "encoding/hex_numeral.h"

struct EntryLog {
  char text[4096];
  std::size_t length = 0;

  // Upper-case hex digits of value, at least minDigits of them.
  void PutHex(std::uint64_t value, std::size_t minDigits) { length += FormatHex(value, minDigits, text + length); }
  // The eight upper-case hex digits of a 32-bit value ("%08X"), written straight into place.
  void PutHex8(std::uint32_t value) {
    for (std::size_t i = 8; i-- > 0; value >>= 4) text[length + i] = "0123456789ABCDEF"[value & 0xF];
    length += 8;
  }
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
  log.Put("loc:", 4);
  log.PutHex8(address);
  log.Put("    ", 4);
  log.PutHex8(slot);
}
