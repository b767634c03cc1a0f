#pragma once
// The enemy-name pass: entry k of the enemy list goes into the 8-byte name field of enemy
// record k, zero-padded; the other bytes of a record are never touched.

#include <cstddef>
#include <cstdint>

#include "diagnostics/reporter.h"
#include "encoding/table.h"
#include "insertion/image_writes.h"

constexpr std::size_t kEnemyPrefix = 5;
constexpr std::uint64_t kEnemyTableStart = 0x634F9C;
constexpr std::uint64_t kEnemyRecordSize = 76;
constexpr std::size_t kEnemyFieldWidth = 8;

// Returns the number of names written (empty entries apart).
std::uint64_t InsertEnemies(const Table& table, ImageWrites& writes, Reporter& report);
