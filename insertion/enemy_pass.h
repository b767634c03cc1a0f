#pragma once
// The enemy-name pass: entry k of the enemy list goes into the 8-byte name field of enemy
// record k, zero-padded; the other bytes of a record are never touched.

#include <cstddef>
#include <cstdint>

#include "diagnostics/reporter.h"
#include "encoding/file_calls.h"
#include "encoding/table.h"
#include "insertion/image_writes.h"
#include "insertion/project_file.h"

constexpr std::size_t kEnemyPrefix = 5;
constexpr std::uint64_t kEnemyTableStart = 0x634F9C;
constexpr std::uint64_t kEnemyRecordSize = 76;
constexpr std::size_t kEnemyFieldWidth = 8;

// Reads the enemy names through files and returns the number of names written (empty entries
// apart). The characters and names that fail are noted in spacePair; readFailed is set when a
// read failed partway (said so). project: the project's settings, when it has a project file;
// with an enemy_width, every name is checked against it.
std::uint64_t InsertEnemies(const Table& table, SpacePairText& spacePair, ImageWrites& writes, Reporter& report,
                            const FileCalls& files, bool& readFailed, const ProjectSettings* project = nullptr);
