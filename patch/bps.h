#pragma once
// The BPS patch format, the byte layout that patchers and emulators read:
//
//   "BPS1", the source size, the target size and the metadata size (numbers), the metadata;
//   actions, up to 12 bytes before the end; the CRC32 of the source, of the target and of every
//   byte of the patch before these last 4, each 4 bytes, lowest first.
//
// A number is 7 bits a byte, lowest first; the high bit marks its last byte, and after each byte
// that is not the last, 1 is subtracted from what remains, so that every value has one coding.
// An action is the number ((length - 1) << 2) | kind; a SourceCopy or TargetCopy is followed by
// the number (|d| << 1) | sign, d moving that kind's own cursor (both start at 0, and each copy
// advances its cursor by its length).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::array<std::uint8_t, 4> kBpsMagic = {'B', 'P', 'S', '1'};
inline constexpr std::size_t kBpsFooterSize = 12;

enum class BpsAction : std::uint8_t {
  kSourceRead = 0,  // the source's bytes at the current output offset
  kTargetRead = 1,  // the bytes that follow in the patch
  kSourceCopy = 2,  // bytes from the source cursor
  kTargetCopy = 3,  // bytes from the target cursor, in the output written so far (may overlap it)
};

// Appends value as a BPS number.
void PutBpsNumber(std::vector<std::uint8_t>& out, std::uint64_t value);

// The bytes PutBpsNumber writes for value.
std::size_t BpsNumberSize(std::uint64_t value);

// Reads the number at bytes[at], advancing at past it; false when bytes end inside it or its
// value does not fit in 64 bits.
bool GetBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value);

// The CRC32 of bytes (zlib's, the one BPS uses).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t LittleEndian32(std::span<const std::uint8_t, 4> bytes);

// The three checksums at the end of a patch of at least kBpsFooterSize bytes.
struct BpsChecksums {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::uint32_t patch = 0;
};
BpsChecksums ChecksumsOf(std::span<const std::uint8_t> patch);
