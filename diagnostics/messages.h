#pragma once
// Every message the tool prints, one function each, with what it means. Each is one entry of the
// catalogue (kMessages): the log's exact text, which a real run prints, and the located
// diagnostic that a check reports instead (reporter.h). Messages marked "check only" describe
// mistakes that the formats accept without a word, and print nothing in a real run. Each
// function is told what the message is about: the subject, and the place where one applies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"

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
// Check only: a code without its text on its line takes the next line's first word as its text,
// and the pairs after it are read one word off, up to line lastLine.
void TablePairsShifted(Reporter& report, const Place& place, std::string_view code, std::string_view text,
                       std::uint64_t lastLine);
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
// Check only: the 240th pair (text at place), whose code is the space's and whose text is never
// read, has a text that could be used, while a later pair's (later, at laterPlace) cannot: pairs
// added before it moved the space's pair.
void SpacePairMoved(Reporter& report, const Place& place, std::string_view text, const Place& laterPlace,
                    std::string_view later);
// Check only, after the run: the project uses the 240th pair's text, which no pair supplies.
void SpacePairTextUsed(Reporter& report, const Place& place, std::string_view text);
// Check only, after the run: how many characters and names failed because of a missing or
// unreadable table.
void TableFailures(Reporter& report);

// --- The text encoder (at: the byte's index in the work buffer) ----------------------------

// A byte that the table has no code for, and what it belongs to.
struct UnconvertibleByte {
  char c = 0;
  std::string_view sequence;  // the valid UTF-8 sequence the byte begins or continues, if any
  std::size_t cut = 0;        // how many of its first bytes the line's prefix takes
  std::string failing;        // the bytes of it after those that the table has no code for
  bool repeat = false;        // an earlier byte of it failed, and was reported for the whole of it
  std::string_view utf8Text;  // a text of the table that is one UTF-8 character, if any
};
// A character the table has no code for (or whose code's low byte is 0): 00 takes its place.
void UnconvertibleCharacter(Reporter& report, const Subject& subject, std::size_t at, const UnconvertibleByte& byte);
// A bracket group naming no table record: 00 00 takes its place.
void UnknownName(Reporter& report, const Subject& subject, std::size_t at, std::string_view word);
// A bracket group of no known kind: it adds nothing.
void UnknownControlCode(Reporter& report, const Subject& subject, std::size_t at, std::string_view word);
// [PAUSE] without its value byte: 00 is used.
void MissingPauseValue(Reporter& report, const Subject& subject, std::size_t at);
// Check only: a group holds a "[" before its "]", as in [WAIT[END]: the inner group is swallowed.
void GroupInsideGroup(Reporter& report, const Subject& subject, std::size_t at, std::size_t inner);
// Check only: a two-letter group such as [HP] is raw hex bytes, even when the table has the name.
void TwoLetterGroupIsHex(Reporter& report, const Subject& subject, std::size_t at, std::string_view word);
// A PAUSE value or a raw byte group's word with characters that are no hex digits.
void NotAHexNumber(Reporter& report, const Subject& subject, std::size_t at, std::string_view word,
                   std::uint32_t value);

// --- The files of the run ------------------------------------------------------------------

// The image cannot be opened for update: a real run stops before writing anything.
void CantOpenImage(Reporter& report);
// A write into the image failed: the image must not be used. (A check writes nothing.)
void CantWriteImage(Reporter& report);
// The script cannot be opened: a real run stops before writing anything.
void CantOpenScript(Reporter& report);
// The pointer list cannot be opened (a real run says so for every written entry).
void CantOpenPointerList(Reporter& report);
// The enemy names or the menus are missing: that pass does nothing.
void CantOpenEnemies(Reporter& report);
void CantOpenMenus(Reporter& report);
// No memory is left: the run stops.
void OutOfMemory();
// Standard output could not be written in full (what: which output; reason: the system's, or
// empty): one line on standard error.
enum class Output : std::uint8_t { kLog, kCheck, kPatch, kHelp };
void OutputNotWritten(Output what, std::string_view reason);
// Check only: the file is saved as UTF-16 or UTF-32 (encoding: which), which the tool cannot
// read; nothing else is reported of it.
void WideTextFile(Reporter& report, SourceFile file, std::string_view encoding);
// An image (test.gba, or clean.gba in a check) stays locked by another process after a short
// wait: a real run stops before writing anything; a check does not read it.
void ImageLocked(Reporter& report, SourceFile image);
// test.gba and clean.gba are one file under two names (a link): a real run stops before writing
// anything, since it would write into the clean copy.
void ImagesAreOneFile(Reporter& report);
// Check only: an image (test.gba or clean.gba) larger than the largest cartridge (limit).
void ImageTooLarge(Reporter& report, SourceFile image, std::uint64_t size, std::uint64_t limit);
// Why an image could not be opened, as a message's reason: the system's error text for
// OpenFailure::kSystem, else what the file is.
std::string OpenFailureReason(OpenFailure failure, int error);
// Check only: clean.gba is there but cannot be read (failure, with the system's error number
// for OpenFailure::kSystem): the room is read from test.gba instead.
void CleanImageUnreadable(Reporter& report, OpenFailure failure, int error);

// --- Entries and slots (subject: the entry, on its line) -----------------------------------

// Check only: the marker "-E:" does not end at the file's prefix length, so the line is a
// comment taken as an entry, has a label of the wrong width or starts with a byte-order mark.
void MarkerNotAtPrefix(Reporter& report, const Subject& subject, std::size_t markerEnd, std::size_t prefix);
// Check only: the file's last line has no line end, so it is not read (what: its kind).
void LastLineDropped(Reporter& report, const Place& line, std::string_view what);
// Check only: the line is over 4999 characters long; what follows is read as a line of its own.
void LineSplit(Reporter& report, const Subject& subject);
// Check only: a written script entry that does not end with [END] (FF 00).
void EntryWithoutEnd(Reporter& report, const Subject& subject);
// Check only: a written script entry has `after` bytes after its last [END] (FF 00).
void EndCodeNotLast(Reporter& report, const Subject& subject, std::uint64_t after);
// An enemy name longer than its field: cut to 8 bytes. line is the whole line as read.
void EnemyNameTooLong(Reporter& report, const Subject& subject, std::string_view line, std::uint64_t count);
// A menu text longer than its slot: cut to the slot's width.
void MenuTextTooLong(Reporter& report, const Subject& subject, std::string_view line, std::uint64_t count,
                     std::uint64_t width);
// A header line without its three numbers: the block declares no slots.
void BadBlockHeader(Reporter& report, const Place& header, std::string_view line);
// Check only: a slot line holds BLOCKSTART, so the block's count ran past its lines.
void HeaderInsideBlock(Reporter& report, const Subject& subject);
// Check only: slot `slot` of the block at headerLine has its delimiter at column `own`, where
// the block's slot lines have it at `expected`, so its prefix (`prefix`) takes text.
void MenuDelimiterMoved(Reporter& report, const Place& line, std::uint64_t slot, std::uint64_t headerLine,
                        std::uint64_t own, std::uint64_t expected, std::string_view prefix);
// Check only: a line read as slot `slot` does not look like its block's slot lines (such as
// `example`): the header declares `declared` slots, and the lines suggest `suggested`.
void MenuSlotOutOfShape(Reporter& report, const Place& line, std::uint64_t slot, std::uint64_t headerLine,
                        std::uint64_t declared, std::uint64_t suggested, std::string_view example);
// Check only: a line outside every block looks like a slot line with a label no slot has; the
// block right above (at headerLine, 0 for none) declares `declared` slots, and with the lines
// after it the lines suggest `suggested`.
void MenuLineOutsideBlocks(Reporter& report, const Place& line, std::uint64_t headerLine, std::uint64_t declared,
                           std::uint64_t suggested);

// --- The pointer list (place: where in pointers1.dat) --------------------------------------

// Check only: the entry has no line in the pointer list: nothing points to its text.
void NoPointerLine(Reporter& report, const Subject& subject, std::uint64_t lines);
// Check only: a token that is no hex number ends the entry's list before its FFFFFFFF. readAs:
// the part of the token's word before it that was read as a number, the slot `slot`; place: the
// word's start.
void NotAPointer(Reporter& report, const Subject& subject, const Place& place, std::string_view token,
                 std::string_view readAs, std::uint32_t slot);
// Check only: the list has `extra` lines with slots that belong to no entry of the script's
// `entries`, the first of them at place.
void ListLongerThanScript(Reporter& report, const Place& place, std::uint64_t entries, std::uint64_t extra);
// Check only: the list has no FFFFFFFF on its line and runs on into the next.
void ListRunsOn(Reporter& report, const Subject& subject, const Place& place);

// --- Writes into the image -----------------------------------------------------------------

// Check only: the thing being written now writes bytes [first, last] that earlier, the latest
// earlier writer of its kind there, wrote.
void Collision(Reporter& report, const WriteThing& later, const WriteThing& earlier, std::uint64_t first,
               std::uint64_t last);
// Check only: a pointer slot that an earlier slot of its entry's list, at the same offset, already
// wrote: it is listed twice, and gets the same address again (a note).
void SlotListedTwice(Reporter& report, const WriteThing& later, const WriteThing& earlier);
// Check only: a write past the image's end grows it.
void PastImageEnd(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t imageSize);
// Check only: a write past the largest cartridge's end (limit), which the game cannot see.
void PastCartridge(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t limit);
// Check only: a write up to end that begins inside the cartridge header, [0, headerEnd).
void WriteIntoHeader(Reporter& report, const WriteThing& thing, std::uint64_t end, std::uint64_t headerEnd);

// --- The script's room in the game (check only; room: what the check found) ---------------

// The script ends at scriptEnd, past its room's end: entry (on its marker line) is the first
// whose text crosses it, and column is that of the character whose bytes include the first byte
// past it.
void ScriptOverRoom(Reporter& report, const Subject& entry, std::uint64_t column, const RoomTally& room,
                    std::uint64_t scriptEnd);
// A note: the script ends at scriptEnd, inside the filler after the original script area.
void ScriptInFiller(Reporter& report, const RoomTally& room, std::uint64_t scriptEnd);
// An original text [first, last] that the game still points to after the run (the empty
// entry's, or, with emptyEntry null, that of the pointer-list line at place past the script's
// entries) is overwritten by the text of writer.
void OriginalTextOverwritten(Reporter& report, const Place& place, const Subject* emptyEntry, std::uint64_t first,
                             std::uint64_t last, const Subject& writer);
// A slot (at place in the pointer list) that holds value, which points into no image, while
// most of the list's slots point to texts.
void SlotWithoutTarget(Reporter& report, const Place& place, std::uint32_t slot, std::uint32_t value);
// A slot whose target starts no text: it lies inside the text [textStart, textEnd) (inside), or
// no end code follows it within 64 KiB.
void SlotTargetNoText(Reporter& report, const Place& place, std::uint32_t slot, std::uint64_t target, bool inside,
                      std::uint64_t textStart, std::uint64_t textEnd);
// Two slots of the entry of the pointer-list line at place point to different original texts
// with different bytes.
void EntrySlotsDisagree(Reporter& report, const Place& place, std::uint32_t slot, std::uint64_t target,
                        std::uint32_t otherSlot, std::uint64_t otherTarget);
// test.gba already holds this run's texts where `matched` of the `entries` written entries' slots
// point: it was not restored from the clean copy (cleanRead: the room is read from clean.gba).
void ImageAlreadyInserted(Reporter& report, std::uint64_t matched, std::uint64_t entries, bool cleanRead);
// test.gba's slots of `moved` of the written entries differ from clean.gba's.
void ImageNotRestored(Reporter& report, std::uint64_t moved, std::uint64_t entries);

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

// --- The catalogue -------------------------------------------------------------------------

// Every message above that prints or reports anything, in the order above.
std::span<const MessageKind> MessageCatalogue();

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
// An image stays locked by another process (a run writing it) after a short wait.
void PatchImageLocked(std::string_view image);
// test.gba and clean.gba are one file under two names (a link): there is nothing to compare.
void PatchImagesAreOneFile(std::string_view test, std::string_view clean);
// The one-line reasons of the patch mode's usage errors.
std::string PatchWithCheck();
std::string PatchGivenTwice();
std::string PatchWithoutFile();
