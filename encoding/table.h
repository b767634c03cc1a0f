#pragma once
// The character table: which byte the game uses for each character of the translation, and the
// names of further codes that bracket groups can refer to. Loaded once, then only searched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/messages.h"
#include "encoding/reporter.h"

constexpr const char* kTableFile = "qv_table_eng.txt";
constexpr std::size_t kTableSize = 500;
constexpr std::size_t kTableTextSize = 500;  // a text of up to 499 bytes and its terminator
// The space's record: its text is a single space whatever the file gives there.
constexpr std::size_t kSpaceRecord = 239;

struct TableEntry {
  std::int32_t code;
  std::array<char, kTableTextSize> text;  // zero-terminated, compared byte by byte
};

extern std::array<TableEntry, kTableSize> table;
extern int tableLen;  // records 0 to tableLen - 1 are the ones searched

// Searching the records one by one for every character of a long script is the run's largest
// cost, so loading also builds two indexes that give the same answers as that search: the first
// matching record's code for every one-byte text, and for every longer text. They are rebuilt
// by every load; nothing else changes the table.

// Reads "qv_table_eng.txt" from the current folder into table and tableLen.
void LoadTable(Reporter& report);

// The same from the file's text; the table is emptied first.
void LoadTableFrom(std::string_view text, Reporter& report);

// Rebuilds the indexes from records 0 to tableLen - 1 (LoadTableFrom does this itself).
void IndexTable();

// For every byte c, the low byte of the code of the first record whose text is the single byte
// c; 0 when there is none, which is reported just like a low byte of 0.
extern std::array<std::uint8_t, 256> charCodes;

// The code byte of one plain character, or 0 (reported, as the work buffer's byte at) when the
// table has none for it.
inline std::uint8_t ConvChar(char c, Reporter& report, std::size_t at) {
  const std::uint8_t code = charCodes[static_cast<unsigned char>(c)];
  if (code == 0) UnconvertibleCharacter(report, at, c);
  return code;
}

// The whole code of the first record whose text is name, or 0 when none matches.
std::int32_t FindCodeByName(std::string_view name);
