#pragma once
// Makes the BPS patch (bps.h) that turns source into target, small and in linear time.
//
// The target is written front to back. At each offset the encoder weighs what it could write
// there, each by what it saves against a TargetRead of the same bytes, its action and distance
// numbers counted: a SourceRead of the bytes unchanged at that offset; a run of one byte value
// as a TargetCopy at distance 1; a copy that reads on from where the last copy of the source or
// of the target ended; and a copy of a match found in the source anywhere or earlier in the
// target, through one table of hash buckets over both, keyed on 8 bytes, each holding the latest
// 16 places of its key, and for shorter matches a small table of the target's latest places
// keyed on 4 bytes. Before the search the two files are compared block by block: a block of the
// source that the target holds unchanged goes into the buckets at its first offset only, and
// the table is sized by the places to come. The inside of a run is never put in the buckets, so
// that filler cannot crowd them. A match is put off by one byte when the next offset has a
// better one, and is taken in backwards over the bytes waiting before it; every other byte goes
// into a TargetRead. No metadata is written.

#include <cstdint>
#include <span>
#include <vector>

// source and target are each at most 0x7FFFFFFF bytes (cartridges end at 0x2000000).
std::vector<std::uint8_t> MakeBpsPatch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target);
