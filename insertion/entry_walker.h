#pragma once
// The marker-line entry file shared by the script and the enemy names. Every line that contains
// "-E:" is one entry, numbered from 0 in file order; other lines are comments. An entry whose
// text (the line after its prefix) is only the newline is empty: it is skipped but keeps its
// number. An entry is taken only while the read that delivered its line has not reached the end
// of the file, so a marker line that ends the file without a newline is not taken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "diagnostics/messages.h"
#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "encoding/encoder.h"
#include "encoding/text_file.h"
#include "insertion/label_sequence.h"
#include "insertion/prep_string.h"

inline const char* FindEntryMarker(const Line& line) { return std::strstr(line.data(), "-E:"); }

// A check's look at each line read: a zero byte ends the line for the tool, and hides what follows
// it, an entry's marker among them. zero: where the line's first zero byte is, when known.
inline void CheckZeroByte(const TextFile& file, const Line& line, SourceFile source, Reporter& report,
                          std::size_t zero = SIZE_MAX) {
  if (PrintsLog(report)) return;
  if (zero == SIZE_MAX) zero = FirstZeroByte(file, line);
  if (zero == file.lineBytes) return;
  const std::string_view rest(line.data() + zero, file.lineBytes - zero);
  const bool hidesMarker = FindEntryMarker(line) == nullptr && rest.find("-E:") != std::string_view::npos;
  Place at = LinePlace(source, file, line, zero);
  at.column = file.lineColumn + 1 + zero;
  ZeroByteInLine(report, at, hidesMarker);
}

// A check's look at a line without the marker: one that holds it mistyped where an
// entry's prefix ends ("003-e:") was meant as an entry.
inline void CheckMarkerCase(const TextFile& file, const Line& line, SourceFile source, std::size_t prefixLen,
                            Reporter& report) {
  if (PrintsLog(report) || prefixLen < 3 || prefixLen > FirstZeroByte(file, line)) return;
  // (A "-E:" there is the marker that a zero byte before it hides, which is told as such.)
  const std::string_view written(line.data() + prefixLen - 3, 3);
  if (written != "-e:" && written != "-e;" && written != "-E;") return;
  Place place = LinePlace(source, file, line);
  place.column = file.lineColumn + prefixLen - 2;
  MarkerMistyped(report, place, written);
}

struct EntryCounts {
  std::uint64_t entries = 0;
  std::uint64_t empty = 0;
};

// Calls onEntry(index, line, work, subject) for every non-empty entry, with the entry's text in
// work; subject names the entry (kind, its index and label) on its line of source.
// onEmpty(index, subject) is called for every empty entry.
template <typename OnEntry, typename OnEmpty>
EntryCounts ForEachEntry(TextFile& file, SourceFile source, EntryKind kind, std::size_t prefixLen, Reporter& report,
                         OnEntry&& onEntry, OnEmpty&& onEmpty) {
  Line line{};
  const char* marker = nullptr;
  // Reads lines up to the next marker line or the file's end. A marker line that is taken is
  // looked at for a zero byte once it is prepared, which finds where its text ends.
  const auto readToMarker = [&] {
    do {
      ReadLine(file, line);
      marker = FindEntryMarker(line);
      if (marker == nullptr || file.eof) CheckZeroByte(file, line, source, report);
      if (marker == nullptr) CheckMarkerCase(file, line, source, prefixLen, report);
    } while (marker == nullptr && !file.eof);
  };
  readToMarker();

  WorkBuffer work{};
  EntryCounts counts;
  LabelSequence labels;
  while (!file.eof) {
    const std::size_t length = PrepString(line, work, prefixLen);
    CheckZeroByte(file, line, source, report, length);
    const auto markerEnd = static_cast<std::size_t>(marker - line.data()) + 3;
    Subject subject;
    subject.line = LinePlace(source, file, line, length);
    subject.workColumn = file.lineColumn + 1 + prefixLen;
    subject.kind = kind;
    subject.index = counts.entries;
    subject.label = std::string_view(line.data(), markerEnd - 3);
    if (markerEnd != prefixLen) {
      MarkerNotAtPrefix(report, subject, file.lineColumn + markerEnd, file.lineColumn + prefixLen);
    }
    if (!file.lineEnded && !file.eof) LineSplit(report, subject);
    if (!PrintsLog(report)) {
      // PrepString leaves the text's bytes up to the buffer's extent, zero after them.
      FollowLabel(labels, subject, std::string_view(work.data(), work.extent), report);
    }
    if (work[0] != '\n') {
      onEntry(counts.entries, line, work, subject);
    } else {
      onEmpty(counts.entries, subject);
      ++counts.empty;
    }
    ++counts.entries;
    readToMarker();
  }
  EndLabels(labels, report);
  if (marker != nullptr) LastLineDropped(report, LinePlace(source, file, line), "entry");
  return counts;
}

// What the quick look at a line finds: whether it holds a marker, and is an empty entry's.
struct LineKind {
  bool marker = false;
  bool empty = false;
};

// The kind of a line's text up to its first zero byte (where it ends as a string), its newline
// included when it has one.
inline LineKind KindOfLine(std::string_view text, std::size_t prefixLen) {
  // Empty: the text after the prefix is only the newline (as PrepString leaves it).
  return {text.find("-E:") != std::string_view::npos, text.size() > prefixLen && text[prefixLen] == '\n'};
}

// Where the quick look stands in the bytes read: the first zero byte at or after the line being
// looked at (or the bytes' end), found once for all the lines before it.
struct KindScan {
  const char* zero = nullptr;
  const char* data = nullptr;  // the bytes it was found in, and before which of the file's bytes
  std::uint64_t before = UINT64_MAX;
};

// The kind of the next line, read as ReadLine reads it. A line that ends in the bytes already
// read (within the 4999 characters a line holds) is looked at where it stands, without a copy;
// any other goes through ReadLine into line.
inline LineKind NextLineKind(TextFile& file, Line& line, std::size_t prefixLen, KindScan& scan) {
  const char* const at = file.data + file.pos;
  const std::size_t look = std::min(file.len - file.pos, kLineSize - 1);
  const auto* const newline = static_cast<const char*>(std::memchr(at, '\n', look));
  if (newline == nullptr) {
    ReadLine(file, line);
    return KindOfLine(std::string_view(line.data(), std::strlen(line.data())), prefixLen);
  }
  if (scan.data != file.data || scan.before != file.before || scan.zero < at) {
    const auto* const zero = static_cast<const char*>(std::memchr(at, '\0', file.len - file.pos));
    scan = {zero == nullptr ? file.data + file.len : zero, file.data, file.before};
  }
  file.pos += static_cast<std::size_t>(newline - at) + 1;
  // A CR before the LF is dropped: the LF takes its place.
  const char* end = newline;
  if (end > at && end[-1] == '\r') --end;
  if (scan.zero < end) return KindOfLine(std::string_view(at, static_cast<std::size_t>(scan.zero - at)), prefixLen);
  // The line's text is [at, end), then its newline. An entry's marker most often ends its prefix.
  const auto length = static_cast<std::size_t>(end - at);
  const bool marker = (length >= prefixLen && prefixLen >= 3 && std::memcmp(at + prefixLen - 3, "-E:", 3) == 0) ||
                      std::string_view(at, length).find("-E:") != std::string_view::npos;
  return {marker, length == prefixLen};
}

// Calls onKind(index, empty) for every entry as ForEachEntry numbers it and tells it empty or
// not, without preparing its text or saying anything of it: a quick look at the whole file.
template <typename OnKind>
EntryCounts ForEachEntryKind(TextFile& file, std::size_t prefixLen, OnKind&& onKind) {
  file.trackLines = false;
  Line line{};
  KindScan scan;
  EntryCounts counts;
  for (;;) {
    LineKind kind = NextLineKind(file, line, prefixLen, scan);
    while (!kind.marker && !file.eof) kind = NextLineKind(file, line, prefixLen, scan);
    if (file.eof) break;
    onKind(counts.entries, kind.empty);
    if (kind.empty) ++counts.empty;
    ++counts.entries;
  }
  return counts;
}

template <typename OnEntry>
EntryCounts ForEachEntry(TextFile& file, SourceFile source, EntryKind kind, std::size_t prefixLen, Reporter& report,
                         OnEntry&& onEntry) {
  return ForEachEntry(file, source, kind, prefixLen, report, onEntry, [](std::uint64_t, const Subject&) {});
}
