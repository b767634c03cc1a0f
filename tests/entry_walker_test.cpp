#include "insertion/entry_walker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "insertion/entry_span.h"
#include "tests/support/tool_run.h"

namespace {

// Every entry as (index, empty), in order.
using Kinds = std::vector<std::pair<std::uint64_t, bool>>;

Kinds FullWalk(TextFile& file) {
  Reporter report;
  report.mode = ReportMode::kCheck;
  Kinds kinds;
  ForEachEntry(
      file, SourceFile::kScript, EntryKind::kScript, kScriptPrefix, report,
      [&](std::uint64_t k, const Line&, const WorkBuffer&, const Subject&) { kinds.emplace_back(k, false); },
      [&](std::uint64_t k, const Subject&) { kinds.emplace_back(k, true); });
  return kinds;
}

Kinds QuickWalk(TextFile& file) {
  Kinds kinds;
  const EntryCounts counts =
      ForEachEntryKind(file, kScriptPrefix, [&](std::uint64_t k, bool empty) { kinds.emplace_back(k, empty); });
  std::uint64_t empty = 0;
  for (const auto& kind : kinds) empty += kind.second ? 1u : 0u;
  EXPECT_EQ(counts.entries, kinds.size());
  EXPECT_EQ(counts.empty, empty);
  return kinds;
}

Kinds FromMemory(const std::string& text, Kinds (*walk)(TextFile&)) {
  TextFile file;
  OpenTextMemory(file, text);
  return walk(file);
}

// The lines that tell the walks apart if any does: markers at and off the prefix, empty entries
// with LF and CR LF, zero bytes before and after a marker, CRs that end no line.
const std::vector<std::string> kPieces = {
    "000-E:text\n",  "001-E:\n",     "002-E:\r\n",         "comment line\n",  "-E:\n",          "0-E:\n",
    "00000-E:\n",    "abc-E:\n",     std::string("00\0-E:\n", 7),         std::string("000-E:\0\n", 8),
    std::string("000-E:x\0y\n", 10), "000-E:\r\r\n",       "\n",             "\r\n",          "003-E:a\rb\n",
    "text -E: in a comment\n",       "000-E\n",            "000-E:[END]\n",  "      \n",       "000-E:",
};

TEST(ForEachEntryKind, AgreesWithTheFullWalkOnEachLine) {
  for (const std::string& piece : kPieces) {
    for (const std::string& text : {piece, piece + "004-E:next\n", "comment\n" + piece + "\n"}) {
      EXPECT_EQ(FromMemory(text, QuickWalk), FromMemory(text, FullWalk)) << testing::PrintToString(text);
    }
  }
}

TEST(ForEachEntryKind, AgreesWithTheFullWalkAroundTheLongLineSplit) {
  // Lines of 4998 to 5001 characters with their line end: a line is read in parts of 4999, and
  // a marker in a later part starts an entry of its own.
  for (std::size_t length = 4990; length <= 5002; ++length) {
    for (const char* end : {"\n", "\r\n"}) {
      for (const std::string& head : {std::string("000-E:"), std::string("comment")}) {
        std::string line = head + std::string(length - head.size() - 6, 'x') + "05-E:";
        for (const std::string& text : {line + end, line + "z" + end, head + std::string(length, 'y') + end + "001-E:\n"}) {
          EXPECT_EQ(FromMemory(text, QuickWalk), FromMemory(text, FullWalk)) << length;
        }
      }
    }
  }
}

class EntryWalkOnDisk : public testing::Test {
 protected:
  std::filesystem::path path_ = UniqueTempPath("qv_entry_walker_test");
  void TearDown() override { std::filesystem::remove_all(path_); }
  Kinds FromDisk(const std::string& text, Kinds (*walk)(TextFile&)) {
    {
      std::ofstream out(path_, std::ios::binary);
      out << text;
    }
    TextFile file;
    EXPECT_TRUE(OpenTextFile(file, path_.string().c_str()));
    return walk(file);
  }
};

TEST_F(EntryWalkOnDisk, AgreesWithTheFullWalkAcrossTheReadBuffers) {
  // Lines of every kind, long ones among them, over several of the reader's 64 KiB buffers, so
  // that lines, CR LF pairs and zero bytes stand on the buffers' edges.
  std::mt19937 random(24);
  std::string text;
  while (text.size() < (std::size_t{5} << 16)) {
    const std::size_t pick = random() % (kPieces.size() + 2);
    if (pick < kPieces.size()) {
      text += kPieces[pick];
    } else if (pick == kPieces.size()) {
      text += "010-E:" + std::string(random() % 6000, 'w') + "\n";
    } else {
      text += "011-E:" + std::string(random() % 200, 'v') + "\r\n";
    }
  }
  const Kinds full = FromDisk(text, FullWalk);
  EXPECT_GT(full.size(), 1000u);
  EXPECT_EQ(FromDisk(text, QuickWalk), full);
  EXPECT_EQ(FromMemory(text, QuickWalk), full);
}

}  // namespace
