#pragma once
// The ROM image "test.gba", opened for update in place: the tool never creates or truncates it,
// it only writes bytes at given file offsets; writing past its end lengthens it, as file writes
// do (the gap reads as zero).
//
// The image is held in memory while the run writes into it: its first 32 MiB (the largest
// cartridge), page by page (4 KiB) as writes first touch them. A page that a write covers from
// its start on needs none of the file's bytes yet: the text, written in one stream, fills its
// pages and is never read. Any other page is read when first written, with the unread pages
// around it (64 KiB at a time: pointer slots lie close together), and a page written from its
// start gets the file's rest when a write leaves a gap in it or at the close. Every write goes
// into memory in the order of the run, and when the image is closed only the pages that
// changed are written back, each run of them in one write. A write at or past 32 MiB (a typo'd
// offset, or an image that an earlier typo grew) is kept in run order and carried out after
// the pages, so that no offset can make the run hold gigabytes.
//
// The file is not mapped into memory instead. Written into directly, a mapping was the one
// faster design measured (0.8 to 1.0 times a whole run's time at 12,000 and 100,000 entries),
// but it changes the file before the run is done, and a run that stops (an input it cannot
// read, a process killed) must leave the image as it was. With the writes kept and carried out
// through the mapping at the close, nothing of the mapped file read or written back, a run took
// 0.9 to 1.3 times as long as this, and a copy-on-write mapping read in place of the file 1.0
// to 1.3 times: the pages' copies cost less here than the faults and the mapping's upkeep.
//
// Every file call is checked. An image whose size cannot be measured does not open; any later
// failure is reported once as "Couldn't write test.gba!" when the image is closed, and makes
// the run's exit status -1.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "diagnostics/source_files.h"
#include "encoding/file_calls.h"
#include "insertion/cartridge.h"

// The image is held in memory up to the largest cartridge's end.
constexpr std::uint64_t kRomInMemory = kLargestCartridge;

struct RomImage {
  const FileCalls* io = &kStdioFileCalls;  // the calls it makes on its file
  std::FILE* file = nullptr;  // null once closed
  std::uint64_t size = 0;     // the file's size when it was opened
  bool writable = false;      // opened for update: takes writes
  // Offsets [0, held) of the image as the run has written it so far: the file's bytes, then
  // zeros and written bytes where the run grew it. Allocated when first needed.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t held = 0;
  // What each 4 KiB page of bytes holds.
  enum PageState : std::uint8_t {
    kUnread,      // nothing yet
    kFilling,     // written from its start on, filled[page] bytes; the file's rest not read yet
    kRead,        // the file's bytes, unchanged
    kChanged,     // changed, every byte of it known
    kUnreadable,  // the file's bytes could not be read: never written back
  };
  std::vector<std::uint8_t> pages;
  std::vector<std::uint16_t> filled;

  // Writes at or past kRomInMemory, in run order; bytes in farBytes from dataAt on, or zeros.
  struct FarWrite {
    std::uint64_t offset;
    std::uint64_t count;
    std::uint64_t dataAt;
  };
  std::vector<FarWrite> far;
  std::vector<std::uint8_t> farBytes;
  bool failed = false;  // a write could not be carried out
  // Why the last open failed, and the system's error number for OpenFailure::kSystem.
  OpenFailure failure = OpenFailure::kNone;
  int openError = 0;

  RomImage() = default;
  RomImage(const RomImage&) = delete;
  RomImage& operator=(const RomImage&) = delete;
  ~RomImage();
};

// Opens an existing image for binary update, with an exclusive lock on it (image_lock.h); false
// when it cannot be opened, is no file, stays locked by another process or its size cannot be
// measured (then nothing is open, and rom.failure says why). A device or a pipe is never opened.
bool OpenRomImage(RomImage& rom, const char* path, const FileCalls& io = kStdioFileCalls);

// Opens an image only to read it, for a check, with a shared lock on it; false as above. It
// takes no writes (each fails the image).
bool OpenRomImageToRead(RomImage& rom, const char* path, const FileCalls& io = kStdioFileCalls);

// Whether a real run could open the file at path for update; nothing is written. locked, when
// given, tells whether another program refused it (it has the file open); error, the system's
// error number when it cannot be opened.
bool RomImageIsWritable(const char* path, bool* locked = nullptr, int* error = nullptr);

// The image's size as the run has made it: the larger of the original size and the end of the
// last write.
std::uint64_t RomSize(const RomImage& rom);

// The file's bytes [offset, offset + out.size()) as they were when it was opened, whatever the
// run has written since. False when they are not wholly inside the file as opened or cannot be
// read. Bytes that the run has not changed are read through memory, 64 KiB of the file at a
// time and each once, so that many small reads cost no call each; those it has changed are
// read from the file, which keeps them until the image is closed.
bool ReadOriginal(RomImage& rom, std::uint64_t offset, std::span<std::uint8_t> out);

// The same bytes read from the file into out, without holding them in memory: for a pass over
// much of the image that reads each byte once (the run's writes reach the file only when the
// image is closed, so the file holds the original bytes). False as ReadOriginal.
bool ReadOriginalOnce(RomImage& rom, std::uint64_t offset, std::span<std::uint8_t> out);

// The same bytes where they are in memory, for many small reads without a copy each: null when
// they are not wholly inside the file as opened and its first 32 MiB, when the run has changed
// any of them, or when they cannot be read (then ReadOriginal may still read them).
const std::uint8_t* ViewOriginal(RomImage& rom, std::uint64_t offset, std::uint64_t count);

// Writes bytes at offset.
void WriteAt(RomImage& rom, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// A field of width bytes at offset: zero-filled, then bytes (at most width of them) from its
// start.
void WriteField(RomImage& rom, std::uint64_t offset, std::uint64_t width, std::span<const std::uint8_t> bytes);

// Writes back what changed and closes the image (rom.file is null afterwards); false when any
// write, the flush or the close failed (the caller says so).
bool CloseRomImage(RomImage& rom);
