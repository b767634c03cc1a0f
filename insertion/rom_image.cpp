#include "insertion/rom_image.h"

#include <array>
#include <limits>

namespace {

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

void Fail(RomImage& rom) {
  if (!rom.failed) std::printf("Couldn't write test.gba!\n");
  rom.failed = true;
}

}  // namespace

bool OpenRomImage(RomImage& rom, const char* path) {
  rom = RomImage{};
  rom.file.reset(std::fopen(path, "rb+"));
  return rom.file != nullptr;
}

void SeekRom(RomImage& rom, std::uint64_t offset) {
  rom.lost = !SeekFile(rom.file.get(), offset);
  if (rom.lost) Fail(rom);
  rom.position = offset;
}

std::uint64_t TellRom(const RomImage& rom) { return rom.position; }

void WriteRom(RomImage& rom, const void* data, std::size_t count) {
  if (count == 0) return;
  // After a failed seek the file's position is not where the bytes belong: they are dropped.
  if (rom.lost || std::fwrite(data, 1, count, rom.file.get()) != count) Fail(rom);
  rom.position += count;
}

void WriteRomZeros(RomImage& rom, std::uint64_t count) {
  static constexpr std::array<std::uint8_t, 4096> kZeros{};
  while (count > 0) {
    const std::size_t chunk = count < kZeros.size() ? static_cast<std::size_t>(count) : kZeros.size();
    WriteRom(rom, kZeros.data(), chunk);
    count -= chunk;
  }
}

bool CloseRomImage(RomImage& rom) {
  if (rom.file && std::fclose(rom.file.release()) != 0) Fail(rom);
  return !rom.failed;
}
