#include "insertion/entry_span.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

std::uint64_t SpanHash(std::span<const std::uint8_t> bytes) {
  // Eight bytes at a time: a long script hashes every text it writes.
  std::uint64_t hash = 0xCBF29CE484222325u ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
  return hash;
}

std::uint64_t SpanHead(std::span<const std::uint8_t> bytes) {
  std::uint64_t head = 0;
  std::memcpy(&head, bytes.data(), std::min<std::size_t>(bytes.size(), 8));
  return head;
}

void RecordEntry(ScriptRecord& record, const Subject& entry, std::uint64_t lineAt, std::uint64_t start,
                 std::span<const std::uint8_t> bytes, std::size_t groupsAt, bool empty) {
  EntrySpan span;
  span.index = entry.index;
  span.empty = empty;
  span.start = start;
  span.length = bytes.size();
  span.line = entry.line.line;
  span.textColumn = entry.line.textColumn;
  span.workColumn = entry.workColumn;
  span.hash = bytes.empty() ? 0 : SpanHash(bytes);
  span.head = bytes.empty() ? 0 : SpanHead(bytes);
  span.lineAt = lineAt;
  span.lineSize = static_cast<std::uint32_t>(entry.line.text.size());
  span.labelSize = static_cast<std::uint32_t>(entry.label.size());
  span.groupsAt = groupsAt;
  span.groupCount = static_cast<std::uint32_t>(record.groups.size() - groupsAt);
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

}  // namespace

Subject RecordedSubject(const ScriptRecord& record, const EntrySpan& span, std::string& text) {
  ReadScriptBytes(record, span.lineAt, span.lineSize, text);
  const std::string_view line = text;
  Subject subject;
  subject.line = Place{SourceFile::kScript, span.line, span.textColumn, line, span.textColumn};
  subject.workColumn = span.workColumn;
  subject.kind = EntryKind::kScript;
  subject.index = span.index;
  subject.label = line.substr(0, std::min<std::size_t>(span.labelSize, line.size()));
  return subject;
}

std::uint64_t ColumnOfByte(const ScriptRecord& record, const EntrySpan& span, std::uint64_t byte) {
  if (span.length == 0) return span.workColumn;
  byte = std::min(byte, span.length - 1);
  const std::span<const BracketGroup> groups(record.groups.data() + span.groupsAt, span.groupCount);
  return span.workColumn + TextIndexOf(groups, static_cast<std::size_t>(byte));
}
