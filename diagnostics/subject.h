#pragma once
// What a message is about: a place in an input file, and the entry, name or slot being worked
// on there. The part of the run that finds a problem makes its subject and passes it on; the
// reporter keeps none.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diagnostics/source_files.h"

// A place in an input file: physical line (from 1; 0 when no line applies) and column (from
// 1), with the text of the line (or of the part of it that was read) for the echo.
struct Place {
  SourceFile file = SourceFile::kNone;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string_view text;         // the line as read, without its line end
  std::uint64_t textColumn = 1;  // the column of text's first byte
};

// What an entry's messages name it by.
enum class EntryKind : std::uint8_t { kNone, kScript, kEnemy, kMenu };

struct Subject {
  Place line;                    // the line worked on; column: that of its first byte read
  std::uint64_t workColumn = 1;  // the column of the work buffer's first byte in it
  EntryKind kind = EntryKind::kNone;
  std::uint64_t index = 0;      // the entry's index, or the menu slot's number
  std::string_view label;       // the characters before "-E:" on its line
  std::uint64_t blockLine = 0;  // a menu slot's block header line
};

// The place of byte index `at` of the work buffer.
inline Place WorkPlace(const Subject& subject, std::size_t at) {
  Place place = subject.line;
  place.column = subject.workColumn + at;
  return place;
}

// The same subject, with its place moved to column `column` of its line.
inline Place PlaceAt(const Subject& subject, std::uint64_t column) {
  Place place = subject.line;
  place.column = column;
  return place;
}

// How a marker line's label breaks the sequence of the labels before it: it repeats the one
// before, skips one, stands swapped with the next line's, or is any other number.
enum class LabelBreak : std::uint8_t { kRepeated, kSkipped, kSwapped, kOther };

// How a pointer-list line breaks the order of the game's texts that the lines around it follow:
// it stands swapped with the next line, stands among lines it does not belong to, or comes
// right after a deleted line.
enum class ListOrderBreak : std::uint8_t { kSwapped, kMoved, kDeleted };

// How the table shows that pairs added before the 240th moved the space's pair: a later pair's
// text is a placeholder no group reaches ("(space)"), or names the space ("SPACE"), or the codes
// around the 240th rise one by one but for a pair added among them.
enum class SpaceEvidence : std::uint8_t { kPlaceholder, kSpaceName, kCodeOrder };

// What the run writes into the image for a subject.
enum class ThingKind : std::uint8_t { kEntryText, kPointerSlot, kEnemyField, kMenuSlot };
struct WriteThing {
  ThingKind kind;
  const Subject& subject;  // the entry, and where it stands (a slot: at its number in the list)
  std::uint64_t offset;
};
