#include "insertion/entry_span.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "insertion/prep_string.h"

namespace {

// Both halves of the 128-bit product of a and b, folded into one word: every bit of either
// reaches every bit of the result.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

}  // namespace

std::uint64_t SpanHash(std::span<const std::uint8_t> bytes) {
  // Sixteen bytes at a time: a long script hashes every text it writes.
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
  constexpr std::uint64_t kOther = 0xD6E8FEB86659FD93u;
  const std::uint8_t* const data = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t hash = 0xCBF29CE484222325u ^ n;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) hash = Mix(Word(data + i) ^ kOdd, Word(data + i + 8) ^ hash);
  if (i + 8 <= n) {
    hash = Mix(Word(data + i) ^ kOther, hash ^ kOdd);
    i += 8;
  }
  std::uint64_t tail = 0;
  if (i < n) std::memcpy(&tail, data + i, n - i);
  return Mix(tail ^ kOther, hash ^ kOdd);
}

std::uint64_t SpanHead(std::span<const std::uint8_t> bytes) {
  std::uint64_t head = 0;
  std::memcpy(&head, bytes.data(), std::min<std::size_t>(bytes.size(), 8));
  return head;
}

void RecordEntry(ScriptRecord& record, const Subject& entry, std::uint64_t lineAt, std::uint64_t start,
                 std::span<const std::uint8_t> bytes, std::size_t groupsAt, bool empty, bool lineEnded) {
  EntrySpan span;
  span.empty = empty;
  span.lineEnded = lineEnded;
  span.start = start;
  span.length = static_cast<std::uint16_t>(bytes.size());
  span.line = entry.line.line;
  if (entry.line.textColumn != 1) record.partColumns.push_back({record.spans.size(), entry.line.textColumn});
  span.hash = bytes.empty() ? 0 : SpanHash(bytes);
  span.head = bytes.empty() ? 0 : SpanHead(bytes);
  span.lineAt = lineAt;
  span.lineSize = static_cast<std::uint16_t>(entry.line.text.size());
  span.labelSize = static_cast<std::uint16_t>(entry.label.size() & 0x3FFF);
  span.groupCount = static_cast<std::uint16_t>(record.groups.size() - groupsAt);
  record.spans.push_back(span);
}

namespace {

// The script's bytes [at, at + count), or fewer when they cannot all be read.
void ReadScriptBytes(const ScriptRecord& record, std::uint64_t at, std::size_t count, std::string& bytes) {
  bytes.clear();
  std::FILE* const file = record.file.get();
  if (file == nullptr) {
    if (at < record.text.size()) bytes = record.text.substr(static_cast<std::size_t>(at), count);
    return;
  }
  const FileCalls& io = *record.file.get_deleter().io;
  if (at <= static_cast<std::uint64_t>(INT64_MAX) && io.seek(file, static_cast<std::int64_t>(at), SEEK_SET) == 0) {
    bytes.resize(count);
    bytes.resize(io.read(bytes.data(), 1, count, file));
  }
}

// The column of the first byte of the entry's line as read.
std::uint64_t TextColumn(const ScriptRecord& record, std::uint64_t index) {
  const auto at = std::lower_bound(record.partColumns.begin(), record.partColumns.end(), index,
                                   [](const PartColumn& part, std::uint64_t k) { return part.index < k; });
  return at != record.partColumns.end() && at->index == index ? at->column : 1;
}

}  // namespace

Subject RecordedSubject(const ScriptRecord& record, const EntrySpan& span, std::string& text) {
  ReadScriptBytes(record, span.lineAt, span.lineSize, text);
  const std::string_view line = text;
  Subject subject;
  const std::uint64_t index = IndexOf(record, span);
  const std::uint64_t column = TextColumn(record, index);
  subject.line = Place{SourceFile::kScript, span.line, column, line, column};
  subject.workColumn = column + kScriptPrefix;
  subject.kind = EntryKind::kScript;
  subject.index = index;
  subject.label = line.substr(0, std::min<std::size_t>(span.labelSize, line.size()));
  return subject;
}

namespace {

// The entry's bracket groups, as its conversion made them: its line read again, and converted
// quietly.
void GroupsAgain(const ScriptRecord& record, const EntrySpan& span, const Table& table,
                 std::vector<BracketGroup>& groups) {
  std::string text;
  const Subject entry = RecordedSubject(record, span, text);
  Line line{};
  // A line as read holds at most 4999 bytes with its newline, and the zero after them.
  const std::size_t size = std::min(text.size(), line.size() - (span.lineEnded ? 2 : 1));
  std::memcpy(line.data(), text.data(), size);
  if (span.lineEnded) line[size] = '\n';
  WorkBuffer work;
  PrepString(line, work, kScriptPrefix);
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  int count = 0;
  ConvComplexString(work, count, table, entry, quiet, &groups);
}

}  // namespace

std::uint64_t ColumnOfByte(const ScriptRecord& record, const EntrySpan& span, std::uint64_t byte, const Table* table) {
  const std::uint64_t index = IndexOf(record, span);
  const std::uint64_t workColumn = TextColumn(record, index) + kScriptPrefix;
  if (span.length == 0) return workColumn;
  byte = std::min<std::uint64_t>(byte, span.length - 1u);
  if (!record.groupsKept) {
    if (table == nullptr) return workColumn;
    std::vector<BracketGroup> groups;
    GroupsAgain(record, span, *table, groups);
    return workColumn + TextIndexOf(groups, static_cast<std::size_t>(byte));
  }
  // The groups of the entries before it come first (asked for by a message or two only).
  std::size_t groupsAt = 0;
  for (std::size_t k = 0; k < index; ++k) groupsAt += record.spans[k].groupCount;
  const std::span<const BracketGroup> groups(record.groups.data() + groupsAt, span.groupCount);
  return workColumn + TextIndexOf(groups, static_cast<std::size_t>(byte));
}
