// A whole run over a generated project of a few thousand entries, checked against what the
// generator says each entry, slot and field must hold, so that the fast paths of the run are
// exercised at scale and compared with an oracle that does not share their code.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// File offset where the first non-empty entry must land; the later ones follow it back to back.
constexpr std::uint64_t kScriptStart = 0x64B4EC;
// Added to a file offset to get the address the log prints and the slots store: offset 0x64B4EC
// becomes 0x0864B4EC.
constexpr std::uint32_t kAddressBase = 0x08000000;

struct LoggedEntry {
  std::uint64_t index = 0;
  std::uint32_t address = 0;
  // File offsets, kept in log order because the test compares the whole list in sequence.
  std::vector<std::uint32_t> slots;
};

// Reads the pointer-patching part of the log: "\nline %03X:" then "loc:%08X    %08X" items.
std::vector<LoggedEntry> ParsePointerLog(const std::string& log) {
  std::vector<LoggedEntry> entries;
  std::size_t pos = 0;
  while ((pos = log.find("\nline ", pos)) != std::string::npos) {
    LoggedEntry entry;
    unsigned long long index = 0;
    int used = 0;
    if (std::sscanf(log.c_str() + pos, "\nline %llX:%n", &index, &used) != 1) break;
    entry.index = index;
    pos += static_cast<std::size_t>(used);
    unsigned address = 0;
    unsigned slot = 0;
    // %n does not count towards sscanf's result, so 2 means both numbers were read. An item such
    // as "loc:0864B4EC    00001234" sets used to 24, which moves pos to the next item. The loop
    // stops at the first text that is not an item, so a line without items keeps address 0 and no
    // slots.
    while (std::sscanf(log.c_str() + pos, "loc:%8X    %8X%n", &address, &slot, &used) == 2 &&
           log.compare(pos, 4, "loc:") == 0) {
      entry.address = address;
      entry.slots.push_back(slot);
      pos += static_cast<std::size_t>(used);
    }
    entries.push_back(entry);
  }
  return entries;
}

// Lowest byte first: EC B4 64 08 reads as 0x0864B4EC. The caller must make sure that offset + 3 is
// inside the image.
std::uint32_t ReadLittleEndian(const std::vector<std::uint8_t>& image, std::uint64_t offset) {
  return static_cast<std::uint32_t>(image[offset]) | static_cast<std::uint32_t>(image[offset + 1]) << 8 |
         static_cast<std::uint32_t>(image[offset + 2]) << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

TEST(Scale, GeneratedProjectLandsWhereTheLogSays) {
  const fs::path dir = UniqueTempPath("qv_insert_scale_test");
  fs::remove_all(dir);
  fs::create_directories(dir / "work");
  ProjectOptions options;
  options.entries = 4000;
  options.seed = 20261220;
  GeneratedProject expected;
  ASSERT_TRUE(GenerateProject(dir / "work", options, expected));

  const ToolOutcome outcome = RunToolInFolder(dir / "work", dir / "run.log");
  // Removed before the first check on the outcome, so a failed run leaves no folder behind; the
  // checks below need only what is in memory.
  fs::remove_all(dir);
  ASSERT_EQ(outcome.status, 0);
  const std::vector<std::uint8_t>& image = outcome.image;
  // The image grows only when the script runs past its original end.
  ASSERT_EQ(image.size(), std::max<std::uint64_t>(options.imageSize, kScriptStart + expected.scriptBytes));

  // What the run may change: every entry's bytes, every written entry's slots, every field.
  std::vector<bool> touched(image.size(), false);
  const std::vector<LoggedEntry> logged = ParsePointerLog(outcome.log);
  std::size_t next = 0;
  std::uint64_t position = kScriptStart;
  for (std::size_t k = 0; k < expected.script.size(); ++k) {
    const ExpectedScriptEntry& entry = expected.script[k];
    if (entry.empty) continue;
    ASSERT_LT(next, logged.size()) << "no log line for entry " << k;
    const LoggedEntry& line = logged[next++];
    ASSERT_EQ(line.index, k);
    ASSERT_EQ(line.address, position + kAddressBase) << "entry " << k;
    ASSERT_EQ(line.slots, entry.slots) << "entry " << k;
    const std::uint64_t at = line.address - kAddressBase;
    for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
      ASSERT_EQ(image[at + i], entry.bytes[i]) << "entry " << k << " byte " << i;
      touched[at + i] = true;
    }
    for (std::uint32_t slot : line.slots) {
      ASSERT_EQ(ReadLittleEndian(image, slot), line.address) << "slot " << slot << " of entry " << k;
      for (int i = 0; i < 4; ++i) touched[slot + static_cast<std::uint32_t>(i)] = true;
    }
    // No padding between entries: a first entry of 10 bytes puts the next at 0x64B4F6.
    position += entry.bytes.size();
  }
  // Catches surplus log lines after the last expected entry.
  EXPECT_EQ(next, logged.size());

  for (const ExpectedRange& field : expected.fields) {
    for (std::size_t i = 0; i < field.bytes.size(); ++i) {
      ASSERT_EQ(image[field.offset + i], field.bytes[i]) << "field at " << field.offset << " byte " << i;
      touched[field.offset + i] = true;
    }
  }
  // Rebuilds the image as it was before the run: the generated filler first, then the original
  // ranges laid over it.
  std::vector<std::uint8_t> before(static_cast<std::size_t>(options.imageSize));
  for (std::uint64_t i = 0; i < options.imageSize; ++i) before[i] = GeneratedImageByte(i);
  for (const ExpectedRange& range : expected.original) {
    for (std::size_t i = 0; i < range.bytes.size(); ++i) before[range.offset + i] = range.bytes[i];
  }
  for (std::uint64_t i = 0; i < options.imageSize; ++i) {
    if (!touched[i]) {
      ASSERT_EQ(image[i], before[i]) << "byte " << i << " changed";
    }
  }
}

}  // namespace
