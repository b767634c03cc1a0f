#pragma once
// The character table: which byte the game uses for each character of the translation, and the
// names of further codes that bracket groups can refer to. Loaded once, then only searched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/text_file.h"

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

// Reads "qv_table_eng.txt" from the current folder into table and tableLen.
void LoadTable();

// The same from a file that is already open; the table is emptied first.
void LoadTableFrom(TextFile& file);

// The code byte of one plain character, or 0 (reported) when the table has none for it.
std::uint8_t ConvChar(char c);

// The whole code of the first record whose text is name, or 0 when none matches.
std::int32_t FindCodeByName(std::string_view name);
