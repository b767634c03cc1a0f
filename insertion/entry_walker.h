#pragma once
// The marker-line entry file shared by the script and the enemy names. Every line that contains
// "-E:" is one entry, numbered from 0 in file order; other lines are comments. An entry whose
// text (the line after its prefix) is only the newline is empty: it is skipped but keeps its
// number. An entry is taken only while the read that delivered its line has not reached the end
// of the file, so a marker line that ends the file without a newline is not taken.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encoding/encoder.h"
#include "encoding/text_file.h"
#include "insertion/prep_string.h"

inline bool HasEntryMarker(const Line& line) { return std::strstr(line.data(), "-E:") != nullptr; }

// Calls onEntry(index, line, work) for every non-empty entry, with the entry's text in work.
template <typename OnEntry>
void ForEachEntry(TextFile& file, std::size_t prefixLen, OnEntry&& onEntry) {
  Line line{};
  ReadLine(file, line);
  while (!HasEntryMarker(line) && !file.eof) ReadLine(file, line);

  WorkBuffer work{};
  std::uint64_t index = 0;
  while (!file.eof) {
    PrepString(line, work, prefixLen);
    if (work[0] != '\n') onEntry(index, line, work);
    ++index;
    do {
      ReadLine(file, line);
    } while (!file.eof && !HasEntryMarker(line));
  }
}
