#include "encoding/table.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "encoding/hex_numeral.h"

std::array<TableEntry, kTableSize> table{};
int tableLen = 0;
std::array<std::uint8_t, 256> charCodes{};

namespace {

// The whole code of the first record with each text.
std::unordered_map<std::string_view, std::int32_t> nameCodes;

// The table file starts with three bytes that are never looked at: the UTF-8 byte-order mark
// of a file saved with one.
constexpr int kSkippedBytes = 3;

// The table as at program start: no records, nothing to find.
void ClearTable() {
  table = {};
  tableLen = 0;
  IndexTable();
}

std::string_view TextOf(const TableEntry& entry) {
  return {entry.text.data(), std::strlen(entry.text.data())};
}

}  // namespace

void LoadTable() {
  TextFile file;
  if (!OpenTextFile(file, kTableFile)) {
    std::printf("Can't open qv_table_eng.txt!\n");
    ClearTable();
    return;
  }
  LoadTableFrom(file);
}

void LoadTableFrom(TextFile& file) {
  ClearTable();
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
  IndexTable();
}

void IndexTable() {
  charCodes = {};
  nameCodes.clear();
  std::array<bool, 256> seen{};
  for (int i = 0; i < tableLen; ++i) {
    const TableEntry& entry = table[static_cast<std::size_t>(i)];
    const std::string_view text = TextOf(entry);
    if (text.size() == 1) {
      const auto c = static_cast<unsigned char>(text[0]);
      if (!seen[c]) charCodes[c] = static_cast<std::uint8_t>(entry.code & 0xFF);
      seen[c] = true;
    }
    nameCodes.emplace(text, entry.code);  // keeps the first record with a text
  }
}

void ReportUnconvertible(char c) {
  std::printf("UNABLE TO CONVERT CHARACTER: %c %02X\n", c, static_cast<unsigned>(static_cast<unsigned char>(c)));
}

std::int32_t FindCodeByName(std::string_view name) {
  const auto found = nameCodes.find(name);
  return found == nameCodes.end() ? 0 : found->second;
}
