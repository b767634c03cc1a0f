#pragma once
// The pointer list: the file, its lines, and the slots each line lists, read once.
//
// Line k of the list begins the list of entry k: hex numbers ("%X" style) separated by any
// whitespace and ended by FFFFFFFF, each the file offset of a 4-byte pointer slot. The numbers
// are one stream, so a list without its terminator runs on into the following lines, and a word
// that is no number ends it. The file is read once per run: its lines are indexed and the
// numbers that stand on each line are read once, with where each stands, so that pointer
// patching, the script's room and the messages all take the same slots from here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics/subject.h"
#include "encoding/file_calls.h"

constexpr std::uint32_t kPointerListEnd = 0xFFFFFFFF;

// One number of the list: the slot's offset, and where its number starts in the list's text.
struct ListedSlot {
  std::uint32_t offset = 0;
  std::size_t at = 0;
};

// How the numbers read from a line's start stop.
enum class ListStop : std::uint8_t {
  kTerminator,  // at FFFFFFFF
  kNotANumber,  // at a word that is no number
  kFileEnd,     // at the end of the file
  kRunsOn,      // the next number stands on a later line: the list goes on there
};

// The numbers read as one stream from the start of one line, up to the first that would start
// on a later line: the slots [first, end) of PointerList::slots. A number can be longer than
// the rest of a line that the 5000-byte rule cut, so a stream that runs on goes on where its
// last number ended: in the next line's slots from nextSlot on, most often from its first.
struct ListedLine {
  std::size_t first = 0;
  std::size_t end = 0;
  ListStop stop = ListStop::kFileEnd;
  std::size_t stopAt = 0;  // after the last number read, its FFFFFFFF included (or where it began)
  std::size_t line = 0;    // the line of the file it is read on
  std::size_t nextLine = 0;  // kRunsOn: the stream goes on with lines[nextLine]'s slots
  std::size_t nextSlot = 0;  // from this one on
};

struct PointerList {
  bool readable = false;
  std::vector<char> text;                  // the whole file
  std::vector<std::size_t> lineStarts;     // where line k begins in text
  std::vector<std::uint64_t> lineNumbers;  // its physical line, for messages (withPlaces)
  std::vector<std::uint64_t> lineColumns;  // the bytes of that physical line before it
  // The slots: line k's own are [lines[k].first, lines[k].end), in the order of the file. A
  // stream that runs on from the middle of a number of another line (rare) is read apart, as
  // one of the lines after the file's own.
  std::vector<ListedSlot> slots;
  std::vector<ListedLine> lines;
};

// Reads the pointer list at path, indexes its lines by the text-line rules and reads its slots;
// a file that cannot be read leaves the list unreadable, which every patching reports.
// withPlaces: also note each line's place in the file, for a check's messages. files: the calls
// that read it.
void LoadPointerList(PointerList& list, const char* path, bool withPlaces, const FileCalls& files);

// Same from text in memory.
void IndexPointerList(PointerList& list, std::vector<char> text, bool withPlaces = false);

// The place of byte offset of the list's text, for messages; the search begins at line.
Place PointerListPlace(const PointerList& list, std::uint64_t offset, std::size_t line = 0);

// The slots that line k itself lists: the numbers standing on it up to its FFFFFFFF or a word
// that is no number. Empty for a line past the file's last.
inline std::size_t LineSlotsBegin(const PointerList& list, std::size_t k) {
  return k < list.lineStarts.size() ? list.lines[k].first : list.slots.size();
}
inline std::size_t LineSlotsEnd(const PointerList& list, std::size_t k) {
  return k < list.lineStarts.size() ? list.lines[k].end : list.slots.size();
}

// How entry k's list ended: the stream's last stretch (null for a line past the file's last),
// and where the stream stood: after the last number it read, its FFFFFFFF included.
struct ListEnd {
  const ListedLine* last = nullptr;
  std::size_t stopAt = 0;
  bool complete = true;  // false: found() stopped it first
};

// Calls found(s) for each slot s (an index into list.slots) of entry k's list, in the order
// patching sets them, as long as found returns true.
template <typename Found>
ListEnd ForEachListedSlot(const PointerList& list, std::size_t k, Found&& found) {
  ListEnd end;
  if (k >= list.lineStarts.size()) return end;
  std::size_t line = k;
  std::size_t from = list.lines[k].first;
  for (;;) {
    const ListedLine& stretch = list.lines[line];
    // A stretch that reads no number leaves the stream where it was.
    if (line == k || stretch.end > stretch.first || stretch.stop == ListStop::kTerminator) end.stopAt = stretch.stopAt;
    for (std::size_t s = from; s < stretch.end; ++s) {
      if (!found(s)) {
        end.last = &stretch;
        end.complete = false;
        return end;
      }
    }
    if (stretch.stop != ListStop::kRunsOn) {
      end.last = &stretch;
      return end;
    }
    line = stretch.nextLine;
    from = stretch.nextSlot;
  }
}
