#include "insertion/rom_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <sys/stat.h>

#include "encoding/huge_pages.h"
#include "insertion/image_lock.h"

namespace {

// The largest offset a file can be written at.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr unsigned kPageBits = 12;
constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;
// A page's file bytes that must be read are read with those of the other unread pages of its
// 64 KiB: the pointer slots a run writes lie close together, so few reads fetch them all.
constexpr unsigned kBlockPages = 16;
constexpr std::uint64_t kNoData = std::numeric_limits<std::uint64_t>::max();

bool SeekTo(RomImage& rom, std::uint64_t offset) {
  return offset <= kMaxOffset && rom.io->seek(rom.file, static_cast<std::int64_t>(offset), SEEK_SET) == 0;
}

// Whether the file opened is a file, not a device or a pipe (which Windows tells only once it
// is open).
bool IsRegularFile(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status {};
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status {};
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

// The size is the end's offset; a file whose end cannot be found is no image the run can use.
bool Measure(const FileCalls& io, std::FILE* file, std::uint64_t& size) {
  if (io.seek(file, 0, SEEK_END) != 0) return false;
  const std::int64_t end = io.tell(file);
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

// Closes the file, which is forgotten whether or not the close succeeded.
bool CloseFile(RomImage& rom) {
  if (rom.file == nullptr) return true;
  UnlockImage(rom.file);
  const bool closed = rom.io->close(rom.file) == 0;
  rom.file = nullptr;
  return closed;
}

bool WriteBytes(RomImage& rom, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  return SeekTo(rom, offset) && rom.io->write(bytes, 1, static_cast<std::size_t>(count), rom.file) == count;
}

bool ReadBytes(RomImage& rom, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
  return SeekTo(rom, offset) && rom.io->read(bytes, 1, count, rom.file) == count;
}

bool WriteZeros(RomImage& rom, std::uint64_t offset, std::uint64_t count) {
  static constexpr std::array<std::uint8_t, 1 << 16> kZeros{};
  if (!SeekTo(rom, offset)) return false;
  while (count > 0) {
    const std::uint64_t chunk = std::min<std::uint64_t>(count, kZeros.size());
    if (rom.io->write(kZeros.data(), 1, static_cast<std::size_t>(chunk), rom.file) != chunk) return false;
    count -= chunk;
  }
  return true;
}

// The memory the image is held in, taken when first needed.
void Hold(RomImage& rom) {
  if (rom.bytes) return;
  rom.bytes.reset(new std::uint8_t[kRomInMemory]);  // left uninitialised: read or written before use
  AdviseHugePages(rom.bytes.get(), kRomInMemory);
  rom.pages.assign(kRomInMemory >> kPageBits, RomImage::kUnread);
  rom.filled.assign(kRomInMemory >> kPageBits, 0);
}

// Where the file's bytes in page end: at the page's end, or at the file's end within it.
std::uint64_t FileEndIn(const RomImage& rom, std::size_t page) {
  const std::uint64_t start = std::uint64_t{page} << kPageBits;
  return std::clamp(std::min(rom.size, kRomInMemory), start, start + kPageSize);
}

// Reads the file's bytes of page and of the unread pages around it in its 64 KiB, into
// memory, in one read. False when they cannot be read: then none of them is ever written back,
// so none of their bytes change.
bool ReadAround(RomImage& rom, std::size_t page) {
  const std::size_t blockStart = page - page % kBlockPages;
  std::size_t first = page;
  std::size_t last = page + 1;
  const auto unread = [&](std::size_t p) {
    return rom.pages[p] == RomImage::kUnread && (std::uint64_t{p} << kPageBits) < rom.size;
  };
  while (first > blockStart && unread(first - 1)) --first;
  while (last < blockStart + kBlockPages && unread(last)) ++last;
  const std::uint64_t from = std::uint64_t{first} << kPageBits;
  const std::uint64_t to = FileEndIn(rom, last - 1);
  const bool read = ReadBytes(rom, from, rom.bytes.get() + from, static_cast<std::size_t>(to - from));
  for (std::size_t p = first; p < last; ++p) rom.pages[p] = read ? RomImage::kRead : RomImage::kUnreadable;
  return read;
}

// Reads the file's bytes of a page that the run has written from its start on, after those
// written; false when they cannot be read (then the page is never written back).
bool ReadRest(RomImage& rom, std::size_t page) {
  const std::uint64_t from = (std::uint64_t{page} << kPageBits) + rom.filled[page];
  const std::uint64_t to = FileEndIn(rom, page);
  const bool read = from >= to || ReadBytes(rom, from, rom.bytes.get() + from, static_cast<std::size_t>(to - from));
  rom.pages[page] = read ? RomImage::kChanged : RomImage::kUnreadable;
  return read;
}

// Makes the pages that [offset, end) touches ready to take its bytes: a page that the write
// covers from its start on needs none of the file's bytes yet (text written in one stream
// covers whole pages, which are then never read); any other needs them now.
void Prepare(RomImage& rom, std::uint64_t offset, std::uint64_t end) {
  for (std::size_t page = static_cast<std::size_t>(offset >> kPageBits); (std::uint64_t{page} << kPageBits) < end;
       ++page) {
    const std::uint64_t start = std::uint64_t{page} << kPageBits;
    const auto partFrom = static_cast<std::uint16_t>(std::max(offset, start) - start);
    const auto partTo = static_cast<std::uint16_t>(std::min(end, start + kPageSize) - start);
    std::uint8_t& state = rom.pages[page];
    if (state == RomImage::kUnread && start >= rom.size) {
      state = RomImage::kChanged;  // past the file's end: nothing to read
    } else if (state == RomImage::kUnread && partFrom == 0) {
      state = RomImage::kFilling;
      rom.filled[page] = partTo;
    } else if (state == RomImage::kFilling && partFrom <= rom.filled[page]) {
      rom.filled[page] = std::max(rom.filled[page], partTo);
    } else if (state == RomImage::kFilling) {
      rom.failed = !ReadRest(rom, page) || rom.failed;
    } else if (state == RomImage::kUnread) {
      rom.failed = !ReadAround(rom, page) || rom.failed;
    }
    if (state == RomImage::kRead) state = RomImage::kChanged;
    if (state == RomImage::kFilling && start + rom.filled[page] >= FileEndIn(rom, page)) state = RomImage::kChanged;
    if (state == RomImage::kUnreadable) rom.failed = true;
  }
}

// count bytes at offset into the image, from bytes, or zeros when bytes is null: every case
// but the most common one.
void PutBytesSlowly(RomImage& rom, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  if (count == 0) return;
  if (!rom.writable || offset > kMaxOffset || count > kMaxOffset - offset) {
    // An image opened only to be read (or closed) takes no writes.
    rom.failed = true;
    return;
  }
  const std::uint64_t end = offset + count;
  if (offset < kRomInMemory) {
    const std::uint64_t heldEnd = std::min(end, kRomInMemory);
    Prepare(rom, offset, heldEnd);
    if (heldEnd > rom.held) {
      // Growing the image: whatever lies between its end and this write reads as zero.
      if (offset > rom.held) std::memset(rom.bytes.get() + rom.held, 0, static_cast<std::size_t>(offset - rom.held));
      rom.held = heldEnd;
    }
    const auto length = static_cast<std::size_t>(heldEnd - offset);
    if (bytes != nullptr) {
      std::memcpy(rom.bytes.get() + offset, bytes, length);
    } else {
      std::memset(rom.bytes.get() + offset, 0, length);
    }
  }
  if (end > kRomInMemory) {
    const std::uint64_t from = std::max(offset, kRomInMemory);
    rom.far.push_back({from, end - from, bytes != nullptr ? rom.farBytes.size() : kNoData});
    if (bytes != nullptr) rom.farBytes.insert(rom.farBytes.end(), bytes + (from - offset), bytes + count);
  }
}

void PutBytes(RomImage& rom, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  // Most writes are a few bytes into one page already changed, or text going on where it
  // stopped (and perhaps lengthening the image).
  const std::uint64_t end = offset + count;
  const auto page = static_cast<std::size_t>(offset >> kPageBits);
  if (rom.writable && offset <= rom.held && offset < end && end <= kRomInMemory && page == ((end - 1) >> kPageBits)) {
    std::uint8_t& state = rom.pages[page];
    const std::uint64_t start = std::uint64_t{page} << kPageBits;
    if (state == RomImage::kFilling && offset - start <= rom.filled[page]) {
      rom.filled[page] = std::max(rom.filled[page], static_cast<std::uint16_t>(end - start));
      if (rom.filled[page] == kPageSize) state = RomImage::kChanged;
    } else if (state != RomImage::kChanged) {
      PutBytesSlowly(rom, offset, bytes, count);
      return;
    }
    if (bytes != nullptr) {
      std::memcpy(rom.bytes.get() + offset, bytes, static_cast<std::size_t>(count));
    } else {
      std::memset(rom.bytes.get() + offset, 0, static_cast<std::size_t>(count));
    }
    rom.held = std::max(rom.held, end);
    return;
  }
  PutBytesSlowly(rom, offset, bytes, count);
}

// The changed pages, each run of them in one write, cut at the image's end. A page written
// from its start on gets the rest of its bytes from the file first.
bool WriteBackPages(RomImage& rom) {
  bool ok = true;
  for (std::size_t page = 0; page < rom.pages.size(); ++page) {
    if (rom.pages[page] == RomImage::kFilling) ok = ReadRest(rom, page) && ok;
  }
  const std::size_t pages = rom.pages.size();
  for (std::size_t page = 0; page < pages;) {
    if (rom.pages[page] != RomImage::kChanged) {
      ++page;
      continue;
    }
    std::size_t last = page;
    while (last < pages && rom.pages[last] == RomImage::kChanged) ++last;
    const std::uint64_t from = std::uint64_t{page} << kPageBits;
    const std::uint64_t to = std::min(std::uint64_t{last} << kPageBits, rom.held);
    ok = WriteBytes(rom, from, rom.bytes.get() + from, to - from) && ok;
    page = last;
  }
  return ok;
}

}  // namespace

RomImage::~RomImage() { CloseFile(*this); }

namespace {

bool OpenWith(RomImage& rom, const char* path, const char* mode, const FileCalls& io, bool writable) {
  CloseFile(rom);
  rom.io = &io;
  rom.size = 0;
  rom.writable = false;
  rom.held = 0;
  rom.bytes.reset();
  rom.far.clear();
  rom.farBytes.clear();
  rom.failed = false;
  rom.failure = OpenFailure::kNone;
  rom.openError = 0;
  // Asked before it is opened: opening a pipe to read waits for a writer.
  std::error_code unknown;
  const std::filesystem::file_type type = std::filesystem::status(path, unknown).type();
  if (type == std::filesystem::file_type::directory) {
    rom.failure = OpenFailure::kFolder;
    return false;
  }
  if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::none) {
    rom.failure = OpenFailure::kNotAFile;
    return false;
  }
  errno = 0;
  rom.file = io.open(path, mode);
  if (rom.file == nullptr) {
    rom.openError = errno;
    rom.failure = OpenRefusedByAnotherProgram(rom.openError) ? OpenFailure::kLocked : OpenFailure::kSystem;
    return false;
  }
  if (!IsRegularFile(rom.file)) {
    CloseFile(rom);
    rom.failure = OpenFailure::kNotAFile;
    return false;
  }
  // Locked before anything is measured or read: another run may be writing it.
  if (!LockImage(rom.file, writable ? ImageLock::kExclusive : ImageLock::kShared)) {
    CloseFile(rom);
    rom.failure = OpenFailure::kLocked;
    return false;
  }
  // Only the size found now is ever read: a file that grows meanwhile is not read without end.
  if (!Measure(io, rom.file, rom.size)) {
    CloseFile(rom);
    rom.size = 0;
    rom.failure = OpenFailure::kUnmeasured;
    return false;
  }
  rom.held = std::min(rom.size, kRomInMemory);
  if (writable) Hold(rom);
  rom.writable = writable;
  return true;
}

}  // namespace

bool OpenRomImage(RomImage& rom, const char* path, const FileCalls& io) { return OpenWith(rom, path, "rb+", io, true); }

bool OpenRomImageToRead(RomImage& rom, const char* path, const FileCalls& io) {
  return OpenWith(rom, path, "rb", io, false);
}

bool RomImageIsWritable(const char* path, bool* locked, int* error) {
  // Opened for update and closed at once, without a byte written: the file stays as it was,
  // modification time included. This asks exactly what a real run would find (a read-only
  // file, a folder, a file another program holds open on Windows).
  std::FILE* file = std::fopen(path, "rb+");
  if (file == nullptr) {
    const int why = errno;
    if (locked != nullptr) *locked = OpenRefusedByAnotherProgram(why);
    if (error != nullptr) *error = why;
    return false;
  }
  std::fclose(file);
  return true;
}

std::uint64_t RomSize(const RomImage& rom) {
  std::uint64_t size = std::max(rom.size, rom.held);
  for (const RomImage::FarWrite& w : rom.far) size = std::max(size, w.offset + w.count);
  return size;
}

const std::uint8_t* ViewOriginal(RomImage& rom, std::uint64_t offset, std::uint64_t count) {
  if (rom.file == nullptr || count == 0 || offset > rom.size || count > rom.size - offset ||
      offset + count > kRomInMemory) {
    return nullptr;
  }
  Hold(rom);
  const auto first = static_cast<std::size_t>(offset >> kPageBits);
  const auto last = static_cast<std::size_t>((offset + count - 1) >> kPageBits);
  for (std::size_t page = first; page <= last; ++page) {
    if (rom.pages[page] == RomImage::kUnread && !ReadAround(rom, page)) return nullptr;
    if (rom.pages[page] != RomImage::kRead) return nullptr;
  }
  return rom.bytes.get() + offset;
}

bool ReadOriginal(RomImage& rom, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (rom.file == nullptr || offset > rom.size || out.size() > rom.size - offset) return false;
  if (out.empty()) return true;
  const std::uint64_t end = offset + out.size();
  const std::uint64_t heldEnd = std::min(end, kRomInMemory);
  std::uint8_t* to = out.data();
  if (offset < heldEnd) {
    const auto length = static_cast<std::size_t>(heldEnd - offset);
    // Bytes the run has changed are still the file's until the image is closed.
    const std::uint8_t* const held = ViewOriginal(rom, offset, length);
    if (held != nullptr) {
      std::memcpy(to, held, length);
    } else if (!ReadBytes(rom, offset, to, length)) {
      return false;
    }
    to += length;
  }
  const std::uint64_t from = std::max(offset, kRomInMemory);
  return end <= from || ReadBytes(rom, from, to, static_cast<std::size_t>(end - from));
}

bool ReadOriginalOnce(RomImage& rom, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (rom.file == nullptr || offset > rom.size || out.size() > rom.size - offset) return false;
  return out.empty() || ReadBytes(rom, offset, out.data(), out.size());
}

void WriteAt(RomImage& rom, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  PutBytes(rom, offset, bytes.data(), bytes.size());
}

void WriteField(RomImage& rom, std::uint64_t offset, std::uint64_t width, std::span<const std::uint8_t> bytes) {
  PutBytes(rom, offset, nullptr, width);
  PutBytes(rom, offset, bytes.data(), std::min<std::uint64_t>(bytes.size(), width));
}

bool CloseRomImage(RomImage& rom) {
  bool ok = !rom.failed;
  if (rom.file != nullptr && rom.writable) {
    ok = WriteBackPages(rom) && ok;
    for (const RomImage::FarWrite& w : rom.far) {
      ok = (w.dataAt == kNoData ? WriteZeros(rom, w.offset, w.count)
                                : WriteBytes(rom, w.offset, rom.farBytes.data() + w.dataAt, w.count)) &&
           ok;
    }
    // Some C libraries' fclose reports success although the buffered bytes could not be
    // written; an explicit flush and the stream's error flag do not miss it.
    ok = rom.io->flush(rom.file) == 0 && ok;
    ok = rom.io->error(rom.file) == 0 && ok;
  }
  ok = CloseFile(rom) && ok;
  rom.writable = false;
  rom.bytes.reset();
  rom.far.clear();
  rom.farBytes.clear();
  return ok;
}
