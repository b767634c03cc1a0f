#pragma once
// Pointer patching: after a script entry is written at its new offset, every pointer slot that
// the pointer list names for it is set to the entry's address.
//
// Line k of the pointer list begins the list of entry k: hex numbers ("%X" style) separated by
// any whitespace and ended by FFFFFFFF. The numbers are one stream, so a list without its
// terminator runs on into the following lines. The file is read once per run and the start of
// each of its lines is indexed, so finding entry k's list costs nothing however long the script.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "insertion/image_writes.h"

constexpr std::uint32_t kPointerListEnd = 0xFFFFFFFF;

struct PointerList {
  bool readable = false;
  std::vector<char> text;                  // the whole file
  std::vector<std::size_t> lineStarts;     // where line k begins in text
  std::vector<std::uint64_t> lineNumbers;  // its physical line, for messages (withPlaces)
  std::vector<std::uint64_t> lineColumns;  // the bytes of that physical line before it
};

// Reads the pointer list at path and indexes its lines by the text-line rules; a file that
// cannot be read leaves the list unreadable, which every patching reports. withPlaces: also
// note each line's place in the file, for a check's messages.
void LoadPointerList(PointerList& list, const char* path, bool withPlaces = false);

// Same from text in memory.
void IndexPointerList(PointerList& list, std::vector<char> text, bool withPlaces = false);

// The place of byte offset of the list's text, for messages; the search begins at line.
Place PointerListPlace(const PointerList& list, std::uint64_t offset, std::size_t line = 0);

// Sets every slot of entry entryIndex to entryStart + 0x08000000 (4 bytes, little-endian) and
// logs them; entry is the script entry they belong to. Returns the offset in the list's text
// where the entry's list ended (after its FFFFFFFF, or where no number could be read).
std::size_t UpdatePointers(std::uint64_t entryIndex, std::uint64_t entryStart, ImageWrites& writes,
                           const PointerList& list, const Subject& entry, Reporter& report);

// After the script: the lines of the list that begin no entry's list (from line `entries` on)
// and that no list ran on into (consumed: the farthest any list reached), but hold a number.
void CheckListLength(const PointerList& list, std::uint64_t entries, std::size_t consumed, Reporter& report);
