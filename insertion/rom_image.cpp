#include "insertion/rom_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The largest offset a file can be written at.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// Writes whose gap lies inside the file and is at most this long are joined into one, the gap
// being read back and written unchanged.
constexpr std::uint64_t kJoinGap = 4096;
// A run of joined writes is assembled in memory up to this size; a larger one is written piece
// by piece in the order of the run.
constexpr std::uint64_t kMaxAssembled = std::uint64_t{64} << 20;
// A zero fill up to this size that is then partly overwritten becomes one piece of data.
constexpr std::uint64_t kOverlayLimit = 4096;
// Joined writes without overlaps are assembled this much at a time.
constexpr std::size_t kWindow = std::size_t{256} << 10;

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  if (offset > kMaxOffset) return false;
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::uint64_t FileSize(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  const __int64 end = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file);
#endif
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t count) {
  return SeekFile(file, offset) && std::fwrite(bytes, 1, static_cast<std::size_t>(count), file) == count;
}

bool WriteZerosAt(std::FILE* file, std::uint64_t offset, std::uint64_t count) {
  static constexpr std::array<std::uint8_t, 1 << 16> kZeros{};
  if (!SeekFile(file, offset)) return false;
  while (count > 0) {
    const std::uint64_t chunk = std::min<std::uint64_t>(count, kZeros.size());
    if (std::fwrite(kZeros.data(), 1, static_cast<std::size_t>(chunk), file) != chunk) return false;
    count -= chunk;
  }
  return true;
}

const std::uint8_t* BytesOf(const RomImage& rom, const RomWrite& w) {
  return w.kind == WriteKind::kInline ? reinterpret_cast<const std::uint8_t*>(&w.payload) : rom.data.data() + w.payload;
}

// The writes sorted by offset (and at the same offset in run order), with what the joining needs
// of each at hand; a group is a run of them that is carried out as one.
struct SortedWrite {
  std::uint64_t offset;
  std::uint64_t count;
  std::size_t index;  // in the run's order
};
using SortedWrites = std::vector<SortedWrite>;
using WriteGroup = std::span<const SortedWrite>;

std::vector<std::size_t> InRunOrder(WriteGroup group) {
  std::vector<std::size_t> byRun;
  byRun.reserve(group.size());
  for (const auto& item : group) byRun.push_back(item.index);
  std::sort(byRun.begin(), byRun.end());
  return byRun;
}

// The plain way: every write at its offset, in the order of the run.
bool ApplyInOrder(RomImage& rom, const std::vector<std::size_t>& byRun) {
  bool ok = true;
  for (std::size_t i : byRun) {
    const RomWrite& w = rom.writes[i];
    ok = (w.kind == WriteKind::kZeros ? WriteZerosAt(rom.file.get(), w.offset, w.count)
                                      : WriteAt(rom.file.get(), w.offset, BytesOf(rom, w), w.count)) &&
         ok;
  }
  return ok;
}

// A buffer of bytes that is never cleared before use: it is always filled before it is written.
struct Scratch {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
  std::uint8_t* Get(std::size_t size) {
    if (size > capacity) {
      bytes.reset(new std::uint8_t[size]);
      capacity = size;
    }
    return bytes.get();
  }
};

// Reads the file's bytes of [start, start + size) into bytes, zero past the file's original
// end; false when they cannot be read.
bool ReadOriginal(RomImage& rom, std::uint64_t start, std::uint8_t* bytes, std::size_t size) {
  const std::size_t inFile = rom.size > start ? static_cast<std::size_t>(std::min<std::uint64_t>(start + size, rom.size) - start) : 0;
  if (inFile > 0 && (!SeekFile(rom.file.get(), start) || std::fread(bytes, 1, inFile, rom.file.get()) != inFile)) {
    return false;
  }
  std::memset(bytes + inFile, 0, size - inFile);
  return true;
}

// The part of write w that falls in [start, start + size), copied into bytes.
void Overlay(const RomImage& rom, const RomWrite& w, std::uint64_t start, std::uint8_t* bytes, std::size_t size) {
  const std::uint64_t from = std::max(w.offset, start);
  const std::uint64_t to = std::min(w.offset + w.count, start + size);
  if (from >= to) return;
  std::uint8_t* at = bytes + (from - start);
  if (w.kind == WriteKind::kZeros) {
    std::memset(at, 0, static_cast<std::size_t>(to - from));
  } else {
    std::memcpy(at, BytesOf(rom, w) + (from - w.offset), static_cast<std::size_t>(to - from));
  }
}

// Writes [start, end), covered by the writes of group: the file's current bytes there,
// overlaid by each write in the order of the run. Without overlaps offset order is as good as
// run order, and the range goes through a window of fixed size; with them, it is assembled
// whole (or, when very large, written piece by piece).
bool ApplyJoined(RomImage& rom, WriteGroup group, bool overlaps, std::uint64_t start, std::uint64_t end,
                 Scratch& scratch) {
  if (group.size() == 1 && rom.writes[group[0].index].kind != WriteKind::kZeros) {
    const RomWrite& w = rom.writes[group[0].index];
    return WriteAt(rom.file.get(), w.offset, BytesOf(rom, w), w.count);
  }
  if (overlaps) {
    const std::vector<std::size_t> byRun = InRunOrder(group);
    if (end - start > kMaxAssembled) return ApplyInOrder(rom, byRun);
    const auto size = static_cast<std::size_t>(end - start);
    std::uint8_t* const bytes = scratch.Get(size);
    if (!ReadOriginal(rom, start, bytes, size)) return ApplyInOrder(rom, byRun);
    for (std::size_t i : byRun) Overlay(rom, rom.writes[i], start, bytes, size);
    return WriteAt(rom.file.get(), start, bytes, size);
  }

  std::uint8_t* const window = scratch.Get(kWindow);
  bool ok = true;
  std::size_t next = 0;  // the first write that does not end before the window
  for (std::uint64_t at = start; at < end; at += kWindow) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, end - at));
    if (!ReadOriginal(rom, at, window, size)) return ApplyInOrder(rom, InRunOrder(group));
    for (std::size_t j = next; j < group.size() && group[j].offset < at + size; ++j) {
      Overlay(rom, rom.writes[group[j].index], at, window, size);
    }
    while (next < group.size() && group[next].offset + group[next].count <= at + size) ++next;
    ok = WriteAt(rom.file.get(), at, window, size) && ok;
  }
  return ok;
}

// Large buffers of the run are touched page by page as they fill; where the system has huge
// pages, filling them then costs a few page faults instead of thousands.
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

// The writes sorted by offset and, at the same offset, in run order: a stable radix sort, one
// pass per 11 bits of the offsets in which they differ.
SortedWrites SortByOffset(const std::vector<RomWrite>& writes) {
  SortedWrites order;
  order.reserve(writes.size());
  AdviseHugePages(order.data(), writes.size() * sizeof(SortedWrite));
  std::uint64_t differing = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    order.push_back({writes[i].offset, writes[i].count, i});
    differing |= writes[i].offset ^ writes[0].offset;
  }
  SortedWrites spare;
  spare.reserve(order.size());
  AdviseHugePages(spare.data(), order.size() * sizeof(SortedWrite));
  spare.resize(order.size());
  constexpr unsigned kDigitBits = 11;
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;
  std::array<std::size_t, kDigitMask + 2> starts;
  for (unsigned shift = 0; shift < 64; shift += kDigitBits) {
    if (((differing >> shift) & kDigitMask) == 0) continue;
    starts.fill(0);
    for (const auto& item : order) ++starts[((item.offset >> shift) & kDigitMask) + 1];
    for (std::size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
    for (const auto& item : order) spare[starts[(item.offset >> shift) & kDigitMask]++] = item;
    order.swap(spare);
  }
  return order;
}

bool ApplyWrites(RomImage& rom) {
  const SortedWrites order = SortByOffset(rom.writes);
  bool ok = true;
  Scratch scratch;
  std::size_t first = 0;  // the group is order[first, i)
  bool overlaps = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint64_t offset = order[i].offset;
    const bool joins = i > first && (offset <= end || (offset - end <= kJoinGap && offset <= rom.size));
    if (i > first && !joins) {
      ok = ApplyJoined(rom, WriteGroup(order).subspan(first, i - first), overlaps, start, end, scratch) && ok;
      first = i;
    }
    if (i == first) {
      start = offset;
      end = offset;
      overlaps = false;
    }
    overlaps = overlaps || offset < end;
    end = std::max(end, offset + order[i].count);
  }
  if (order.size() > first) {
    ok = ApplyJoined(rom, WriteGroup(order).subspan(first), overlaps, start, end, scratch) && ok;
  }
  return ok;
}

// Notes a write made after the stream (or a new stream).
void NoteWrite(RomImage& rom, std::size_t index) {
  const RomWrite& w = rom.writes[index];
  if (w.kind == WriteKind::kData && w.payload + w.count == rom.data.size()) {
    if (rom.stream != index) {
      rom.stream = index;
      rom.sinceStart = UINT64_MAX;
      rom.sinceEnd = 0;
    }
  } else {
    rom.sinceStart = std::min(rom.sinceStart, w.offset);
    rom.sinceEnd = std::max(rom.sinceEnd, w.offset + w.count);
  }
}

// Adds count bytes (zeros when bytes is null) at the current position.
void AddWrite(RomImage& rom, const std::uint8_t* bytes, std::uint64_t count) {
  if (rom.position > kMaxOffset || count > kMaxOffset - rom.position) {
    rom.failed = true;
    return;
  }
  const std::uint64_t at = rom.position;
  const std::uint64_t end = at + count;
  rom.position = end;
  const auto appendData = [&] { rom.data.insert(rom.data.end(), bytes, bytes + count); };

  if (!rom.writes.empty()) {
    RomWrite& last = rom.writes.back();
    // Bytes inside the last write (a field's zero fill, then its text) change it in place.
    if (bytes != nullptr && at >= last.offset && end <= last.offset + last.count &&
        (last.kind != WriteKind::kZeros || last.count <= kOverlayLimit)) {
      if (last.kind == WriteKind::kZeros && last.count <= sizeof last.payload) {
        last.kind = WriteKind::kInline;
        last.payload = 0;
      } else if (last.kind == WriteKind::kZeros) {
        last.kind = WriteKind::kData;
        last.payload = rom.data.size();
        rom.data.resize(rom.data.size() + static_cast<std::size_t>(last.count), 0);
        NoteWrite(rom, rom.writes.size() - 1);
      }
      std::uint8_t* into = last.kind == WriteKind::kInline ? reinterpret_cast<std::uint8_t*>(&last.payload)
                                                            : rom.data.data() + last.payload;
      std::memcpy(into + (at - last.offset), bytes, static_cast<std::size_t>(count));
      return;
    }
    // Zeros that continue zeros join them.
    if (bytes == nullptr && last.kind == WriteKind::kZeros && last.offset + last.count == at) {
      last.count += count;
      NoteWrite(rom, rom.writes.size() - 1);
      return;
    }
  }
  if (bytes != nullptr && rom.stream != RomImage::kNoStream) {
    // Text that continues the stream joins it, unless something written since is in its way.
    RomWrite& stream = rom.writes[rom.stream];
    const bool inTheWay = at < rom.sinceEnd && rom.sinceStart < end;
    if (stream.offset + stream.count == at && stream.payload + stream.count == rom.data.size() && !inTheWay) {
      stream.count += count;
      appendData();
      return;
    }
  }
  RomWrite w{at, count, 0, WriteKind::kZeros};
  if (bytes != nullptr && count <= sizeof w.payload) {
    w.kind = WriteKind::kInline;
    std::memcpy(&w.payload, bytes, static_cast<std::size_t>(count));
  } else if (bytes != nullptr) {
    w.kind = WriteKind::kData;
    w.payload = rom.data.size();
    appendData();
  }
  rom.writes.push_back(w);
  NoteWrite(rom, rom.writes.size() - 1);
}

}  // namespace

bool OpenRomImage(RomImage& rom, const char* path) {
  rom = RomImage{};
  rom.file.reset(std::fopen(path, "rb+"));
  if (!rom.file) return false;
  rom.size = FileSize(rom.file.get());
  return true;
}

void SeekRom(RomImage& rom, std::uint64_t offset) { rom.position = offset; }

void ReserveRom(RomImage& rom, std::uint64_t bytes, std::uint64_t writes) {
  // Only estimates: bounds keep a huge input from asking for more than it will need.
  constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 30;
  rom.data.reserve(static_cast<std::size_t>(std::min(bytes, kMostReserved)));
  rom.writes.reserve(static_cast<std::size_t>(std::min(writes, kMostReserved / sizeof(RomWrite))));
  AdviseHugePages(rom.data.data(), rom.data.capacity());
  AdviseHugePages(rom.writes.data(), rom.writes.capacity() * sizeof(RomWrite));
}

std::uint64_t TellRom(const RomImage& rom) { return rom.position; }

void WriteRom(RomImage& rom, const void* bytes, std::size_t count) {
  if (count > 0) AddWrite(rom, static_cast<const std::uint8_t*>(bytes), count);
}

void WriteRomZeros(RomImage& rom, std::uint64_t count) {
  if (count > 0) AddWrite(rom, nullptr, count);
}

bool CloseRomImage(RomImage& rom) {
  bool ok = !rom.failed;
  if (rom.file) {
    ok = ApplyWrites(rom) && ok;
    ok = std::fclose(rom.file.release()) == 0 && ok;
  }
  rom.writes.clear();
  rom.data.clear();
  if (!ok) std::printf("Couldn't write test.gba!\n");
  return ok;
}
