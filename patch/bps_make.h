#pragma once
// Makes the BPS patch (bps.h) that turns source into target, small and in linear time.
//
// The target is written front to back. At each offset the encoder weighs what it could write
// there, each at what its action would cost in the patch: a SourceRead of the bytes that are
// unchanged at that offset; a run of one byte value as a TargetCopy at distance 1; and a copy
// of the longest match found, in the source anywhere or earlier in the target, through one
// table of hash chains over both (searched to a bounded depth, and without the inside of runs,
// so that filler does not make them long). A match is taken when it saves bytes over writing
// its bytes in a TargetRead, and is put off by one byte when the next offset has a better one;
// every other byte goes into a TargetRead. No metadata is written.

#include <cstdint>
#include <span>
#include <vector>

// source and target are each at most 0x7FFFFFFF bytes (cartridges end at 0x2000000).
std::vector<std::uint8_t> MakeBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);
