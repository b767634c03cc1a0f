#include "encoding/table.h"

#include <cstdio>
#include <cstring>

#include "encoding/hex_numeral.h"

std::array<TableEntry, kTableSize> table{};
int tableLen = 0;

namespace {

// The table file starts with three bytes that are never looked at: the UTF-8 byte-order mark
// of a file saved with one.
constexpr int kSkippedBytes = 3;

std::string_view TextOf(const TableEntry& entry) {
  return {entry.text.data(), std::strlen(entry.text.data())};
}

}  // namespace

void LoadTable() {
  TextFile file;
  if (!OpenTextFile(file, kTableFile)) {
    std::printf("Can't open qv_table_eng.txt!\n");
    return;
  }
  LoadTableFrom(file);
}

void LoadTableFrom(TextFile& file) {
  table = {};
  tableLen = 0;
  for (int i = 0; i < kSkippedBytes; ++i) GetByte(file);

  // Pairs of words: a code word, then a text word. A pair counts only when its text word is
  // followed by at least one more byte; the record of a pair that ends the file is not counted.
  std::size_t k = 0;
  bool codeRead = false;
  for (;;) {
    std::uint32_t code = 0;
    codeRead = ReadWord(file, [&](char c) { code = AppendHexDigit(code, static_cast<unsigned char>(c)); });
    if (codeRead && k == kTableSize) {
      std::printf("Too many entries in qv_table_eng.txt!\n");
      break;
    }
    if (k == kTableSize) break;
    TableEntry& entry = table[k];
    if (codeRead) entry.code = static_cast<std::int32_t>(code);

    std::size_t kept = 0;
    bool cut = false;
    ReadWord(file, [&](char c) {
      if (kept < kTableTextSize - 1) {
        entry.text[kept++] = c;
      } else {
        cut = true;
      }
    });
    if (cut) std::printf("Table text too long, cut to 499 bytes!\n");
    if (file.eof) break;
    ++k;
  }
  tableLen = static_cast<int>(k);

  table[kSpaceRecord].text = {};
  table[kSpaceRecord].text[0] = ' ';
}

std::uint8_t ConvChar(char c) {
  const char text[2] = {c, '\0'};
  std::uint8_t result = 0;
  for (int i = 0; i < tableLen; ++i) {
    if (std::strcmp(table[static_cast<std::size_t>(i)].text.data(), text) == 0) {
      result = static_cast<std::uint8_t>(table[static_cast<std::size_t>(i)].code & 0xFF);
      break;
    }
  }
  if (result == 0) {
    std::printf("UNABLE TO CONVERT CHARACTER: %c %02X\n", c,
                static_cast<unsigned>(static_cast<unsigned char>(c)));
  }
  return result;
}

std::int32_t FindCodeByName(std::string_view name) {
  for (int i = 0; i < tableLen; ++i) {
    if (TextOf(table[static_cast<std::size_t>(i)]) == name) return table[static_cast<std::size_t>(i)].code;
  }
  return 0;
}
