// Times qv_insert --patch on generated full-size projects, and compares its patches with
// another BPS tool's.
//   bench_patch QV_INSERT [--runs N] [--entries N,N,...] [--image-mib N] [--dir DIR]
//               [--compare "COMMAND"]
// For each size it writes a project into DIR/<entries>, keeps the generated image as clean.gba,
// inserts into a copy of it (test.gba), then runs --patch N times with the files in the page
// cache and prints the median wall time and the patch's size. With --compare, it also runs
// COMMAND create clean.gba test.gba other.bps once there and prints that patch's size and time.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_patch QV_INSERT [--runs N] [--entries N,N,...] [--image-mib N] [--dir DIR] "
                 "[--compare \"COMMAND\"]\n");
    return 2;
  }
  const std::string tool = Quote(fs::absolute(argv[1]).string());
  int runs = 9;
  std::vector<std::uint64_t> sizes = {12000, 100000};
  std::uint64_t imageMiB = 16;
  fs::path root = fs::temp_directory_path() / "qv_insert_bench_patch";
  std::string compare;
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
    }
  }

  std::printf("%10s %10s %12s %14s %12s %14s\n", "entries", "image MiB", "median ms", "patch bytes", "other ms",
              "other bytes");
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
    for (int run = 0; run <= runs; ++run) {
      const double seconds = Timed(dir, tool + " --patch");
      if (seconds < 0) {
        std::fprintf(stderr, "bench_patch: qv_insert --patch failed in %s (see run.log)\n", dir.c_str());
        return 1;
      }
      if (run > 0) times.push_back(seconds);  // the first run warms the page cache
    }
    std::sort(times.begin(), times.end());
    const auto patchBytes = static_cast<unsigned long long>(fs::file_size(dir / "translation.bps"));
    double otherSeconds = 0;
    unsigned long long otherBytes = 0;
    if (!compare.empty()) {
      otherSeconds = Timed(dir, compare + " create clean.gba test.gba other.bps");
      std::error_code error;
      otherBytes = static_cast<unsigned long long>(fs::file_size(dir / "other.bps", error));
    }
    std::printf("%10llu %10llu %12.1f %14llu %12.1f %14llu\n", static_cast<unsigned long long>(entries),
                static_cast<unsigned long long>(imageMiB), times[times.size() / 2] * 1000, patchBytes,
                otherSeconds * 1000, otherBytes);
  }
  return 0;
}
