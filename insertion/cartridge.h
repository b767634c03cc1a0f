#pragma once
// Facts of the Game Boy Advance cartridge that the image's offsets and pointers follow.

#include <cstdint>

// The game addresses file offset O as O + 0x08000000 (the cartridge mapping).
constexpr std::uint32_t kRomAddressBase = 0x08000000;
// No cartridge is larger than 32 MiB: the game cannot see an offset at or past it.
constexpr std::uint64_t kLargestCartridge = std::uint64_t{32} << 20;
// The cartridge header, which the console reads to start the game: nothing may be written there.
constexpr std::uint64_t kCartridgeHeaderEnd = 0xC0;
// Where this game's script area starts: the script's first text is written there.
constexpr std::uint64_t kScriptStart = 0x64B4EC;
