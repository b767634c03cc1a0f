#include "insertion/rom_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The largest offset a file can be written at.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr unsigned kPageBits = 12;
// The file's bytes are read when a write first touches them, this much at a time: most runs
// change a few megabytes of a larger image.
constexpr unsigned kBlockBits = 16;
enum BlockState : std::uint8_t { kUnread, kRead, kUnreadable };
constexpr std::uint64_t kNoData = std::numeric_limits<std::uint64_t>::max();

std::FILE* StdioOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

bool StdioSeek(std::FILE* file, std::uint64_t offset) {
  if (offset > kMaxOffset) return false;
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool StdioSize(std::FILE* file, std::uint64_t& size) {
  // A file that cannot be measured (a device, say) counts as empty: nothing of it is read.
#ifdef _WIN32
  const __int64 end = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
  const off_t end = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
#endif
  size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  return StdioSeek(file, 0);
}

std::size_t StdioRead(void* bytes, std::size_t count, std::FILE* file) { return std::fread(bytes, 1, count, file); }

std::size_t StdioWrite(const void* bytes, std::size_t count, std::FILE* file) {
  return std::fwrite(bytes, 1, count, file);
}

// Some C libraries' fclose reports success although the buffered bytes could not be written;
// an explicit flush and the stream's error flag do not miss it.
bool StdioFlush(std::FILE* file) { return std::fflush(file) == 0 && std::ferror(file) == 0; }

int StdioClose(std::FILE* file) { return std::fclose(file); }

// Large buffers are touched page by page as they fill; where the system has huge pages,
// filling them then costs a few page faults instead of thousands.
void AdviseHugePages(const void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

bool WriteBytes(RomImage& rom, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  return rom.io->seek(rom.file, offset) && rom.io->write(bytes, static_cast<std::size_t>(count), rom.file) == count;
}

bool WriteZeros(RomImage& rom, std::uint64_t offset, std::uint64_t count) {
  static constexpr std::array<std::uint8_t, 1 << 16> kZeros{};
  if (!rom.io->seek(rom.file, offset)) return false;
  while (count > 0) {
    const std::uint64_t chunk = std::min<std::uint64_t>(count, kZeros.size());
    if (rom.io->write(kZeros.data(), static_cast<std::size_t>(chunk), rom.file) != chunk) return false;
    count -= chunk;
  }
  return true;
}

// Reads the file's bytes of the blocks that [offset, end) touches and that are not read yet. A
// block that cannot be read fails the run and is never written back, so none of its bytes
// change.
void Load(RomImage& rom, std::uint64_t offset, std::uint64_t end) {
  const std::uint64_t inFile = std::min(rom.size, kRomInMemory);
  end = std::min(end, inFile);
  for (std::uint64_t block = offset >> kBlockBits; (block << kBlockBits) < end; ++block) {
    std::uint8_t& state = rom.blocks[static_cast<std::size_t>(block)];
    if (state != kUnread) continue;
    const std::uint64_t from = block << kBlockBits;
    const auto length = static_cast<std::size_t>(std::min(from + (std::uint64_t{1} << kBlockBits), inFile) - from);
    const bool read = rom.io->seek(rom.file, from) && rom.io->read(rom.bytes.get() + from, length, rom.file) == length;
    state = read ? kRead : kUnreadable;
    rom.failed = rom.failed || !read;
  }
}

// count bytes at offset into the image, from bytes, or zeros when bytes is null.
void PutBytes(RomImage& rom, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  if (count == 0) return;
  if (!rom.bytes || offset > kMaxOffset || count > kMaxOffset - offset) {
    // An image opened only to be read takes no writes.
    rom.failed = true;
    return;
  }
  const std::uint64_t end = offset + count;
  if (offset < kRomInMemory) {
    const std::uint64_t heldEnd = std::min(end, kRomInMemory);
    Load(rom, offset, heldEnd);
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
    for (std::uint64_t page = offset >> kPageBits; page <= (heldEnd - 1) >> kPageBits; ++page) {
      rom.changedPages[static_cast<std::size_t>(page)] = 1;
    }
  }
  if (end > kRomInMemory) {
    const std::uint64_t from = std::max(offset, kRomInMemory);
    rom.far.push_back({from, end - from, bytes != nullptr ? rom.farBytes.size() : kNoData});
    if (bytes != nullptr) rom.farBytes.insert(rom.farBytes.end(), bytes + (from - offset), bytes + count);
  }
}

// The changed pages, each run of them in one write, cut at the image's end.
bool WriteBackPages(RomImage& rom) {
  const std::size_t pages = rom.changedPages.size();
  const auto changed = [&](std::size_t page) {
    return rom.changedPages[page] != 0 && rom.blocks[page >> (kBlockBits - kPageBits)] != kUnreadable;
  };
  bool ok = true;
  for (std::size_t page = 0; page < pages;) {
    if (!changed(page)) {
      ++page;
      continue;
    }
    std::size_t last = page;
    while (last < pages && changed(last)) ++last;
    const std::uint64_t from = std::uint64_t{page} << kPageBits;
    const std::uint64_t to = std::min(std::uint64_t{last} << kPageBits, rom.held);
    ok = WriteBytes(rom, from, rom.bytes.get() + from, to - from) && ok;
    page = last;
  }
  return ok;
}

}  // namespace

const ImageFile kStdioImageFile = {StdioOpen, StdioSize, StdioRead, StdioSeek, StdioWrite, StdioFlush, StdioClose};

RomImage::~RomImage() {
  if (file != nullptr) io->close(file);
}

namespace {

bool OpenWith(RomImage& rom, const char* path, const char* mode, const ImageFile& io, bool readOnly) {
  if (rom.file != nullptr) rom.io->close(rom.file);
  rom.file = nullptr;
  rom.io = &io;
  rom.size = 0;
  rom.file = io.open(path, mode);
  if (rom.file == nullptr) return false;
  // Only the size found now is ever read: a file that grows meanwhile is not read without end.
  if (!io.size(rom.file, rom.size)) {
    io.close(rom.file);
    rom.file = nullptr;
    return false;
  }
  rom.held = std::min(rom.size, kRomInMemory);
  rom.far.clear();
  rom.farBytes.clear();
  rom.failed = false;
  rom.bytes.reset();
  if (!readOnly) {
    rom.bytes.reset(new std::uint8_t[kRomInMemory]);  // left uninitialised: read or written before use
    AdviseHugePages(rom.bytes.get(), kRomInMemory);
    rom.blocks.assign(kRomInMemory >> kBlockBits, kUnread);
    rom.changedPages.assign(kRomInMemory >> kPageBits, 0);
  }
  return true;
}

}  // namespace

bool OpenRomImage(RomImage& rom, const char* path, const ImageFile& io) {
  return OpenWith(rom, path, "rb+", io, false);
}

bool OpenRomImageToRead(RomImage& rom, const char* path) { return OpenWith(rom, path, "rb", kStdioImageFile, true); }

bool RomImageIsWritable(const char* path) {
  // Opened for update and closed at once, without a byte written: the file stays as it was,
  // modification time included. This asks exactly what a real run would find (a read-only
  // file, a folder, a file another program holds open on Windows).
  std::FILE* file = std::fopen(path, "rb+");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::uint64_t RomSize(const RomImage& rom) {
  std::uint64_t size = std::max(rom.size, rom.held);
  for (const RomImage::FarWrite& w : rom.far) size = std::max(size, w.offset + w.count);
  return size;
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
  if (rom.file != nullptr && !rom.bytes) {
    rom.io->close(rom.file);
    rom.file = nullptr;
  }
  if (rom.file != nullptr) {
    ok = WriteBackPages(rom) && ok;
    for (const RomImage::FarWrite& w : rom.far) {
      ok = (w.dataAt == kNoData ? WriteZeros(rom, w.offset, w.count)
                                : WriteBytes(rom, w.offset, rom.farBytes.data() + w.dataAt, w.count)) &&
           ok;
    }
    ok = rom.io->flush(rom.file) && ok;
    ok = rom.io->close(rom.file) == 0 && ok;
    rom.file = nullptr;
  }
  rom.bytes.reset();
  rom.far.clear();
  rom.farBytes.clear();
  return ok;
}
