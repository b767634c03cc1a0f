#pragma once
// Every message the tool prints, one function each, with what it means. A real run prints the
// log's text exactly as it stands here; a check adds the same problem as a located diagnostic
// (reporter.h). Messages marked "check only" describe mistakes that the formats accept without
// a word, and print nothing in a real run. The place is the reporter's line being worked on,
// unless a function takes one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "encoding/reporter.h"

// --- The character table -------------------------------------------------------------------

// The table file cannot be opened or read: the table stays empty, every character converts to
// 00 and every name to 00 00.
void CantOpenTable(Reporter& report);
// More than 500 pairs: the rest of the file is not read.
void TooManyTableEntries(Reporter& report, const Place& place);
// A text word longer than 499 bytes is cut to 499.
void TableTextTooLong(Reporter& report, const Place& place);
// Check only: the first three bytes, skipped as a byte-order mark, are not one.
void TableWithoutByteOrderMark(Reporter& report, const Place& place, std::string_view lost);
// Check only: a pair's code and text stand on different lines, so every later pair is shifted.
void TablePairsShifted(Reporter& report, const Place& place, std::string_view code, std::string_view text);
// Check only: fewer than 240 pairs, so the space (the 240th pair's) has no code.
void TableWithoutSpace(Reporter& report, std::uint64_t pairs);
// Check only: the last pair ends the file with no line end after it, so it is not counted.
void TableLastPairLost(Reporter& report, const Place& place, std::string_view text);
// Check only: a name with lower-case letters can never match a bracket group, whose words are
// upper-cased before they are looked up. (file: the table file's text; offset: the name's place)
void TableNameNeverMatches(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view name);
// Check only: a text of several bytes that no group can reach: two bytes (a two-character group
// is raw hex bytes), or not starting with a letter.
void TableTextUnreachable(Reporter& report, std::string_view file, std::uint64_t offset, std::string_view text);
// Check only, after the run: how many characters and names failed because of a missing or
// shifted table.
void TableFailures(Reporter& report);

// --- The text encoder (at: the byte's index in the work buffer) ----------------------------

// A character the table has no code for (or whose code's low byte is 0): 00 takes its place.
void UnconvertibleCharacter(Reporter& report, std::size_t at, char c);
// A bracket group naming no table record: 00 00 takes its place.
void UnknownName(Reporter& report, std::size_t at, std::string_view word);
// A bracket group of no known kind: it adds nothing.
void UnknownControlCode(Reporter& report, std::size_t at, std::string_view word);
// [PAUSE] without its value byte: 00 is used.
void MissingPauseValue(Reporter& report, std::size_t at);
// Check only: a group holds a "[" before its "]", as in [WAIT[END]: the inner group is swallowed.
void GroupInsideGroup(Reporter& report, std::size_t at, std::size_t inner);
// Check only: a two-letter group such as [HP] is raw hex bytes, even when the table has the name.
void TwoLetterGroupIsHex(Reporter& report, std::size_t at, std::string_view word);

// --- The files of the run ------------------------------------------------------------------

// The image cannot be opened for update: a real run stops before writing anything.
void CantOpenImage(Reporter& report);
// A write into the image failed: the image must not be used.
void CantWriteImage(Reporter& report);
// The script cannot be opened: a real run stops before writing anything.
void CantOpenScript(Reporter& report);
// The pointer list cannot be opened (a real run says so for every written entry).
void CantOpenPointerList(Reporter& report, std::string_view path);
// The enemy names or the menus are missing: that pass does nothing.
void CantOpenEnemies(Reporter& report);
void CantOpenMenus(Reporter& report);
// No memory is left: the run stops.
void OutOfMemory();

// --- Entries and slots ---------------------------------------------------------------------

// Check only: the marker "-E:" does not end at the file's prefix length, so the line is a
// comment taken as an entry, has a label of the wrong width or starts with a byte-order mark.
void MarkerNotAtPrefix(Reporter& report, std::size_t markerEnd, std::size_t prefix);
// Check only: the file's last line has no line end, so it is not read (file: its kind).
void LastLineDropped(Reporter& report, std::string_view what);
// Check only: the line is over 4999 characters long; what follows is read as a line of its own.
void LineSplit(Reporter& report);
// Check only: a written script entry that does not end with [END] (FF 00).
void EntryWithoutEnd(Reporter& report);
// An enemy name longer than its field: cut to 8 bytes. line is the whole line as read.
void EnemyNameTooLong(Reporter& report, std::string_view line, std::uint64_t count);
// A menu text longer than its slot: cut to the slot's width.
void MenuTextTooLong(Reporter& report, std::string_view line, std::uint64_t count, std::uint64_t width);
// A header line without its three numbers: the block declares no slots.
void BadBlockHeader(Reporter& report, std::string_view line);
// Check only: a slot line holds BLOCKSTART, so the block's count ran past its lines.
void HeaderInsideBlock(Reporter& report);

// --- The pointer list (place: where in pointers1.dat) --------------------------------------

// Check only: the entry has no line in the pointer list: nothing points to its text.
void NoPointerLine(Reporter& report, std::uint64_t lines);
// Check only: a token that is no hex number ends the entry's list before its FFFFFFFF.
void NotAPointer(Reporter& report, const Place& place, std::string_view token);
// Check only: the list has no FFFFFFFF on its line and runs on into the next.
void ListRunsOn(Reporter& report, const Place& place);

// --- Writes into the image -----------------------------------------------------------------

enum class ThingKind : std::uint8_t { kEntryText, kPointerSlot, kEnemyField, kMenuSlot };
// One thing the run writes: an entry's text, a pointer slot, an enemy field or a menu slot.
struct WriteThing {
  ThingKind kind;
  EntryContext entry;
  Place place;  // without its text
  std::uint64_t offset;
};
// Check only: the thing being written now writes bytes [first, last] that earlier wrote.
void Collision(Reporter& report, const WriteThing& later, const WriteThing& earlier, std::uint64_t first,
               std::uint64_t last);
// Check only: a write past the image's end grows it.
void PastImageEnd(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t imageSize);
// Check only: a write past 0x2000000, which no cartridge reaches.
void PastCartridge(Reporter& report, const WriteThing& thing, std::uint64_t end);

// --- The log of pointer patching -----------------------------------------------------------

// One entry's log line, written out in one piece: "\nline %03X:" with the entry index, then
// "loc:%08X    %08X" with the address and the slot for every slot. A check prints none. A long
// script logs a header per entry and an item per slot, so the items are formatted here by hand,
// exactly as those printf formats would print them.
struct EntryLog {
  char text[4096];
  std::size_t length = 0;

  // Upper-case hex digits of value, at least minDigits of them.
  void PutHex(std::uint64_t value, std::size_t minDigits) {
    char digits[16];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    for (std::size_t pad = n; pad < minDigits; ++pad) text[length++] = '0';
    while (n > 0) text[length++] = digits[--n];
  }
  void Put(const char* bytes, std::size_t count) {
    std::memcpy(text + length, bytes, count);
    length += count;
  }
};

inline void EntryLogFlush(EntryLog& log) {
  if (log.length > 0) std::fwrite(log.text, 1, log.length, stdout);
  log.length = 0;
}

inline void EntryLogHeader(EntryLog& log, const Reporter& report, std::uint64_t entryIndex) {
  if (report.Checking()) return;
  log.Put("\nline ", 6);
  log.PutHex(entryIndex, 3);
  log.Put(":", 1);
}

// Only in a real run: a check prints no log.
inline void EntryLogSlot(EntryLog& log, std::uint32_t address, std::uint32_t slot) {
  if (log.length + 32 > sizeof log.text) EntryLogFlush(log);
  log.Put("loc:", 4);
  log.PutHex(address, 8);
  log.Put("    ", 4);
  log.PutHex(slot, 8);
}

// --- The command line ----------------------------------------------------------------------

// What --help, --version and a usage error print.
std::string HelpText();
std::string VersionText();
std::string UsageText();
// The one-line reasons of a usage error.
std::string UnknownOption(std::string_view option);
std::string SecondFolder(std::string_view first, std::string_view second);
std::string CannotEnterFolder(std::string_view folder, std::string_view reason);
// A usage error: "qv_insert: reason" and the usage, on standard error.
void PrintUsageError(std::string_view reason);

// --- The check's summary -------------------------------------------------------------------

// Prints the diagnostics, then the summary; returns the check's exit status (0 when nothing
// was reported, 1 otherwise).
int PrintCheckResult(Reporter& report);

// --- The patch mode ------------------------------------------------------------------------
//
// qv_insert --patch: one line on standard output when the patch is written; otherwise one
// diagnostic, "file: error|warning: message", on standard error. Files are named as the user
// sees them: "FOLDER/clean.gba" with a folder, the patch by the name it was given.

// An image of a patch, for the line that reports it.
struct PatchImage {
  std::string_view name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The patch is written: its name and size, and the two images' sizes and CRC32s.
void PatchWritten(std::string_view patch, std::uint64_t patchSize, const PatchImage& clean, const PatchImage& test);
// clean.gba cannot be opened or read (it is the player's copy too, so its name is fixed).
void PatchCleanImageUnreadable(std::string_view clean, std::string_view reason);
// test.gba cannot be opened or read.
void PatchTestImageUnreadable(std::string_view test, std::string_view reason);
// An image larger than a cartridge can be (0x2000000 bytes): nothing more is read. test.gba
// grows so from a slot or menu offset with a typo.
void PatchImageTooLarge(std::string_view image, std::uint64_t size, std::uint64_t limit, bool isTest);
// Warning: test.gba is clean.gba, byte for byte; no patch is written.
void PatchNothingToRelease(std::string_view test, std::string_view clean);
// The patch could not be written beside its place; any old patch is as it was.
void PatchNotWritten(std::string_view patch, std::string_view reason);
// The patch made does not give test.gba from clean.gba: a fault of the tool; nothing written.
void PatchFailedItsTest(std::string_view patch);
// The written patch could not be moved over the old one; the old one is as it was.
void PatchNotReplaced(std::string_view patch, std::string_view reason);
// The patch's name is that of one of the images: nothing is written over it.
void PatchWouldReplaceImage(std::string_view patch, std::string_view image);
// The one-line reasons of the patch mode's usage errors.
std::string PatchWithCheck();
std::string PatchGivenTwice();
std::string PatchWithoutFile();
