#include "encoding/table.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"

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

void LoadTable(Reporter& report) {
  std::vector<char> text;
  if (!ReadWholeFile(kTableFile, text)) {
    CantOpenTable(report);
    ClearTable();
    return;
  }
  LoadTableFrom(std::string_view(text.data(), text.size()), report);
}

namespace {

// A check's look at the loaded table, for mistakes that load without a word: a missing
// byte-order mark, pairs shifted by a code without its text, a table too short for the space,
// names that no bracket group can reach. wordAt holds where each record's text word starts.
void CheckTable(std::string_view text, const std::vector<std::uint64_t>& wordAt, Reporter& report) {
  const auto place = [&](std::uint64_t offset) { return PlaceInText(SourceFile::kTable, text, offset); };
  const std::string_view skipped = text.substr(0, kSkippedBytes);
  if (skipped != "\xEF\xBB\xBF") TableWithoutByteOrderMark(report, place(0), skipped);
  if (tableLen < static_cast<int>(kSpaceRecord) + 1) TableWithoutSpace(report, static_cast<std::uint64_t>(tableLen));
  if (report.brokenTable != SIZE_MAX) return;
  for (int k = 0; k < tableLen; ++k) {
    const auto record = static_cast<std::size_t>(k);
    if (record == kSpaceRecord) continue;
    const std::string_view name = TextOf(table[record]);
    bool lower = false;
    for (char c : name) lower = lower || (c >= 'a' && c <= 'z');
    if (name.size() == 2 || (name.size() > 2 && !IsLetter(static_cast<unsigned char>(name[0])))) {
      TableTextUnreachable(report, text, wordAt[record], name);
    } else if (name.size() > 2 && IsLetter(static_cast<unsigned char>(name[0])) && lower) {
      TableNameNeverMatches(report, text, wordAt[record], name);
    }
  }
}

}  // namespace

void LoadTableFrom(std::string_view text, Reporter& report) {
  ClearTable();
  TextFile file;
  OpenTextMemory(file, text);
  for (int i = 0; i < kSkippedBytes; ++i) GetByte(file);
  const bool checking = report.Checking();
  std::vector<std::uint64_t> wordAt;
  const auto place = [&](std::uint64_t offset) { return PlaceInText(SourceFile::kTable, text, offset); };

  // Pairs of words: a code word, then a text word. A pair counts only when its text word is
  // followed by at least one more byte; the record of a pair that ends the file is not counted.
  std::size_t k = 0;
  bool codeRead = false;
  for (;;) {
    std::uint32_t code = 0;
    std::uint64_t codeAt = UINT64_MAX;
    codeRead = ReadWord(file, [&](char c) {
      if (codeAt == UINT64_MAX) codeAt = TextFilePosition(file) - 1;
      code = AppendHexDigit(code, static_cast<unsigned char>(c));
    });
    const std::uint64_t codeEnd = TextFilePosition(file);
    if (codeRead && k == kTableSize) {
      TooManyTableEntries(report, checking ? place(codeAt) : Place{});
      break;
    }
    if (k == kTableSize) break;
    TableEntry& entry = table[k];
    if (codeRead) entry.code = static_cast<std::int32_t>(code);

    std::size_t kept = 0;
    bool cut = false;
    std::uint64_t textAt = UINT64_MAX;
    const bool textRead = ReadWord(file, [&](char c) {
      if (textAt == UINT64_MAX) textAt = TextFilePosition(file) - 1;
      if (kept < kTableTextSize - 1) {
        entry.text[kept++] = c;
      } else {
        cut = true;
      }
    });
    if (cut) TableTextTooLong(report, checking ? place(textAt) : Place{});
    if (checking && codeRead && textRead) {
      wordAt.push_back(textAt);
      if (text.substr(codeEnd, textAt - codeEnd).find('\n') != std::string_view::npos) {
        TablePairsShifted(report, place(textAt), text.substr(codeAt, codeEnd - codeAt),
                          text.substr(textAt, TextFilePosition(file) - textAt));
      }
    }
    if (file.eof) {
      if (checking && textRead) {
        TableLastPairLost(report, place(textAt), text.substr(textAt, TextFilePosition(file) - textAt));
      }
      break;
    }
    ++k;
  }
  tableLen = static_cast<int>(k);

  table[kSpaceRecord].text = {};
  table[kSpaceRecord].text[0] = ' ';
  IndexTable();
  if (checking) CheckTable(text, wordAt, report);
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

std::int32_t FindCodeByName(std::string_view name) {
  const auto found = nameCodes.find(name);
  return found == nameCodes.end() ? 0 : found->second;
}
