#pragma once
// Every message the tool prints, with what it means. The messages of the run are the catalogue's
// rows (message_list.def), one function each: the log's exact text, which a real run prints, and
// the located diagnostic that a check reports instead (reporter.h). Each function is told what
// the message is about: the subject, and the place where one applies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/run_tally.h"
#include "diagnostics/subject.h"

// An original text, from its first byte to its last.
struct TextRange {
  std::uint64_t first;
  std::uint64_t last;
  std::string reads;  // how the text begins, decoded as a dump decodes it; "" when not known
};

// What the two slots of an entry-slots-disagree show after the run: the text of the line's own
// entry (lineWritten), or, for an empty entry's line (lineEmpty) or a line past the script, each
// the text of the entry whose list sets it (null: it keeps its original text).
struct SlotsAfterRun {
  bool lineWritten = true;
  bool lineEmpty = false;
  const Subject* firstSetBy = nullptr;
  const Subject* otherSetBy = nullptr;
};

// A byte that the table has no code for, and what it belongs to (UnconvertibleCharacter).
struct UnconvertibleByte {
  char c = 0;
  std::string_view sequence;  // the valid UTF-8 sequence the byte begins or continues, if any
  std::size_t cut = 0;        // how many of its first bytes the line's prefix takes
  std::string failing;        // the bytes of it after those that the table has no code for
  bool repeat = false;        // an earlier byte of it failed, and was reported for the whole of it
  std::string_view utf8Text;  // a text of the table that is one UTF-8 character, if any
  bool spaceWithoutPair = false;  // c is the space, and the table has too few pairs for its own
  std::uint64_t pairs = 0;        // the pairs it has
};

// What a project file's value is, where one is malformed, missing or one too many
// (ProjectBadValue).
enum class ProjectValue : std::uint8_t {
  kDecimal, kPositive, kCode, kCodeOrRange, kControlCode, kOffset, kStableName, kFileLine
};
enum class ValueProblem : std::uint8_t { kMalformed, kMissing, kExtra };
// Why a setting of the project file cannot be applied (ProjectSettingUnusable).
enum class Unusable : std::uint8_t { kNoSuchCode, kNoCodeInRange, kControlCodeWidth, kNoBox, kEmptyArea };
// What the game does at one of its own control codes (ProjectCodeOfTheGame).
enum class GameCode : std::uint8_t { kEnd, kLine, kWindow, kPause, kSize, kName };
// What a line of text is shown in: the text box, an enemy's name field or a menu slot
// (LineTooWide).
enum class ShownIn : std::uint8_t { kTextBox, kEnemyField, kMenuSlot };

// What a free area overlaps (FreeAreaUnusable): [first, last] of it. kOtherArea: the area of
// line `line`; kWritten: a byte the run writes as `written`; kOriginalText: a text that the game
// still points to, listed on line `line` of the pointer list; kNotFiller: the first byte that is
// not the area's first (value, in the clean image when clean), or a first byte neither FF nor 00.
enum class AreaProblem : std::uint8_t { kHeader, kRoom, kOtherArea, kWritten, kOriginalText, kNotFiller };
struct AreaConflict {
  AreaProblem problem = AreaProblem::kHeader;
  std::uint64_t start = 0;  // the area, END exclusive
  std::uint64_t end = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t line = 0;
  ThingKind written = ThingKind::kPointerSlot;
  std::uint8_t value = 0;
  std::uint8_t filler = 0;  // kNotFiller: the area's first byte
  bool clean = false;
};
// What the room's overflow error suggests: runs of filler [start, end) of one value that could be
// free areas, the largest first, and the image's size (below the largest cartridge, the expansion
// past its end is suggested too); none when the project names areas already.
struct FillerRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t value = 0;
};
struct AreaAdvice {
  bool suggest = false;
  std::vector<FillerRun> filler;
  std::uint64_t imageSize = 0;
  std::uint64_t largest = 0;  // the largest cartridge's size
};

// The messages of the run, one function per row of the catalogue, in its order.
#define QV_MESSAGE(name, stableName, severity, log, located, parameters) void name parameters;
#include "diagnostics/message_list.def"
#undef QV_MESSAGE

// After the run, in a check: how many characters and names failed because of a missing or
// unreadable table, as a note of the table's diagnostic.
void TableFailures(Reporter& report);

// Why an image could not be opened, as a message's reason: the system's error text for
// OpenFailure::kSystem, else what the file is.
std::string OpenFailureReason(OpenFailure failure, int error);

// Standard output could not be written in full (what: which output; reason: the system's, or
// empty): one line on standard error.
enum class Output : std::uint8_t { kLog, kCheck, kPatch, kDump, kHelp };
void OutputNotWritten(Output what, std::string_view reason);

// --- The command line ----------------------------------------------------------------------

// The one-line reasons of a usage error.
std::string UnknownOption(std::string_view option);
std::string SecondFolder(std::string_view first, std::string_view second);
std::string CannotEnterFolder(std::string_view folder, std::string_view reason);

// --- The check's summary -------------------------------------------------------------------

// Prints the diagnostics, then the summary; returns the check's exit status (0 when nothing
// was reported, 1 otherwise).
int PrintCheckResult(Reporter& report, const RunTally& tally);

// A real run's log line for a free area that received texts, printed after the entries' lines
// as they are: "\nfree START-END: N bytes, line FIRST to line LAST, M bytes left" (the entries
// as the entries' lines number them). A check's summary says the same.
void LogFreeAreaUsed(const Reporter& report, const AreaTally& area);

// --- The catalogue -------------------------------------------------------------------------

// Every message of the catalogue, in its order.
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

// --- The dump mode -------------------------------------------------------------------------
//
// qv_insert --dump: one line on standard output when the dump is written; otherwise one
// diagnostic, "file: error: message", on standard error, named as for the patch mode. A dump
// that cannot be written or moved into place says so as a patch does (PatchNotWritten,
// PatchNotReplaced).

// The dump is written: one entry for each of the pointer list's `entries` lines, `withText` of
// them with their original text, read from image and decoded with table.
void DumpWritten(std::string_view dump, std::uint64_t entries, std::uint64_t withText, std::string_view image,
                 std::string_view table);
// The image that the original texts are read from (clean.gba, or test.gba without it) cannot be
// opened or read.
void DumpImageUnreadable(std::string_view image, std::string_view reason);
// The table to decode with cannot be opened or read.
void DumpTableUnreadable(std::string_view table, std::string_view reason);
// The pointer list cannot be opened or read: it says which texts the dump holds.
void DumpPointerListUnreadable(std::string_view list, std::string_view reason);
// The dump's name is that of a file of the project (file, what it is): nothing is written over it.
void DumpWouldReplaceProjectFile(std::string_view dump, std::string_view file, std::string_view what);
// The text decoded for entry (its label) would not convert back to the original's bytes: a fault
// of the tool; nothing is written.
void DumpFailedItsTest(std::string_view dump, std::string_view label);
// The one-line reasons of the dump mode's usage errors.
std::string DumpWithOtherMode(std::string_view option);
std::string DumpGivenTwice();
std::string DumpWithoutFile();
std::string TableGivenTwice();
std::string TableWithoutFile();
std::string TableWithoutDump();
std::string AllWithoutCheck();
