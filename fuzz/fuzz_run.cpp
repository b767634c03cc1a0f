// A whole run over a small project cut from the fuzz input, in a folder of its own. The input's
// first byte says which files exist; the rest is split at lines "##" into the table, the
// script, the pointer list, the enemy names and the menus. The run must end with status 0 or
// -1 (and -1 only with a failure message), behave the same when repeated, never shrink the
// image, and change only bytes inside the ranges its inputs name: the script area, the slots
// its log lists, the enemy name fields and the menu tables that the menu headers declare.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "encoding/text_file.h"
#include "fuzz/fuzz_support.h"
#include "insertion/run.h"

namespace {

constexpr std::size_t kImageSize = 1 << 16;
constexpr std::uint64_t kScriptStart = 0x64B4EC;
const char* const kFiles[] = {"qv_table_eng.txt", "qv_script_eng.txt", "pointers1.dat", "qv_enemies_eng.txt",
                              "qv_menus_eng.txt"};

std::string ReadFile(const char* path) {
  std::string text;
  if (std::FILE* file = std::fopen(path, "rb")) {
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
  }
  return text;
}

void WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::uint8_t Original(std::size_t i) { return static_cast<std::uint8_t>(0xA5 ^ (i * 29)); }

struct Outcome {
  int status;
  std::string log;
  std::string image;
  bool timeKept;
};

Outcome RunOnce(const std::vector<std::string>& parts, unsigned present, ReportMode mode = ReportMode::kLog) {
  for (std::size_t f = 0; f < 5; ++f) {
    std::remove(kFiles[f]);
    if ((present >> f) & 1u) WriteFile(kFiles[f], parts[f]);
  }
  std::string image(kImageSize, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(Original(i));
  WriteFile("test.gba", image);
  const auto written = std::filesystem::last_write_time("test.gba");

  FUZZ_CHECK(std::freopen("run.log", "w", stdout) != nullptr);
  Outcome outcome;
  RunSettings settings;
  settings.mode = mode;
  outcome.status = RunInsertion(settings);
  std::fflush(stdout);
  outcome.log = ReadFile("run.log");
  outcome.image = ReadFile("test.gba");
  outcome.timeKept = std::filesystem::last_write_time("test.gba") == written;
  return outcome;
}

// Lines as the tool reads them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  TextFile file;
  OpenTextMemory(file, text);
  Line line;
  while (ReadLine(file, line)) lines.emplace_back(line.data());
  return lines;
}

using Range = std::pair<std::uint64_t, std::uint64_t>;  // [first, second)

std::vector<Range> AllowedRanges(const std::vector<std::string>& parts, unsigned present, const std::string& log) {
  std::vector<Range> ranges;
  if (present & 2u) ranges.push_back({kScriptStart, kScriptStart + parts[1].size()});
  for (std::size_t at = log.find("loc:"); at != std::string::npos; at = log.find("loc:", at + 1)) {
    unsigned address = 0;
    unsigned slot = 0;
    if (std::sscanf(log.c_str() + at, "loc:%8X    %8X", &address, &slot) == 2) ranges.push_back({slot, slot + 4ull});
  }
  if (present & 8u) {
    const std::size_t names = Lines(parts[3]).size();
    for (std::uint64_t k = 0; k < names; ++k) ranges.push_back({0x634F9C + 76 * k, 0x634F9C + 76 * k + 8});
  }
  if (present & 16u) {
    for (const std::string& line : Lines(parts[4])) {
      unsigned base = 0;
      unsigned width = 0;
      unsigned count = 0;
      if (line.find("BLOCKSTART") != std::string::npos &&
          std::sscanf(line.c_str(), "%*s %X %X %X", &base, &width, &count) == 3) {
        ranges.push_back({base, base + std::uint64_t{width} * count});
      }
    }
  }
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

bool Allowed(const std::vector<Range>& ranges, std::uint64_t offset) {
  for (const Range& r : ranges) {
    if (r.first > offset) break;
    if (offset < r.second) return true;
  }
  return false;
}

bool StartsWithFileName(const std::string& line, std::size_t& after) {
  for (const char* name : {"qv_table_eng.txt", "qv_script_eng.txt", "pointers1.dat", "qv_enemies_eng.txt",
                           "qv_menus_eng.txt", "test.gba", "clean.gba"}) {
    if (line.rfind(name, 0) == 0) {
      after = std::strlen(name);
      return true;
    }
  }
  return false;
}

// "name[:line:column]: error|warning|note: text"; located ones are followed by the echo of the
// line and a caret.
bool IsDiagnosticLine(const std::string& line, bool& located, bool& note) {
  std::size_t at = 0;
  if (!StartsWithFileName(line, at)) return false;
  located = false;
  if (line.compare(at, 1, ":") == 0 && at + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1]))) {
    unsigned long long number = 0;
    unsigned long long column = 0;
    int used = 0;
    if (std::sscanf(line.c_str() + at, ":%llu:%llu%n", &number, &column, &used) != 2 || number == 0 || column == 0) return false;
    at += static_cast<std::size_t>(used);
    located = true;
  }
  note = line.compare(at, 8, ": note: ") == 0;
  for (const char* severity : {": error: ", ": warning: ", ": note: "}) {
    if (line.compare(at, std::strlen(severity), severity) == 0) return line.size() > at + std::strlen(severity);
  }
  return false;
}

// Every line of a check's output is a diagnostic, a located one's echo and caret, or a line of
// the summary; none holds a control byte that could confuse the terminal.
void CheckOutputIsWellFormed(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < output.size()) {
    const std::size_t end = output.find('\n', from);
    FUZZ_CHECK(end != std::string::npos);
    lines.push_back(output.substr(from, end - from));
    from = end + 1;
  }
  std::size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    bool located = false;
    bool note = false;
    FUZZ_CHECK(IsDiagnosticLine(lines[i], located, note));
    // An error or a warning with a place has the echo and the caret; a note may have them.
    const auto isCaret = [&](std::size_t k) {
      return k < lines.size() && !lines[k].empty() && lines[k].back() == '^' &&
             lines[k].find_first_not_of(' ') == lines[k].size() - 1;
    };
    if (located && (!note || isCaret(i + 2))) {
      FUZZ_CHECK(i + 2 < lines.size());
      for (char c : lines[i + 1]) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      FUZZ_CHECK(isCaret(i + 2));
      i += 2;
    }
  }
  FUZZ_CHECK(i + 1 < lines.size() && lines[i + 1] == "summary:");
  for (i += 2; i + 1 < lines.size(); ++i) FUZZ_CHECK(lines[i].rfind("  ", 0) == 0);
  unsigned long long errors = 0;
  unsigned long long warnings = 0;
  FUZZ_CHECK(i + 1 == lines.size() && std::sscanf(lines[i].c_str(), "%llu error%*[s], %llu warning", &errors, &warnings) >= 1);
}

// The folder the runs work in: made in the system's temporary folder, removed when the fuzzer
// ends.
std::string& RunFolder() {
  static std::string folder;
  return folder;
}

void RemoveRunFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(RunFolder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv_fuzz_run_XXXXXX").string();
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0);
  RunFolder() = pattern;
  std::atexit(RemoveRunFolder);
  // Offsets far past the image would make huge files: writes past 16 MiB fail instead, and the
  // run has to report them.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{16u << 20, 16u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned present = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> parts(5);
  std::size_t part = 0;
  std::size_t from = 0;
  while (part < 5) {
    const std::size_t cut = rest.find("\n##\n", from);
    parts[part++] = rest.substr(from, cut == std::string::npos ? std::string::npos : cut + 1 - from);
    if (cut == std::string::npos) break;
    from = cut + 4;
  }

  const Outcome first = RunOnce(parts, present);
  FUZZ_CHECK(first.status == 0 || first.status == -1);
  if (first.status == -1) {
    FUZZ_CHECK(first.log.find("Couldn't write test.gba!\n") != std::string::npos ||
               first.log.find("Couldn't open qv_script_eng.txt!\n") != std::string::npos);
  }
  if (!(present & 2u)) FUZZ_CHECK(first.status == -1 && first.image.size() == kImageSize);
  FUZZ_CHECK(first.image.size() >= kImageSize);

  const std::vector<Range> ranges = AllowedRanges(parts, present, first.log);
  static const std::string zeros(4096, '\0');
  for (std::size_t block = 0; block < first.image.size(); block += zeros.size()) {
    const std::size_t length = std::min(zeros.size(), first.image.size() - block);
    // The grown part of the file is zero where nothing was written.
    if (block >= kImageSize && std::memcmp(first.image.data() + block, zeros.data(), length) == 0) continue;
    for (std::size_t i = block; i < block + length; ++i) {
      const auto byte = static_cast<std::uint8_t>(first.image[i]);
      const bool changed = i < kImageSize ? byte != Original(i) : byte != 0;
      if (changed && !Allowed(ranges, i)) {
        std::fprintf(stderr, "byte %zX changed outside the named ranges\n", i);
        std::abort();
      }
    }
  }

  const Outcome second = RunOnce(parts, present);
  FUZZ_CHECK(second.status == first.status && second.log == first.log && second.image == first.image);

  // The check: the same run, the image untouched (bytes and time), well-formed diagnostics.
  const Outcome checked = RunOnce(parts, present, ReportMode::kCheck);
  FUZZ_CHECK(checked.status == 0 || checked.status == 1);
  FUZZ_CHECK(checked.image.size() == kImageSize && checked.timeKept);
  for (std::size_t i = 0; i < kImageSize; ++i) FUZZ_CHECK(static_cast<std::uint8_t>(checked.image[i]) == Original(i));
  CheckOutputIsWellFormed(checked.log);
  return 0;
}
