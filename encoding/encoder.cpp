#include "encoding/encoder.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "encoding/control_codes.h"
#include "encoding/hex_numeral.h"
#include "encoding/near_names.h"
#include "encoding/table.h"

namespace {

// The longest and the shortest keyword: a word of another length is none.
constexpr std::size_t KeywordLength(bool longest) {
  std::size_t length = kKeywords[0].word.size();
  for (const Keyword& keyword : kKeywords) {
    length = longest ? std::max(length, keyword.word.size()) : std::min(length, keyword.word.size());
  }
  return length;
}
constexpr std::size_t kLongestKeyword = KeywordLength(true);
constexpr std::size_t kShortestKeyword = KeywordLength(false);

// A keyword can match only as a group's first word does: upper-cased, and without the space or
// the "]" that would end it; and each is the table's once.
constexpr bool KeywordsCanMatch() {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const std::string_view word = kKeywords[i].word;
    if (word.empty()) return false;
    for (const char c : word) {
      if ((c >= 'a' && c <= 'z') || c == ' ' || c == ']') return false;
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (kKeywords[k].word == word) return false;
    }
  }
  return true;
}
static_assert(KeywordsCanMatch(), "every keyword is upper-case, one word, and in the table once");

// A word is compared as two packed 64-bit halves (bytes in order, zero after the word) instead
// of byte by byte, which holds keywords of up to 16 characters.
static_assert(kLongestKeyword <= 16, "a keyword longer than 16 characters does not fit its packed form");

struct PackedWord {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::size_t size = 0;
  bool operator==(const PackedWord& other) const {
    return size == other.size && low == other.low && high == other.high;
  }
};

constexpr PackedWord Pack(std::string_view word) {
  PackedWord packed;
  packed.size = word.size();
  for (std::size_t i = 0; i < word.size() && i < 16; ++i) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(word[i]));
    if (i < 8) {
      packed.low |= byte << (8 * i);
    } else {
      packed.high |= byte << (8 * (i - 8));
    }
  }
  return packed;
}

// An open-addressing table of the packed keywords, filled at compile time: a word that is no
// keyword usually meets an empty slot at once.
constexpr std::size_t kKeywordSlots = 128;
static_assert(kKeywords.size() <= kKeywordSlots / 2, "the keyword slots stay at most half full");

constexpr std::size_t SlotOf(const PackedWord& word) {
  const std::uint64_t mixed = (word.low ^ (word.high * 0x9E3779B97F4A7C15ull) ^ word.size) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(mixed >> 57);  // 7 bits: 128 slots
}

// A slot holds its keyword's index in kKeywords, plus 1 (0: the slot is empty).
struct KeywordSlot {
  PackedWord word;
  std::uint8_t keyword = 0;
};

constexpr std::array<KeywordSlot, kKeywordSlots> BuildKeywordSlots() {
  std::array<KeywordSlot, kKeywordSlots> slots{};
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const PackedWord packed = Pack(kKeywords[i].word);
    std::size_t slot = SlotOf(packed);
    while (slots[slot].keyword != 0) slot = (slot + 1) % kKeywordSlots;
    slots[slot] = {packed, static_cast<std::uint8_t>(i + 1)};
  }
  return slots;
}

constexpr std::array<KeywordSlot, kKeywordSlots> kKeywordSlotTable = BuildKeywordSlots();

const Keyword* FindKeyword(std::string_view word) {
  // Every group looks its first word up here; most are not keywords.
  if (word.size() < kShortestKeyword || word.size() > kLongestKeyword) return nullptr;
  const PackedWord packed = Pack(word);
  for (std::size_t slot = SlotOf(packed);; slot = (slot + 1) % kKeywordSlots) {
    const KeywordSlot& entry = kKeywordSlotTable[slot];
    if (entry.keyword == 0) return nullptr;
    if (entry.word == packed) return &kKeywords[entry.keyword - 1];
  }
}

// Collects a group's bytes; out is sized by the caller to the line, which bounds every group.
struct ByteOut {
  std::span<std::uint8_t> bytes;
  std::size_t count = 0;
  void Add(std::uint32_t value) {
    if (count < bytes.size()) bytes[count++] = static_cast<std::uint8_t>(value & 0xFF);
  }
};

// A check's look at a value word in hex (a PAUSE value, a raw byte) at line[at]: one larger than
// FF writes only its low byte. A word that is no hex number is reported as such.
void CheckByteValue(std::string_view word, std::size_t at, const Subject& subject, Reporter& report) {
  const std::uint32_t value = hstrtoi(word);
  if (value > 0xFF && IsHexNumber(word)) ByteValueTooLarge(report, subject, at, word, value);
}

// A check's look at the value of the PAUSE group whose value starts at line[valueAt] and which
// ends at line[groupEnd]: the value, and the words after it, which are never read (spaces after
// it are harmless). Kept out of CompileCC, so that a real run's conversion does not pay for it.
[[gnu::noinline]] void CheckPauseValue(std::string_view line, std::size_t valueAt, std::size_t groupEnd,
                                       const Subject& subject, Reporter& report) {
  const std::string_view rest = line.substr(valueAt, groupEnd - valueAt);
  const std::size_t valueEnd = rest.find(' ');
  const std::string_view value = rest.substr(0, valueEnd);
  CheckByteValue(value, valueAt, subject, report);
  const std::size_t ignored = valueEnd == std::string_view::npos ? valueEnd : rest.find_first_not_of(' ', valueEnd);
  if (ignored == std::string_view::npos) return;
  PauseWordsIgnored(report, subject, valueAt + ignored, rest.substr(ignored), value,
                    static_cast<std::uint8_t>(hstrtoi(value) & 0xFF));
}

// A check's look at the words after the first of a group that takes no value (a keyword other
// than PAUSE, a table name), which start at group[firstSpace + 1] and at line[open + 2 +
// firstSpace]: nothing is written for them (spaces alone are harmless). written: the group's bytes.
[[gnu::noinline]] void CheckWordsAfterFirst(std::string_view group, std::size_t firstSpace, std::size_t open,
                                            std::string_view first, bool name,
                                            std::span<const std::uint8_t> written, const Subject& subject,
                                            Reporter& report) {
  if (firstSpace == std::string_view::npos) return;
  const std::size_t ignored = group.find_first_not_of(' ', firstSpace);
  if (ignored == std::string_view::npos) return;
  GroupWordsIgnored(report, subject, open + 1 + ignored, group.substr(ignored), first, name, written);
}

// A check's look at the words of the raw byte group whose words start at line[at] and which ends
// at line[groupEnd].
[[gnu::noinline]] void CheckRawBytes(std::string_view line, std::size_t at, std::size_t groupEnd,
                                     const Subject& subject, Reporter& report) {
  const std::string_view group = line.substr(at, groupEnd - at);
  std::size_t word = 0;
  for (std::size_t i = 0; i <= group.size(); ++i) {
    if (i < group.size() && group[i] != ' ') continue;
    CheckByteValue(group.substr(word, i - word), at + word, subject, report);
    word = i + 1;
  }
}

// Converts a run of plain characters to their codes in into, four at a time: most of every
// text. A character the table has no code for gives 0.
void ConvPlainRun(std::string_view run, const Table& table, std::uint8_t* into) {
  const auto codeOf = [&table](char c) { return table.charCodes[static_cast<unsigned char>(c)]; };
  std::size_t j = 0;
  for (; j + 4 <= run.size(); j += 4) {
    into[j] = codeOf(run[j]);
    into[j + 1] = codeOf(run[j + 1]);
    into[j + 2] = codeOf(run[j + 2]);
    into[j + 3] = codeOf(run[j + 3]);
  }
  for (; j < run.size(); ++j) into[j] = codeOf(run[j]);
}

// ConvPlainRun, with the widths of the run's characters summed into sums (sums[0]: the width
// before the run). Returns the width after it. Kept out of ConvComplexString, so that a text
// converted without a box does not pay for it.
[[gnu::noinline]] std::uint64_t ConvMeasuredRun(std::string_view run, const Table& table, std::uint8_t* into,
                              const std::uint64_t* widths, std::uint64_t* sums) {
  std::uint64_t total = sums[0];
  const auto convert = [&](std::size_t j) {
    const std::uint8_t code = table.charCodes[static_cast<unsigned char>(run[j])];
    into[j] = code;
    total += widths[code];
    sums[j + 1] = total;
  };
  std::size_t j = 0;
  for (; j + 4 <= run.size(); j += 4) {
    convert(j);
    convert(j + 1);
    convert(j + 2);
    convert(j + 3);
  }
  for (; j < run.size(); ++j) convert(j);
  return total;
}

}  // namespace

GroupKind CompileCC(std::string_view line, std::size_t& pos, std::span<std::uint8_t> out, std::size_t& outCount,
                    const Table& table, const Subject& subject, Reporter& report, SpacePairText* spacePair) {
  // The group runs from after the [ to the first ] or, without one, to the line's end (its
  // newline included). Its words are split at single spaces and upper-cased in a copy, so the
  // line itself never changes.
  std::array<char, kWorkSize> upper;
  std::size_t groupLen = 0;
  std::size_t firstSpace = std::string_view::npos;
  std::size_t inner = std::string_view::npos;
  const std::size_t open = pos;
  std::size_t end = pos + 1;
  for (; end < line.size() && line[end] != ']'; ++end) {
    if (line[end] == ' ' && firstSpace == std::string_view::npos) firstSpace = groupLen;
    if (line[end] == '[' && inner == std::string_view::npos) inner = end;
    // Texts come from the 5000-byte work buffer; a longer line keeps only that much of a group.
    if (groupLen < upper.size()) upper[groupLen++] = ToUpper(line[end]);
  }
  pos = end;
  const std::string_view group(upper.data(), groupLen);
  const std::string_view first = group.substr(0, firstSpace);
  // A "[" inside the group, as in [WAIT[END], swallows the group it begins.
  if (inner != std::string_view::npos) GroupInsideGroup(report, subject, open, inner);

  ByteOut bytes{out};
  GroupKind kind = GroupKind::kKeyword;
  if (const Keyword* keyword = FindKeyword(first)) {
    bytes.Add(keyword->first);
    bytes.Add(keyword->second);
    if (keyword->withValue) {
      if (firstSpace == std::string_view::npos) {
        MissingPauseValue(report, subject, open);
        bytes.Add(0);
      } else {
        const std::string_view rest = group.substr(firstSpace + 1);
        const std::string_view value = rest.substr(0, rest.find(' '));
        if (!IsHexNumber(value)) NotAHexNumber(report, subject, open + 2 + firstSpace, value, hstrtoi(value));
        if (!PrintsLog(report)) CheckPauseValue(line, open + 2 + firstSpace, pos, subject, report);
        bytes.Add(hstrtoi(value));
      }
    } else if (!PrintsLog(report)) {
      CheckWordsAfterFirst(group, firstSpace, open, first, false, out.first(bytes.count), subject, report);
    }
  } else if (!first.empty() && IsLetter(static_cast<unsigned char>(first[0])) && first.size() != 2) {
    // A table record by name: its code's low byte, then 0x00.
    const std::int32_t code = FindCodeByName(table, first);
    if (code == 0) {
      UnknownName(report, subject, open, first, PrintsLog(report) ? "" : NearestKnownName(first, table));
      NoteFailedText(spacePair, first, subject.line.file, report);
    }
    bytes.Add(static_cast<std::uint32_t>(code));
    bytes.Add(0);
    kind = GroupKind::kName;
    if (code != 0 && !PrintsLog(report)) {
      CheckWordsAfterFirst(group, firstSpace, open, first, true, out.first(bytes.count), subject, report);
    }
  } else if (first.size() == 2) {
    kind = GroupKind::kRawBytes;
    // Raw bytes: every word, whatever its length, gives the low byte of its hex value.
    const bool tableName = IsLetter(static_cast<unsigned char>(first[0])) && FindCodeByName(table, first) != 0;
    if (tableName) TwoLetterGroupIsHex(report, subject, open, first);
    std::size_t word = 0;  // where the word being read starts in the group
    for (std::size_t i = 0; i <= group.size(); ++i) {
      if (i < group.size() && group[i] != ' ') continue;
      const std::string_view text = group.substr(word, i - word);
      if (!IsHexNumber(text) && !(word == 0 && tableName)) {
        NotAHexNumber(report, subject, open + 1 + word, text, hstrtoi(text));
      }
      bytes.Add(hstrtoi(text));
      word = i + 1;
    }
    if (!PrintsLog(report)) CheckRawBytes(line, open + 1, pos, subject, report);
  } else {
    UnknownControlCode(report, subject, open, first, PrintsLog(report) ? "" : NearestKnownName(first, table));
    kind = GroupKind::kUnknown;
  }
  outCount = bytes.count;
  return kind;
}

std::size_t TextIndexOf(std::span<const BracketGroup> groups, std::size_t at) {
  // Between the groups, each character is one byte.
  std::size_t text = 0;
  std::size_t converted = 0;
  for (const BracketGroup& group : groups) {
    if (at < group.bytesStart) break;
    if (at < group.bytesEnd) return group.textStart;
    text = group.textEnd;
    converted = group.bytesEnd;
  }
  return text + (at - converted);
}

void ConvComplexString(WorkBuffer& work, int& count, const Table& table, const Subject& subject, Reporter& report,
                       std::vector<BracketGroup>* groups, SpacePairText* spacePair, PlainWidths* measured) {
  const void* terminator = std::memchr(work.data(), '\0', kWorkSize);
  const std::string_view text(
      work.data(),
      terminator == nullptr ? kWorkSize : static_cast<std::size_t>(static_cast<const char*>(terminator) - work.data()));
  std::array<std::uint8_t, kWorkSize> out;
  std::size_t n = 0;
  std::size_t i = 0;
  std::uint64_t measuredWidth = 0;
  // The text's last byte (the line end) is never converted.
  const std::size_t stop = text.empty() ? 0 : text.size() - 1;
  while (i < stop) {
    if (text[i] == '[') {
      const std::size_t groupStart = i;
      std::size_t groupCount = 0;
      const GroupKind kind = CompileCC(text, i, std::span<std::uint8_t>(out).subspan(n), groupCount, table, subject,
                                       report, spacePair);
      if (groups != nullptr) {
        groups->push_back({static_cast<std::uint16_t>(groupStart), static_cast<std::uint16_t>(i + 1),
                           static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n + groupCount),
                           kind == GroupKind::kName});
      }
      n += groupCount;
      ++i;
      continue;
    }
    // A run of plain characters, up to the next group: each through the table, and only a run
    // with a character the table has no code for is gone through again, to report them in order.
    const void* open = std::memchr(text.data() + i, '[', stop - i);
    const std::size_t runEnd = open == nullptr ? stop : static_cast<std::size_t>(static_cast<const char*>(open) - text.data());
    if (measured != nullptr) {
      measured->sums[n] = measuredWidth;
      measuredWidth = ConvMeasuredRun(text.substr(i, runEnd - i), table, out.data() + n, measured->widths,
                                      measured->sums.data() + n);
    } else {
      ConvPlainRun(text.substr(i, runEnd - i), table, out.data() + n);
    }
    if (std::memchr(out.data() + n, 0, runEnd - i) != nullptr) {
      for (std::size_t j = i; j < runEnd; ++j) {
        if (out[n + (j - i)] == 0) ReportUnconvertible(table, text[j], subject, j, report, spacePair);
      }
    }
    n += runEnd - i;
    i = runEnd;
  }
  // The output is never longer than the text, and the work buffer is zero after the text, so
  // clearing the text's place leaves it zero everywhere after the output.
  std::memcpy(work.data(), out.data(), n);
  std::memset(work.data() + n, 0, text.size() - n);
  if (work.extent <= text.size()) work.extent = n;
  count = static_cast<int>(n);
}
