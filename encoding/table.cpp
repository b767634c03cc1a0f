#include "encoding/table.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"

namespace {

// The table file starts with three bytes that are never looked at: the UTF-8 byte-order mark
// of a file saved with one.
constexpr int kSkippedBytes = 3;

// An empty table: no records, nothing to find.
void ClearTable(Table& table) {
  table.entries = {};
  table.tableLen = 0;
  IndexTable(table);
}

std::string_view TextOf(const TableEntry& entry) { return {entry.text.data(), std::strlen(entry.text.data())}; }

}  // namespace

SpacePairText LoadTable(Table& table, Reporter& report, const FileCalls& files) {
  std::vector<char> text;
  if (!ReadWholeFile(FileName(SourceFile::kTable), text, files)) {
    CantOpenTable(report);
    ClearTable(table);
    return {};
  }
  CheckTextEncoding(SourceFile::kTable, std::string_view(text.data(), text.size()), report);
  return LoadTableFrom(table, std::string_view(text.data(), text.size()), report);
}

namespace {

// What the three bytes skipped at the table's start are: spare (the byte-order mark, or bytes
// that no pair needs), a part of a pair that they cut, or a whole pair, "1 A", which is lost.
enum class TableStart : std::uint8_t { kSpare, kCutPair, kWholePair };

// The skipped bytes need no pair when they end a word of their own (or the line) and the rest of
// the first line reads as a whole pair or as nothing: "xxx" on a line of its own, "   41 A". They
// are a pair when they hold a one-digit code and a one-byte text: a comment such as "# x" is none.
TableStart StartOf(std::string_view text) {
  if (text.substr(0, kSkippedBytes) == "\xEF\xBB\xBF") return TableStart::kSpare;
  if (text.size() <= static_cast<std::size_t>(kSkippedBytes)) return TableStart::kCutPair;
  const auto space = [&](std::size_t at) { return IsSpace(static_cast<unsigned char>(text[at])); };
  if (!space(kSkippedBytes - 1) && !space(kSkippedBytes)) return TableStart::kCutPair;
  if (IsHexDigit(static_cast<unsigned char>(text[0])) && space(1) && !space(2)) return TableStart::kWholePair;
  const std::size_t lineEnd = std::min(text.find('\n', kSkippedBytes), text.size());
  std::size_t words = 0;
  for (std::size_t i = kSkippedBytes; i < lineEnd; ++i) {
    if (!space(i) && (i == kSkippedBytes || space(i - 1))) ++words;
  }
  return words == 0 || words == 2 ? TableStart::kSpare : TableStart::kCutPair;
}

// A code word that is no hex number: record's, at [at, end) of the file.
struct CodeWord {
  std::size_t record;
  std::uint64_t at, end;
};

// Reports the records' code words that are no hex numbers, which read other than written. A
// "0x" before hex digits reads as written (its x counts as 0).
void CheckCodeWords(const Table& table, std::string_view text, const std::vector<std::uint64_t>& wordAt,
                    const std::vector<bool>& inShift, const std::vector<CodeWord>& codeWords, Reporter& report) {
  for (const CodeWord& word : codeWords) {
    if (word.record >= static_cast<std::size_t>(table.tableLen) || inShift[word.record]) continue;
    const std::string_view code = text.substr(word.at, word.end - word.at);
    if (code.size() > 2 && code[0] == '0' && (code[1] == 'x' || code[1] == 'X') && IsHexNumber(code.substr(2))) {
      continue;
    }
    const TableEntry& entry = table.entries[word.record];
    const std::string_view own = TextOf(entry);
    // Another pair written as the same byte: the game cannot tell the two apart.
    std::size_t other = SIZE_MAX;
    for (std::size_t k = 0; k < static_cast<std::size_t>(table.tableLen) && other == SIZE_MAX; ++k) {
      const TableEntry& candidate = table.entries[k];
      if (k != word.record && (candidate.code & 0xFF) == (entry.code & 0xFF) && (entry.code & 0xFF) != 0 &&
          TextOf(candidate) != own) {
        other = k;
      }
    }
    const std::uint64_t otherLine = other == SIZE_MAX ? 0 : PlaceInText(SourceFile::kTable, text, wordAt[other]).line;
    TableCodeNotHex(report, PlaceInText(SourceFile::kTable, text, word.at), code,
                    static_cast<std::uint32_t>(entry.code), own,
                    other == SIZE_MAX ? std::string_view() : TextOf(table.entries[other]), otherLine);
  }
}

// Whether a text is a placeholder for a pair that no group reaches, such as "(space)": several
// bytes that are no one character and start with no letter.
bool Placeholder(std::string_view name) {
  return name.size() > 2 && !IsLetter(static_cast<unsigned char>(name[0])) && Utf8Length(name, 0) != name.size();
}

// Whether a text names the space: its letters and digits, in either case, spell "space", "spc"
// or "blank", or "sp" with other characters around ("SPACE", "(space)", "<SP>"; a bare "SP" is
// more likely a game's stat), or it is the sign for a space, U+2423.
bool NamesTheSpace(std::string_view name) {
  if (name == "\u2423") return true;
  std::string letters;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (IsLetter(u) || (u >= '0' && u <= '9')) letters += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
  }
  return letters == "space" || letters == "spc" || letters == "blank" || (letters == "sp" && name.size() > 2);
}

// Whether the codes of records [first, last] rise one by one, but for record `skipped`.
bool CodesRiseByOne(const Table& table, std::size_t first, std::size_t last, std::size_t skipped) {
  bool hasPrevious = false;
  std::int64_t previous = 0;
  for (std::size_t k = first; k <= last; ++k) {
    if (k == skipped) continue;
    const std::int64_t code = table.entries[k].code;
    if (hasPrevious && code != previous + 1) return false;
    hasPrevious = true;
    previous = code;
  }
  return true;
}

// The space's pair is the 240th, whatever its text. A pair added before it moves another pair
// there: that pair's text is then never read, and the pair meant for the space stands later.
// The table shows it when the 240th pair's text is not the space's while a pair a few places
// after it has the space's text; or when the codes around the 240th rise one by one but for one
// name before it, where a pair was added among characters, with a character now 240th.
struct MovedSpace {
  std::size_t record = SIZE_MAX;   // the pair meant for the space, or SIZE_MAX
  std::size_t added = SIZE_MAX;    // SpaceEvidence::kCodeOrder: the pair that breaks the codes' order
  SpaceEvidence evidence = SpaceEvidence::kPlaceholder;
};

MovedSpace FindMovedSpace(const Table& table, const std::vector<bool>& inShift, std::string_view spaceWord) {
  MovedSpace moved;
  const auto tableLen = static_cast<std::size_t>(table.tableLen);
  if (spaceWord.empty() || Placeholder(spaceWord) || NamesTheSpace(spaceWord)) return moved;  // the space's own
  constexpr std::size_t kMovedAtMost = 16;
  for (std::size_t k = kSpaceRecord + 1; k < std::min(tableLen, kSpaceRecord + 1 + kMovedAtMost); ++k) {
    const std::string_view name = TextOf(table.entries[k]);
    if (inShift[k]) continue;
    if (Placeholder(name) || NamesTheSpace(name)) {
      moved.record = k;
      moved.evidence = Placeholder(name) ? SpaceEvidence::kPlaceholder : SpaceEvidence::kSpaceName;
      return moved;
    }
  }
  constexpr std::size_t kAround = 8;
  const bool oneCharacter = spaceWord.size() == 1 || Utf8Length(spaceWord, 0) == spaceWord.size();
  if (tableLen <= kSpaceRecord + kAround || !oneCharacter) return moved;
  for (std::size_t k = kSpaceRecord - kAround; k <= kSpaceRecord + kAround; ++k) {
    if (inShift[k]) return moved;
  }
  // Codes that rise one by one throughout show no added pair.
  if (CodesRiseByOne(table, kSpaceRecord - kAround, kSpaceRecord + kAround, SIZE_MAX)) return moved;
  for (std::size_t added = kSpaceRecord - kAround; added <= kSpaceRecord; ++added) {
    const std::string_view name = TextOf(table.entries[added]);
    if (name.size() < 3 || !IsLetter(static_cast<unsigned char>(name[0]))) continue;
    if (CodesRiseByOne(table, kSpaceRecord - kAround, kSpaceRecord + kAround, added)) {
      moved.record = kSpaceRecord + 1;
      moved.added = added;
      moved.evidence = SpaceEvidence::kCodeOrder;
      return moved;
    }
  }
  return moved;
}

// A one-letter text given twice while the letter's other case has no pair: a slip of the shift
// key, "1F E" among the small letters where "1F e" was meant. The pair told is the one that stands
// among letters of the other case (the later one when both or neither do); a table of one case
// only, or a letter given twice whose other case has a code, is let be.
void CheckLetterGivenTwice(const Table& table, std::string_view text, const std::vector<std::uint64_t>& wordAt,
                           const std::vector<bool>& inShift, Reporter& report) {
  const std::size_t tableLen = std::min(static_cast<std::size_t>(table.tableLen), wordAt.size());
  const auto letterOf = [&](std::size_t k) -> int {
    if (k >= tableLen || k == kSpaceRecord || inShift[k]) return 0;
    const std::string_view name = TextOf(table.entries[k]);
    const int c = name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : 0;
  };
  const auto otherCase = [](int c) { return c >= 'a' ? c - 'a' + 'A' : c - 'A' + 'a'; };
  std::array<bool, 256> given{};
  for (std::size_t k = 0; k < tableLen; ++k) given[static_cast<std::size_t>(letterOf(k))] = true;
  // How many of a pair's two neighbours are letters of the case other than its own.
  const auto amongOtherCase = [&](std::size_t k) {
    const bool small = letterOf(k) >= 'a';
    int count = 0;
    for (const std::size_t n : {k - 1, k + 1}) {
      const int c = letterOf(n);  // k - 1 of the first pair wraps past the table: none
      if (c != 0 && (c >= 'a') != small) ++count;
    }
    return count;
  };
  std::array<std::size_t, 256> first;
  first.fill(SIZE_MAX);
  std::array<bool, 256> told{};
  for (std::size_t k = 0; k < tableLen; ++k) {
    const int c = letterOf(k);
    const auto index = static_cast<std::size_t>(c);
    if (c == 0 || given[static_cast<std::size_t>(otherCase(c))] || told[index]) continue;
    if (first[index] == SIZE_MAX) {
      first[index] = k;
      continue;
    }
    const std::size_t slip = amongOtherCase(first[index]) > amongOtherCase(k) ? first[index] : k;
    if (amongOtherCase(slip) == 0) continue;
    told[index] = true;
    const std::size_t kept = slip == k ? first[index] : k;
    TableLetterGivenTwice(report, PlaceInText(SourceFile::kTable, text, wordAt[slip]), static_cast<char>(c),
                          static_cast<char>(otherCase(c)), PlaceInText(SourceFile::kTable, text, wordAt[kept]).line,
                          kept < slip);
  }
}

// The place of the pair whose text word starts at offset, at its line's first word (its code),
// where a finding about the whole pair is told.
Place PairLinePlace(std::string_view text, std::uint64_t offset) {
  Place place = PlaceInText(SourceFile::kTable, text, offset);
  const std::size_t first = place.text.find_first_not_of(" \t");
  place.column = place.textColumn + (first == std::string_view::npos ? 0 : first);
  return place;
}

// A code given to two neighbouring one-character texts, where the codes around them rise one by
// one but skip the code next to it, which no pair has: "2E t", "2E u", "30 v" where "2F u" was
// meant. The pair told is the one out of step; two spellings of one glyph, or a gap in the codes,
// are let be.
void CheckCodeGivenTwice(const Table& table, std::string_view text, const std::vector<std::uint64_t>& wordAt,
                         const std::vector<bool>& inShift, Reporter& report) {
  const std::size_t tableLen = std::min(static_cast<std::size_t>(table.tableLen), wordAt.size());
  constexpr std::int64_t kNone = INT64_MIN;
  const auto codeOf = [&](std::size_t k) -> std::int64_t {
    if (k >= tableLen || k == kSpaceRecord || inShift[k]) return kNone;
    return TextOf(table.entries[k]).size() == 1 ? table.entries[k].code : kNone;
  };
  std::unordered_set<std::int64_t> codes;
  for (std::size_t k = 0; k < tableLen; ++k) codes.insert(table.entries[k].code);
  for (std::size_t k = 1; k + 1 < tableLen; ++k) {
    const std::int64_t code = codeOf(k);
    if (code == kNone) continue;
    // The pair out of step is next to its twin, and the codes on its far side go on from the
    // missing one.
    std::size_t twin = SIZE_MAX;
    std::int64_t missing = 0;
    if (k >= 2 && codeOf(k - 1) == code && codeOf(k - 2) == code - 1 && codeOf(k + 1) == code + 2) {
      twin = k - 1;
      missing = code + 1;
    } else if (k + 2 < tableLen && codeOf(k + 1) == code && codeOf(k + 2) == code + 1 && codeOf(k - 1) == code - 2) {
      twin = k + 1;
      missing = code - 1;
    }
    if (twin == SIZE_MAX || codes.count(missing) != 0 || TextOf(table.entries[k]) == TextOf(table.entries[twin])) {
      continue;
    }
    TableCodeGivenTwice(report, PairLinePlace(text, wordAt[k]), static_cast<std::uint32_t>(code),
                        TextOf(table.entries[k]), TextOf(table.entries[twin]),
                        PlaceInText(SourceFile::kTable, text, wordAt[twin]).line,
                        static_cast<std::uint32_t>(missing));
  }
}

// A pair the same as the one before it, before the space's pair: a copied line, which moves the
// space's pair (after it, a repeat changes nothing and is let be).
void CheckPairRepeated(const Table& table, std::string_view text, const std::vector<std::uint64_t>& wordAt,
                       const std::vector<bool>& inShift, Reporter& report) {
  const std::size_t last = std::min({static_cast<std::size_t>(table.tableLen), wordAt.size(), kSpaceRecord});
  for (std::size_t k = 1; k < last; ++k) {
    const TableEntry& entry = table.entries[k];
    const TableEntry& before = table.entries[k - 1];
    if (inShift[k] || inShift[k - 1] || entry.code != before.code || TextOf(entry) != TextOf(before)) continue;
    TablePairRepeated(report, PairLinePlace(text, wordAt[k]),
                      PlaceInText(SourceFile::kTable, text, wordAt[k - 1]).line);
  }
}

// A check's look at the loaded table, for mistakes that load without a word: a table too short
// for the space, names that no bracket group can reach, codes that are no hex numbers (the
// missing byte-order mark and the shifted pairs are seen while it loads; start: what the skipped
// bytes were). wordAt holds where each record's text word starts; inShift marks the records read
// one word off, whose texts are none that were written as texts. Returns the space's pair to look
// for after the run.
SpacePairText CheckTable(const Table& table, std::string_view text, const std::vector<std::uint64_t>& wordAt,
                         const std::vector<bool>& inShift, std::string_view spaceWord, TableStart start,
                         const std::vector<CodeWord>& codeWords, Reporter& report) {
  SpacePairText spacePair;
  const int tableLen = table.tableLen;
  const auto place = [&](std::uint64_t offset) { return PlaceInText(SourceFile::kTable, text, offset); };
  if (tableLen < static_cast<int>(kSpaceRecord) + 1) {
    // One pair more would have been the space's: the pair the skipped bytes took.
    TableWithoutSpace(report, static_cast<std::uint64_t>(tableLen),
                      start != TableStart::kSpare && tableLen == static_cast<int>(kSpaceRecord));
  }
  if (report.brokenTable != kLogged) return spacePair;
  const auto reachable = [](std::string_view name) {
    return name.size() == 1 || (name.size() > 2 && IsLetter(static_cast<unsigned char>(name[0])));
  };
  std::size_t movedSpace = SIZE_MAX;
  // (A real run says none of this.)
  if (tableLen > static_cast<int>(kSpaceRecord) && !inShift[kSpaceRecord] && !PrintsLog(report)) {
    const MovedSpace moved = FindMovedSpace(table, inShift, spaceWord);
    movedSpace = moved.record;
    bool supplied = false;
    for (int k = 0; k < tableLen && !supplied; ++k) {
      supplied = k != static_cast<int>(kSpaceRecord) && TextOf(table.entries[static_cast<std::size_t>(k)]) == spaceWord;
    }
    const Place spacePlace = place(wordAt[kSpaceRecord]);
    if (movedSpace != SIZE_MAX) {
      const std::uint64_t addedLine = moved.added != SIZE_MAX ? place(wordAt[moved.added]).line : 0;
      SpacePairMoved(report, spacePlace, spaceWord, place(wordAt[movedSpace]), TextOf(table.entries[movedSpace]),
                     moved.evidence, addedLine);
    } else if (!supplied && reachable(spaceWord)) {
      // Whether the project uses the text is known after the run (SpacePairTextUsed).
      spacePair.word = std::string(spaceWord);
      spacePair.line = std::string(spacePlace.text);
      spacePair.place = spacePlace;
      spacePair.place.text = {};
    }
  }
  // With the first pair lost to the skipped bytes, the file's 240th pair, whose text is the
  // space's placeholder, is read one place earlier: the byte-order mark's warning says so.
  const std::size_t lostSpace = start == TableStart::kWholePair ? kSpaceRecord - 1 : SIZE_MAX;
  for (int k = 0; k < tableLen; ++k) {
    const auto record = static_cast<std::size_t>(k);
    if (record == kSpaceRecord || record == movedSpace || record == lostSpace || inShift[record]) continue;
    const std::string_view name = TextOf(table.entries[record]);
    bool lower = false;
    for (char c : name) lower = lower || (c >= 'a' && c <= 'z');
    if (name.size() == 2 || (name.size() > 2 && !IsLetter(static_cast<unsigned char>(name[0])))) {
      TableTextUnreachable(report, text, wordAt[record], name);
    } else if (name.size() > 2 && IsLetter(static_cast<unsigned char>(name[0])) && lower) {
      TableNameNeverMatches(report, text, wordAt[record], name);
    }
  }
  CheckCodeWords(table, text, wordAt, inShift, codeWords, report);
  if (!PrintsLog(report)) {
    CheckLetterGivenTwice(table, text, wordAt, inShift, report);
    CheckCodeGivenTwice(table, text, wordAt, inShift, report);
    CheckPairRepeated(table, text, wordAt, inShift, report);
  }
  return spacePair;
}

}  // namespace

namespace {

// Where the pair at each place of the table stands, as it is read. The format reads words, not
// lines: a pair may stand on two lines (a code, and its text on the next) and nothing moves. The
// pairs are shifted where a text is a line's first word and the next pair's code follows it on
// that line: from there each line's first word is read as a text, until a code is again a line's
// first word.
struct TableReading {
  std::string_view text;
  Reporter& report;
  bool check;  // a check: every code word is looked at
  TableStart start;
  std::vector<std::uint64_t> wordAt;  // where each record's text word starts
  std::vector<CodeWord> codeWords;    // the code words that are no hex numbers
  std::uint64_t firstCodeAt = UINT64_MAX;
  struct Words {
    std::uint64_t codeAt, codeEnd, textAt, textEnd;
  };
  Words shift{};  // the pair where the shift began
  bool shifted = false;
  bool textStartsLine = false;
  std::uint64_t textEnd = 0;
  std::uint64_t lastTextAt = 0;
  Words last{};
  // The records read one word off, whose texts are no texts the translator wrote.
  std::vector<bool> inShift = std::vector<bool>(kTableSize + 1, false);
};

Place PlaceOf(const TableReading& r, std::uint64_t offset) { return PlaceInText(SourceFile::kTable, r.text, offset); }

bool NewlineIn(const TableReading& r, std::uint64_t from, std::uint64_t to) {
  return from < to && r.text.substr(from, to - from).find('\n') != std::string_view::npos;
}

// A shift that ends before the text at lastAt's line is told.
void EndShift(TableReading& r, std::uint64_t lastAt) {
  if (!r.shifted) return;
  const TableReading::Words& shift = r.shift;
  TablePairsShifted(r.report, PlaceOf(r, shift.codeAt), r.text.substr(shift.codeAt, shift.codeEnd - shift.codeAt),
                    r.text.substr(shift.textAt, shift.textEnd - shift.textAt), PlaceOf(r, lastAt).line,
                    r.start != TableStart::kSpare && shift.codeAt == r.firstCodeAt);
  r.shifted = false;
}

// The code word of record k, read at [codeAt, codeEnd).
void NoteCodeWord(TableReading& r, std::size_t k, std::uint64_t codeAt, std::uint64_t codeEnd) {
  if (r.check) {
    if (r.firstCodeAt == UINT64_MAX) r.firstCodeAt = codeAt;
    if (!IsHexNumber(r.text.substr(codeAt, codeEnd - codeAt))) r.codeWords.push_back({k, codeAt, codeEnd});
  }
  if (k == 0) return;
  if (r.textStartsLine && !NewlineIn(r, r.textEnd, codeAt)) {
    if (!r.shifted) r.shift = r.last;
    r.shifted = true;
    r.inShift[k - 1] = true;
  } else if (NewlineIn(r, r.textEnd, codeAt)) {
    EndShift(r, r.lastTextAt);
  }
}

// A whole pair read: its code at [codeAt, codeEnd), its text from textAt to textEnd.
void NotePair(TableReading& r, std::uint64_t codeAt, std::uint64_t codeEnd, std::uint64_t textAt,
              std::uint64_t textEnd) {
  r.wordAt.push_back(textAt);
  r.textEnd = textEnd;
  r.textStartsLine = NewlineIn(r, codeEnd, textAt);
  r.last = {codeAt, codeEnd, textAt, textEnd};
  r.lastTextAt = textAt;
}

// Reads the text word of entry into it, cut to what a record holds (said so); false when only
// whitespace was left. textAt: where it starts.
bool ReadTextWord(TextFile& file, TableEntry& entry, std::uint64_t& textAt, const TableReading& r) {
  std::size_t kept = 0;
  bool cut = false;
  textAt = UINT64_MAX;
  const bool textRead = ReadWord(file, [&](char c) {
    if (textAt == UINT64_MAX) textAt = TextFilePosition(file) - 1;
    if (kept < kTableTextSize - 1) {
      entry.text[kept++] = c;
    } else {
      cut = true;
    }
  });
  if (cut) TableTextTooLong(r.report, PlaceOf(r, textAt));
  return textRead;
}

}  // namespace

SpacePairText LoadTableFrom(Table& table, std::string_view text, Reporter& report) {
  ClearTable(table);
  TextFile file;
  OpenTextMemory(file, text);
  for (int i = 0; i < kSkippedBytes; ++i) GetByte(file);
  // A check names a missing byte-order mark before what follows from it (the shifted pairs, a
  // pair too few for the space), and looks at every code word.
  const bool check = !PrintsLog(report);
  // A file with no word (but a byte-order mark) has no pair at all: said as one error, which
  // counts what fails because of it.
  const std::string_view words = text.substr(0, kSkippedBytes) == "\xEF\xBB\xBF" ? text.substr(kSkippedBytes) : text;
  const bool empty = check && std::all_of(words.begin(), words.end(),
                                          [](char c) { return IsSpace(static_cast<unsigned char>(c)); });
  if (empty) TableEmpty(report);
  TableReading r{text, report, check, check && !empty ? StartOf(text) : TableStart::kSpare, {}, {}};
  if (r.start != TableStart::kSpare) {
    TableWithoutByteOrderMark(report, PlaceOf(r, 0), text.substr(0, kSkippedBytes),
                              r.start == TableStart::kWholePair);
  }
  // Pairs of words: a code word, then a text word. A pair counts only when its text word is
  // followed by at least one more byte; the record of a pair that ends the file is not counted.
  std::size_t k = 0;
  for (;;) {
    std::uint32_t code = 0;
    std::uint64_t codeAt = UINT64_MAX;
    const bool codeRead = ReadWord(file, [&](char c) {
      if (codeAt == UINT64_MAX) codeAt = TextFilePosition(file) - 1;
      code = AppendHexDigit(code, static_cast<unsigned char>(c));
    });
    const std::uint64_t codeEnd = TextFilePosition(file);
    if (codeRead) NoteCodeWord(r, k, codeAt, codeEnd);
    if (codeRead && k == kTableSize) {
      TooManyTableEntries(report, PlaceOf(r, codeAt));
      break;
    }
    if (k == kTableSize) break;
    TableEntry& entry = table.entries[k];
    if (codeRead) entry.code = static_cast<std::int32_t>(code);
    std::uint64_t textAt = UINT64_MAX;
    const bool textRead = ReadTextWord(file, entry, textAt, r);
    if (r.shifted && k < kTableSize) r.inShift[k] = true;
    if (codeRead && textRead) NotePair(r, codeAt, codeEnd, textAt, TextFilePosition(file));
    if (file.eof) {
      if (textRead) {
        TableLastPairLost(report, PlaceOf(r, textAt), text.substr(textAt, TextFilePosition(file) - textAt));
      }
      break;
    }
    ++k;
  }
  EndShift(r, r.lastTextAt);
  table.tableLen = static_cast<int>(k);

  const std::string spaceWord = TextOf(table.entries[kSpaceRecord]).data();
  table.entries[kSpaceRecord].text = {};
  table.entries[kSpaceRecord].text[0] = ' ';
  IndexTable(table);
  if (empty) return {};
  return CheckTable(table, text, r.wordAt, r.inShift, spaceWord, r.start, r.codeWords, report);
}

void IndexTable(Table& table) {
  table.charCodes = {};
  table.nameCodes.clear();
  table.utf8Text = {};
  std::array<bool, 256> seen{};
  for (int i = 0; i < table.tableLen; ++i) {
    const TableEntry& entry = table.entries[static_cast<std::size_t>(i)];
    const std::string_view text = TextOf(entry);
    if (text.size() == 1) {
      const auto c = static_cast<unsigned char>(text[0]);
      if (!seen[c]) table.charCodes[c] = static_cast<std::uint8_t>(entry.code & 0xFF);
      seen[c] = true;
    }
    table.nameCodes.emplace(text, entry.code);  // keeps the first record with a text
    if (table.utf8Text.empty() && text.size() > 1 && Utf8Length(text, 0) == text.size()) table.utf8Text = text;
  }
}

std::int32_t FindCodeByName(const Table& table, std::string_view name) {
  const auto found = table.nameCodes.find(name);
  return found == table.nameCodes.end() ? 0 : found->second;
}

void ReportUnconvertible(const Table& table, char c, const Subject& subject, std::size_t at, Reporter& report,
                         SpacePairText* spacePair) {
  // The bytes of a UTF-8 character are looked up one by one; the character is reported once, at
  // its first byte that fails, and the bytes after it as repeats. Bytes of it that the line's
  // prefix takes are not converted at all.
  const Place place = WorkPlace(subject, at);
  const std::string_view line = subject.line.text;
  const std::size_t index =
      place.column >= place.textColumn ? static_cast<std::size_t>(place.column - place.textColumn) : line.size();
  const std::size_t textStart =
      subject.workColumn >= place.textColumn ? static_cast<std::size_t>(subject.workColumn - place.textColumn) : 0;
  UnconvertibleByte byte;
  byte.c = c;
  if (index < line.size() && static_cast<unsigned char>(c) >= 0x80) {
    std::size_t start = index;
    while (start > 0 && index - start < 3 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    const std::size_t length = Utf8Length(line, start);
    if (length > 0 && start + length > index) {
      byte.sequence = line.substr(start, length);
      byte.cut = textStart > start ? std::min(textStart - start, length) : 0;
      for (std::size_t k = start + byte.cut; k < start + length; ++k) {
        const bool fails = table.charCodes[static_cast<unsigned char>(line[k])] == 0;
        if (fails) byte.failing.push_back(line[k]);
        byte.repeat = byte.repeat || (fails && k < index);
      }
    }
  }
  byte.utf8Text = table.utf8Text;
  byte.spaceWithoutPair = c == ' ' && table.tableLen <= static_cast<int>(kSpaceRecord);
  byte.pairs = static_cast<std::uint64_t>(table.tableLen);
  UnconvertibleCharacter(report, subject, at, byte);
  // The character the check reports: its UTF-8 sequence, or the byte; one the prefix cut is
  // another.
  if (byte.cut == 0) {
    NoteFailedText(spacePair, byte.sequence.empty() ? std::string_view(&byte.c, 1) : byte.sequence, subject.line.file,
                   report);
  }
}

void NoteFailedText(SpacePairText* spacePair, std::string_view text, SourceFile file, const Reporter& report) {
  // A check reports nothing of an unreadable file, and counts the failures of a broken table.
  if (spacePair == nullptr || spacePair->used || spacePair->word.empty()) return;
  if (report.unreadable[static_cast<std::size_t>(file)] || report.brokenTable != kLogged) return;
  spacePair->used = text == spacePair->word;
}

void CheckSpacePairUse(const SpacePairText& spacePair, Reporter& report) {
  if (!spacePair.used) return;
  Place place = spacePair.place;
  place.text = spacePair.line;
  SpacePairTextUsed(report, place, spacePair.word);
}
