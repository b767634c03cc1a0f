// Measures the two rules a script's texts could be placed by, on generated scripts over their
// room: in script order to the next space (the room, then each free area in turn), and each text
// to the first space where it fits (the rule the tool uses, PlaceTexts). For each it prints the
// bytes left unused in the spaces before the last one used: what the translator loses.
//   bench_placement [--entries N] [--seeds N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "insertion/text_placement.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kScriptStart = 0x64B4EC;
constexpr std::uint64_t kRoomFiller = 64;  // the generator's filler after the original script

// In script order: a text that does not fit the current space moves on to the next, for good.
Placement PlaceInOrder(const std::vector<std::uint64_t>& lengths, const std::vector<TextSpace>& spaces) {
  Placement placement;
  placement.spaces.resize(spaces.size());
  for (std::size_t s = 0; s < spaces.size(); ++s) placement.spaces[s].next = spaces[s].start;
  std::size_t s = 0;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    if (lengths[k] == kSkipped) continue;
    while (s < spaces.size() && spaces[s].end - placement.spaces[s].next < lengths[k]) ++s;
    if (s == spaces.size()) {
      placement.missing += lengths[k];
      continue;
    }
    placement.spaces[s].next += lengths[k];
    placement.spaces[s].used += lengths[k];
    ++placement.spaces[s].entries;
  }
  return placement;
}

// The bytes left in the spaces before the last one that received a text.
std::uint64_t Unused(const Placement& placement, const std::vector<TextSpace>& spaces) {
  std::size_t last = 0;
  for (std::size_t s = 0; s < spaces.size(); ++s) {
    if (placement.spaces[s].entries > 0) last = s;
  }
  std::uint64_t unused = 0;
  for (std::size_t s = 0; s < last; ++s) unused += spaces[s].end - placement.spaces[s].next;
  return unused;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t entries = 12000;
  std::uint64_t seeds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--entries") entries = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--seeds") seeds = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const fs::path dir = fs::temp_directory_path() / "qv_bench_placement";
  fs::create_directories(dir);
  std::printf("%-6s %-5s %12s %12s %14s %14s\n", "ratio", "seed", "script", "room", "in order", "first fit");
  for (const std::uint64_t percent : {120u, 200u}) {
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
      ProjectOptions options;
      options.entries = entries;
      options.seed = seed;
      options.roomPercent = percent;
      GeneratedProject project;
      if (!GenerateProject(dir, options, project)) return 1;
      std::vector<std::uint64_t> lengths;
      for (const ExpectedScriptEntry& entry : project.script) lengths.push_back(entry.empty ? kSkipped : entry.bytes.size());
      const std::uint64_t roomEnd = project.originalEnd + kRoomFiller;
      const std::uint64_t over = kScriptStart + project.scriptBytes > roomEnd ? kScriptStart + project.scriptBytes - roomEnd : 0;
      // Two areas as a project names them: part of the overflow in the cartridge's filler, the
      // rest (with a margin) past the image's end.
      const std::uint64_t first = over * 3 / 5;
      const std::vector<TextSpace> spaces = {{kScriptStart, roomEnd},
                                             {0xF00000, 0xF00000 + first},
                                             {options.imageSize, options.imageSize + over}};
      const Placement inOrder = PlaceInOrder(lengths, spaces);
      const Placement firstFit = PlaceTexts(lengths, spaces);
      std::printf("%-6.1f %-5llu %12llu %12llu %8llu (%llu) %8llu (%llu)\n", static_cast<double>(percent) / 100,
                  static_cast<unsigned long long>(seed), static_cast<unsigned long long>(project.scriptBytes),
                  static_cast<unsigned long long>(roomEnd - kScriptStart),
                  static_cast<unsigned long long>(Unused(inOrder, spaces)),
                  static_cast<unsigned long long>(inOrder.missing),
                  static_cast<unsigned long long>(Unused(firstFit, spaces)),
                  static_cast<unsigned long long>(firstFit.missing));
    }
  }
  fs::remove_all(dir);
  return 0;
}
