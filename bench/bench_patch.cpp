// Times qv_insert --patch on generated full-size projects, and compares its patches with
// another BPS tool's.
//   bench_patch QV_INSERT [--runs N] [--entries N,N,...] [--image-mib N] [--dir DIR]
//               [--compare "COMMAND"] [--against OTHER_QV_INSERT]
// For each size it writes a project into DIR/<entries>, keeps the generated image as clean.gba,
// inserts into a copy of it (test.gba), then runs --patch N times with the files in the page
// cache and prints the median wall time and the patch's size. With --compare, it also runs
// COMMAND create clean.gba test.gba other.bps once there and prints that patch's size and time.
// With --against, each run of the tool is paired with one of OTHER_QV_INSERT --patch in the same
// folder (which goes first alternates), and it prints the other's median, its patch's size and
// the median of the pairs' ratios of wall time: on a loaded machine the ratio of neighbouring
// runs says more than two separate medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/project_generator.h"
#include "bench/size_list.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Runs command in dir with its output to run.log; the wall time in seconds, or -1 when it fails.
double Timed(const fs::path& dir, const std::string& command) {
  const std::string line = "cd " + Quote(dir.string()) + " && " + command + " > run.log 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(line.c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: bench_patch QV_INSERT [--runs N] [--entries N,N,...] [--image-mib N] [--dir DIR] "
      "[--compare \"COMMAND\"] [--against OTHER_QV_INSERT]\n";
  if (argc >= 2 && std::string(argv[1]) == "--help") {
    std::printf("%s", usage);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string tool = Quote(fs::absolute(argv[1]).string());
  int runs = 9;
  std::vector<std::uint64_t> sizes = {12000, 100000};
  std::uint64_t imageMiB = 16;
  fs::path root = fs::temp_directory_path() / "qv_insert_bench_patch";
  std::string compare;
  std::string against;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--entries") {
      sizes = ParseSizeList(argv[i + 1]);
    } else if (flag == "--image-mib") {
      imageMiB = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--dir") {
      root = argv[i + 1];
    } else if (flag == "--compare") {
      compare = argv[i + 1];
    } else if (flag == "--against") {
      against = Quote(fs::absolute(argv[i + 1]).string());
    }
  }

  std::printf("%10s %10s %12s %14s %12s %14s", "entries", "image MiB", "median ms", "patch bytes", "other ms",
              "other bytes");
  if (!against.empty()) std::printf(" %12s %14s %12s", "against ms", "against bytes", "pair ratio");
  std::printf("\n");
  for (std::uint64_t entries : sizes) {
    const fs::path dir = root / std::to_string(entries);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ProjectOptions options;
    options.entries = entries;
    options.imageSize = imageMiB << 20;
    GeneratedProject expected;
    if (!GenerateProject(dir, options, expected)) {
      std::fprintf(stderr, "bench_patch: cannot write the project in %s\n", dir.c_str());
      return 1;
    }
    fs::copy_file(dir / "test.gba", dir / "clean.gba");
    if (Timed(dir, tool) < 0) {
      std::fprintf(stderr, "bench_patch: the insertion failed in %s\n", dir.c_str());
      return 1;
    }
    std::vector<double> times;
    std::vector<double> againstTimes;
    std::vector<double> ratios;
    unsigned long long againstBytes = 0;
    for (int run = 0; run <= runs; ++run) {
      double seconds = 0;
      double otherSeconds = 0;
      const bool againstFirst = !against.empty() && run % 2 == 1;
      if (againstFirst) otherSeconds = Timed(dir, against + " --patch=against.bps");
      seconds = Timed(dir, tool + " --patch");
      if (!against.empty() && !againstFirst) otherSeconds = Timed(dir, against + " --patch=against.bps");
      if (seconds < 0 || otherSeconds < 0) {
        std::fprintf(stderr, "bench_patch: qv_insert --patch failed in %s (see run.log)\n", dir.c_str());
        return 1;
      }
      if (run == 0) continue;  // the first run warms the page cache
      times.push_back(seconds);
      if (against.empty()) continue;
      againstTimes.push_back(otherSeconds);
      ratios.push_back(seconds / otherSeconds);
    }
    if (!against.empty()) againstBytes = static_cast<unsigned long long>(fs::file_size(dir / "against.bps"));
    const auto patchBytes = static_cast<unsigned long long>(fs::file_size(dir / "translation.bps"));
    double otherSeconds = 0;
    unsigned long long otherBytes = 0;
    if (!compare.empty()) {
      otherSeconds = Timed(dir, compare + " create clean.gba test.gba other.bps");
      std::error_code error;
      otherBytes = static_cast<unsigned long long>(fs::file_size(dir / "other.bps", error));
    }
    std::printf("%10llu %10llu %12.1f %14llu %12.1f %14llu", static_cast<unsigned long long>(entries),
                static_cast<unsigned long long>(imageMiB), Median(times) * 1000, patchBytes, otherSeconds * 1000,
                otherBytes);
    if (!against.empty()) std::printf(" %12.1f %14llu %12.3f", Median(againstTimes) * 1000, againstBytes, Median(ratios));
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
