/*
 * Reads and writes the pieces a BPS patch is made of: variable-length numbers, 32-bit words stored
 * lowest byte first, and the CRC32 values in its footer. The number writer, its size count and the
 * reader must agree on one coding, since a patch is chosen, written and read back through them.
 */
#include "patch/bps.h"

#include <zlib.h>

// For 128 the low bits give 0x00, 1 remains and drops to 0, and the last byte is 0x80.
void PutBpsNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (;;) {
    const auto low = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out.push_back(static_cast<std::uint8_t>(0x80 | low));
      return;
    }
    out.push_back(low);
    --value;
  }
}

std::size_t BpsNumberSize(std::uint64_t value) {
  std::size_t size = 1;
  for (value >>= 7; value != 0; value >>= 7) {
    --value;
    ++size;
  }
  return size;
}

bool GetBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value) {
  std::uint64_t result = 0;
  std::uint64_t shift = 1;  // the weight of the next byte's 7 bits
  for (;;) {
    if (at >= bytes.size()) return false;
    const std::uint8_t byte = bytes[at++];
    const std::uint64_t part = byte & 0x7Fu;
    // Dividing first tests for overflow without causing it; a zero part would divide by zero and
    // adds nothing anyway.
    if (part != 0 && shift > (UINT64_MAX - result) / part) return false;
    result += part * shift;
    if ((byte & 0x80) != 0) break;
    if (shift > UINT64_MAX >> 7) return false;
    shift <<= 7;
    if (result > UINT64_MAX - shift) return false;
    // Gives back the 1 the writer subtracted, at the next byte's weight: 0x00 0x80 reads as 0 +
    // 128.
    result += shift;
  }
  value = result;
  return true;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), bytes.size()));
}

void PutLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

BpsChecksums ChecksumsOf(std::span<const std::uint8_t> patch) {
  const std::span<const std::uint8_t> footer = patch.last(kBpsFooterSize);
  return {LittleEndian32(footer.subspan<0, 4>()), LittleEndian32(footer.subspan<4, 4>()),
          LittleEndian32(footer.subspan<8, 4>())};
}
