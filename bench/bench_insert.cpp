// Times whole qv_insert runs on generated full-size projects.
//   bench_insert QV_INSERT [--runs N] [--entries N,N,...] [--dir DIR] [--seed N] [--scattered 1]
//                [--marker-first 1] [--check 1] [--dump 1] [--compare OTHER_QV_INSERT] [--project 1] [--free 1]
//                [--against-run 1]
// For each size it writes a project into DIR/<entries>, then runs the tool N times in that
// folder (on a fresh copy of the image each time, log to a file) and prints the median wall
// time, entries per second and the peak memory of the tool's process. --check 1 times checks
// instead, --dump 1 dumps of the original script (from the fresh image).
// With --compare it runs the two tools N times each, in pairs taken in turn (which one goes
// first alternates), and prints both medians and the median of the pairs' ratios of wall time
// and of processor time (user and system): on a noisy machine a ratio of neighbouring runs says
// more than two separate medians, and processor time less depends on what else runs.
// With --project 1 the pairs are the tool with a project file that turns every setting of the
// text box on (qv_project.txt: box, widths, name, wrap, line and window codes, enemy and menu
// widths) and the same tool without it, in the same folder. With --free 1 the project file names
// free areas instead (the image's filler and the expansion past its end), which take the half of
// the generated script that is over its room, and the pairs are the same work without them.
// With --against-run 1 the pairs are the tool's check (or dump) and the same tool's plain run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Run {
  double seconds;
  long peakKiB;
  int status;
  double cpuSeconds = 0;  // user and system time of the tool's process
};

double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A fresh copy of the image, written out to disk before the run (as a user's image is, between
// runs), so that the copy's write-back does not fall into the time of the run.
void FreshImage(const fs::path& dir) {
  fs::copy_file(dir / "pristine.gba", dir / "test.gba", fs::copy_options::overwrite_existing);
  sync();
}

// One timed run. posix_spawn rather than fork, so that what is timed is the tool, not copying
// this process.
Run TimedRun(const std::string& tool, const fs::path& dir, const char* mode) {
  FreshImage(dir);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string flag = mode == nullptr ? "" : mode;
  char* const args[] = {const_cast<char*>(tool.c_str()), mode == nullptr ? nullptr : flag.data(), nullptr};
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, args, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return {0, 0, -1};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          CpuSeconds(usage)};
}

// The tool's exit status and peak memory, run in the current folder with its output to run.log.
// A spawned or forked child starts its peak from its parent's (the kernel carries the peak of the
// memory it leaves at exec into the new program's), so the tool must be started by a process
// that is small itself: MeasuredRun starts this program afresh in that role (--peak), which
// spawns the tool, waits for it and writes its figures to standard output. What it reports is
// the tool's peak, or this small starter's (about 4 MiB) when that is larger.
int PeakMain(const char* tool, const char* mode) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string flag = mode == nullptr ? "" : mode;
  char* const args[] = {const_cast<char*>(tool), mode == nullptr ? nullptr : flag.data(), nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, tool, &actions, nullptr, args, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return 1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  std::printf("%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss);
  return 0;
}

// One run for the tool's peak memory, through a fresh start of this program (see PeakMain).
Run MeasuredRun(const std::string& tool, const fs::path& dir, const char* mode) {
  FreshImage(dir);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {0, 0, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  char self[] = "/proc/self/exe";
  char peakFlag[] = "--peak";
  std::string flag = mode == nullptr ? "" : mode;
  char* const args[] = {self, peakFlag, const_cast<char*>(tool.c_str()), mode == nullptr ? nullptr : flag.data(),
                        nullptr};
  std::fflush(stdout);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string report;
  char buffer[64];
  for (ssize_t got = 0; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  if (!spawned) return {0, 0, -1};
  int starterStatus = 0;
  waitpid(pid, &starterStatus, 0);
  int status = -1;
  long peakKiB = 0;
  if (!WIFEXITED(starterStatus) || WEXITSTATUS(starterStatus) != 0 ||
      std::sscanf(report.c_str(), "%d %ld", &status, &peakKiB) != 2) {
    return {0, 0, -1};
  }
  return {0, peakKiB, status};
}

// A project file with every setting of the text box on, for the generated project's codes
// (capitals from 01, a space of EF, HERO from 80).
constexpr const char* kEverySetting =
    "# Every setting on.\n"
    "box 28 3\n"
    "width 01-1A 2\n"
    "width 80-84 5\n"
    "width FEF8 2\n"
    "name 8\n"
    "wrap\n"
    "line_code FF40\n"
    "window_code FF41 FF42\n"
    "enemy_width 8\n"
    "menu_width 12\n";

// Free areas for the generated script, about twice its room: the image's FF filler from 0xC00000
// (the generator lays it with --free), then the expansion past its 16 MiB.
constexpr const char* kFreeAreas =
    "# Free areas.\n"
    "free C00000 1000000\n"
    "free 1000000 2000000\n";

// The project file is there (on) or set aside.
void SetProjectFile(const fs::path& dir, bool on) {
  const fs::path file = dir / "qv_project.txt";
  const fs::path aside = dir / "qv_project.off";
  if (on && fs::exists(aside)) fs::rename(aside, file);
  if (!on && fs::exists(file)) fs::rename(file, aside);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--peak") return PeakMain(argv[2], argc >= 4 ? argv[3] : nullptr);
  // The tool's path comes first: an option in its place is a request for the usage.
  const bool help = argc >= 2 && argv[1][0] == '-';
  if (argc < 2 || help || argc % 2 != 0) {
    std::fprintf(help ? stdout : stderr,
                 "usage: bench_insert QV_INSERT [--runs N] [--entries N,N,...] [--dir DIR] [--seed N] [--scattered 1] "
                 "[--marker-first 1] [--check 1] [--dump 1] [--compare OTHER_QV_INSERT] [--project 1] [--free 1] "
                 "[--against-run 1]\n");
    return help ? 0 : 2;
  }
  const std::string tool = fs::absolute(argv[1]).string();
  int runs = 15;
  std::vector<std::uint64_t> sizes = {12000, 100000};
  fs::path root = fs::temp_directory_path() / "qv_insert_bench";
  std::uint64_t seed = 1;
  bool scattered = false;
  bool markerFirst = false;
  bool check = false;
  bool dump = false;
  std::string other;
  bool project = false;
  bool freeAreas = false;
  bool againstRun = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--entries") {
      sizes = ParseSizeList(argv[i + 1]);
    } else if (flag == "--dir") {
      root = argv[i + 1];
    } else if (flag == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--scattered") {
      scattered = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--marker-first") {
      markerFirst = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--check") {
      check = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--dump") {
      dump = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--compare") {
      other = fs::absolute(argv[i + 1]).string();
    } else if (flag == "--project") {
      project = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--free") {
      freeAreas = std::atoi(argv[i + 1]) != 0;
    } else if (flag == "--against-run") {
      againstRun = std::atoi(argv[i + 1]) != 0;
    }
  }
  const char* const projectFile = freeAreas ? kFreeAreas : kEverySetting;
  project = project || freeAreas;
  // The other of each pair: the same tool, without the project file.
  if (project || againstRun) other = tool;

  const char* mode = check ? "--check" : dump ? "--dump" : nullptr;
  // The mode of the other of each pair: the tool's own, or a plain run.
  const char* otherMode = againstRun ? nullptr : mode;
  if (other.empty()) {
    std::printf("%10s %12s %14s %12s %10s\n", "entries", "median ms", "entries/s", "peak MiB", "script MB");
  } else {
    std::printf("%10s %12s %12s %12s %12s %12s %12s\n", "entries", "median ms", "other ms", "pair ratio", "cpu ratio",
                "peak MiB", "other MiB");
  }
  for (std::uint64_t entries : sizes) {
    const fs::path dir = root / std::to_string(entries);
    fs::create_directories(dir);
    ProjectOptions options;
    options.entries = entries;
    options.seed = seed;
    options.scattered = scattered;
    options.markerFirst = markerFirst;
    if (freeAreas) options.fillerFrom = 0xC00000;
    {
      GeneratedProject expected;
      if (!GenerateProject(dir, options, expected)) {
        std::fprintf(stderr, "bench_insert: cannot write the project in %s\n", dir.c_str());
        return 1;
      }
    }
    fs::rename(dir / "test.gba", dir / "pristine.gba");
    if (project) {
      std::FILE* file = std::fopen((dir / "qv_project.txt").c_str(), "wb");
      if (file == nullptr || std::fputs(projectFile, file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "bench_insert: cannot write the project file in %s\n", dir.c_str());
        return 1;
      }
    }
    // Runs the tool (first: the one measured, with the project file when there is one) or the
    // other.
    const auto timed = [&](bool first) {
      if (project) SetProjectFile(dir, first);
      return TimedRun(first ? tool : other, dir, first ? mode : otherMode);
    };
    const auto measuredRun = [&](bool first) {
      if (project) SetProjectFile(dir, first);
      return MeasuredRun(first ? tool : other, dir, first ? mode : otherMode);
    };
    const auto scriptSize = static_cast<double>(fs::file_size(dir / "qv_script_eng.txt"));

    // A check's status is 1 when it reports anything, as on the generated project's long names.
    const auto failed = [&](int status) { return check ? status != 0 && status != 1 : status != 0; };
    const Run measured = measuredRun(true);  // also warms the page cache
    const Run otherMeasured = other.empty() ? Run{0, 0, 0} : measuredRun(false);
    if (failed(measured.status) || failed(otherMeasured.status)) {
      std::fprintf(stderr, "bench_insert: qv_insert exited with %d in %s\n",
                   failed(measured.status) ? measured.status : otherMeasured.status, dir.c_str());
      return 1;
    }
    std::vector<double> times;
    std::vector<double> otherTimes;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    for (int r = 0; r < runs; ++r) {
      Run run{};
      Run otherRun{};
      if (other.empty()) {
        run = timed(true);
      } else if (r % 2 == 0) {
        run = timed(true);
        otherRun = timed(false);
      } else {
        otherRun = timed(false);
        run = timed(true);
      }
      if (failed(run.status) || (!other.empty() && failed(otherRun.status))) {
        std::fprintf(stderr, "bench_insert: qv_insert exited with %d in %s\n",
                     failed(run.status) ? run.status : otherRun.status, dir.c_str());
        return 1;
      }
      times.push_back(run.seconds);
      if (!other.empty()) {
        otherTimes.push_back(otherRun.seconds);
        ratios.push_back(run.seconds / otherRun.seconds);
        cpuRatios.push_back(run.cpuSeconds / otherRun.cpuSeconds);
      }
    }
    const auto median = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      return values[values.size() / 2];
    };
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
    if (other.empty()) {
      const double seconds = median(times);
      std::printf("%10llu %12.2f %14.0f %12.1f %10.1f\n", static_cast<unsigned long long>(entries), seconds * 1000.0,
                  static_cast<double>(entries) / seconds, mib(measured.peakKiB), scriptSize / 1e6);
    } else {
      std::printf("%10llu %12.2f %12.2f %12.3f %12.3f %12.1f %12.1f\n", static_cast<unsigned long long>(entries),
                  median(times) * 1000.0, median(otherTimes) * 1000.0, median(ratios), median(cpuRatios),
                  mib(measured.peakKiB), mib(otherMeasured.peakKiB));
    }
  }
  return 0;
}
