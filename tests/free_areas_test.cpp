// The filler suggested for a script over its room, found in random images: the runs of one value
// (long filler, short filler, runs of other values, single bytes) are compared with what a scan
// of every byte finds, over the image's read windows, around the room and the slots' targets.

#include "insertion/free_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "insertion/cartridge.h"
#include "insertion/original_texts.h"
#include "insertion/rom_image.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kLeast = 4096;  // the shortest filler suggested
constexpr std::uint64_t kMargin = 16;

// The runs as a scan of every byte finds them: each run of 00 or FF of at least 4096 bytes in
// [header's end, room's start) and [room's end, size), cut at the targets, with its margins taken
// off, the largest first.
std::vector<FillerRun> ModelRuns(const Bytes& image, std::uint64_t roomStart, std::uint64_t roomEnd,
                                 const std::vector<std::uint64_t>& targets, std::size_t most) {
  std::vector<FillerRun> runs;
  const auto add = [&](std::uint64_t start, std::uint64_t end, std::uint8_t value) {
    while (start < end) {
      std::uint64_t stop = end;
      for (const std::uint64_t t : targets) {
        if (t >= start && t < stop) stop = t;
      }
      const std::uint64_t first = (start + 2 * kMargin - 1) / kMargin * kMargin;
      const std::uint64_t last =
          stop == image.size() ? stop : stop > kMargin ? (stop - kMargin) / kMargin * kMargin : 0;
      if (last > first && last - first >= kLeast) runs.push_back({first, last, value});
      start = stop + 1;
    }
  };
  const auto scan = [&](std::uint64_t from, std::uint64_t to) {
    std::uint64_t start = from;
    for (std::uint64_t at = from; at <= to; ++at) {
      if (at < to && image[at] == image[start]) continue;
      const std::uint8_t value = image[start];
      if ((value == 0x00 || value == 0xFF) && at - start >= kLeast) add(start, at, value);
      start = at;
    }
  };
  scan(kCartridgeHeaderEnd, roomStart);
  scan(roomEnd, image.size());
  std::stable_sort(runs.begin(), runs.end(),
                   [](const FillerRun& a, const FillerRun& b) { return a.end - a.start > b.end - b.start; });
  if (runs.size() > most) runs.resize(most);
  return runs;
}

// A random image: runs of every kind one after the other, many of them near the length that
// is suggested, and near the 64 KiB windows that the image is read in.
Bytes RandomImage(std::mt19937_64& random, std::size_t size) {
  Bytes image;
  const auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
  while (image.size() < size) {
    const std::size_t kind = pick(6);
    const std::uint8_t value = kind < 2 ? 0x00 : kind < 4 ? 0xFF : static_cast<std::uint8_t>(pick(256));
    const std::size_t length = kind == 5 ? 1 + pick(64) : pick(3) == 0 ? 4064 + pick(80) : 1 + pick(12000);
    image.insert(image.end(), std::min(length, size - image.size()), value);
  }
  return image;
}

TEST(FillerRuns, AreTheRunsThatAScanOfEveryByteFinds) {
  std::mt19937_64 random(29);
  const fs::path dir = fs::temp_directory_path() / ("qv_filler_runs_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const fs::path file = dir / "image.gba";
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = 0x30000 + static_cast<std::size_t>(random() % 0x30000);
    const Bytes image = RandomImage(random, size);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    RomImage rom;
    ASSERT_TRUE(OpenRomImageToRead(rom, file.string().c_str()));
    RoomTally room;
    room.start = 0x10000 + random() % 0x10000;
    room.end = room.start + random() % 0x8000;
    OriginalTexts texts;
    std::vector<std::uint64_t> targets;
    for (int t = 0; t < round % 5; ++t) targets.push_back(kCartridgeHeaderEnd + random() % (size - 0x100));
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const std::uint64_t t : targets) texts.targets.push_back({t, 0, TargetKind::kText});
    AreaCheckInput input;
    input.room = &room;
    input.original = &rom;
    input.texts = &texts;
    const std::vector<FillerRun> runs = FindFillerRuns(input, 1000);
    const std::vector<FillerRun> expected = ModelRuns(image, room.start, room.end, targets, 1000);
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].start, expected[i].start) << i;
      EXPECT_EQ(runs[i].end, expected[i].end) << i;
      EXPECT_EQ(runs[i].value, expected[i].value) << i;
    }
    CloseRomImage(rom);
  }
  fs::remove_all(dir);
}

}  // namespace
