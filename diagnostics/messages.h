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

#include "diagnostics/reporter.h"
#include "diagnostics/run_tally.h"
#include "diagnostics/subject.h"

// A byte that the table has no code for, and what it belongs to (UnconvertibleCharacter).
struct UnconvertibleByte {
  char c = 0;
  std::string_view sequence;  // the valid UTF-8 sequence the byte begins or continues, if any
  std::size_t cut = 0;        // how many of its first bytes the line's prefix takes
  std::string failing;        // the bytes of it after those that the table has no code for
  bool repeat = false;        // an earlier byte of it failed, and was reported for the whole of it
  std::string_view utf8Text;  // a text of the table that is one UTF-8 character, if any
};

// The messages of the run, one function per row of the catalogue, in its order.
#define QV_MESSAGE(name, stableName, severity, log, located, parameters) void name parameters;
#include "diagnostics/message_list.def"
#undef QV_MESSAGE

// After the run, in a check: how many characters and names failed because of a missing or
// unreadable table, as a note of the table's diagnostic.
void TableFailures(Reporter& report);

// --- The command line ----------------------------------------------------------------------

// The one-line reasons of a usage error.
std::string UnknownOption(std::string_view option);
std::string SecondFolder(std::string_view first, std::string_view second);
std::string CannotEnterFolder(std::string_view folder, std::string_view reason);

// --- The check's summary -------------------------------------------------------------------

// Prints the diagnostics, then the summary; returns the check's exit status (0 when nothing
// was reported, 1 otherwise).
int PrintCheckResult(Reporter& report, const RunTally& tally);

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
// The one-line reasons of the patch mode's usage errors.
std::string PatchWithCheck();
std::string PatchGivenTwice();
std::string PatchWithoutFile();
