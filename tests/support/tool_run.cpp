/*
 * Runs the command-line tool on prepared files in a temporary folder and compares the image it
 * leaves with an expected one. RunTool lays out the folder, hands over to RunToolInFolder, which
 * starts the shell command and gathers status, output, image and file names, and then deletes the
 * folder. PreparedImage builds the starting image and is called again by CompareImage, so both
 * sides agree on bytes the tool should leave alone. Environment variables choose which command is
 * run and whether its output is treated as a Windows program's.
 */
#include "tests/support/tool_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// Gives 1 to 251: offset 0 is 1, 250 is 251, and 251 is 1 again. Untouched filler thus never looks
// like 0x00 or 0xFF, and bytes 256 apart differ, so data moved by that much shows.
std::uint8_t PatternByte(std::uint64_t offset) { return static_cast<std::uint8_t>(1 + offset % 251); }

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Makes a name and creates nothing. The counter separates calls within a process, and the process
// id separates processes.
fs::path UniqueTempPath(const std::string& stem, const fs::path& base) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  // Without a process id two processes can arrive at the same name, which MakeRunFolder meets by
  // trying the next one.
  const unsigned long long pid = 0;
#else
  const auto pid = static_cast<unsigned long long>(getpid());
#endif
  return (base.empty() ? fs::temp_directory_path() : base) /
         (stem + "_" + std::to_string(pid) + "_" + std::to_string(counter++));
}

namespace {

void WriteFileText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

fs::path MakeRunFolder() {
  const fs::path base = fs::temp_directory_path() / "qv_insert_tests";
  fs::create_directories(base);
  for (;;) {
    const fs::path dir = UniqueTempPath("run", base);
    std::error_code ec;
    // create_directory is true just for the call that made the folder, so two runs never share
    // one; a name already taken leads to another try.
    if (fs::create_directory(dir, ec)) return dir;
  }
}

// Quoting for a POSIX shell; the text must hold no single quote, which would end the quoting
// early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

int DecodeStatus(int raw) {
#ifdef _WIN32
  return raw;
#else
  // An exit code lies in 0 to 255, so a status that is no normal exit is moved out of that range:
  // raw 9, a kill by signal 9, becomes 1009.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + raw;
#endif
}

}  // namespace

bool ToolIsWindowsProgram() {
  const char* command = std::getenv("QV_WINDOWS_COMMAND");
  return command != nullptr && *command != '\0';
}

// The Windows command goes first, then QV_INSERT_COMMAND, then the built-in path; an empty
// variable counts as unset. The variables are not quoted, so they may hold a program with
// arguments, while the path is quoted as one word.
std::string ToolCommand() {
  if (ToolIsWindowsProgram()) return std::getenv("QV_WINDOWS_COMMAND");
  if (const char* command = std::getenv("QV_INSERT_COMMAND"); command != nullptr && *command != '\0') {
    return command;
  }
  return Quote(QV_INSERT_PATH);
}

bool IsWineLoaderFailure(int status, const std::string& log, const std::string& errors) {
  // The program prints why whenever it fails: exit status 1 with nothing of its own is Wine's.
  if (status != 1 || !log.empty()) return false;
  // Exit status 1 in complete silence is enough. With text on standard error, the loader's message
  // must be there and no line may look like the program's own.
  if (errors.empty()) return true;
  if (errors.find("failed to map the shared user data") == std::string::npos) return false;
  // Nothing on standard error is the program's: its lines name it or a file.
  std::istringstream lines(errors);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("qv_insert: ", 0) == 0 || line.find(": error: ") != std::string::npos ||
        line.find(": warning: ") != std::string::npos) {
      return false;
    }
  }
  return true;
}

// The command runs in work, while the files go to the subfolder when one is given. The logs stay
// in root, outside work, so they do not turn up in the listing of the folder afterwards.
ToolOutcome RunTool(const ToolInput& input) {
  const fs::path root = MakeRunFolder();
  const fs::path work = root / "work";
  const fs::path files = input.subfolder.empty() ? work : work / fs::u8path(input.subfolder);
  fs::create_directories(files);
  for (const auto& [name, content] : input.files) WriteFileText(files / name, content);
  for (const std::string& name : input.folders) fs::create_directory(files / name);

  const fs::path image = files / "test.gba";
  const auto writeImage = [&](const fs::path& path, const std::map<std::uint64_t, std::vector<std::uint8_t>>& game) {
    const std::vector<std::uint8_t> bytes = PreparedImage(input.imageSize, game);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  if (input.hasClean) writeImage(files / "clean.gba", input.clean);
  // A kind that none of these branches names leaves the folder without an image.
  if (input.image == ImageKind::kFile) {
    writeImage(image, input.game);
  } else if (input.image == ImageKind::kDirectory) {
    fs::create_directory(image);
  } else if (input.image == ImageKind::kFullDisk) {
    // Writes to /dev/full fail with "no space left on device", which gives the tool a full disk.
    fs::create_symlink("/dev/full", image);
  }

  // The arguments are joined on unquoted, so the shell splits them and the case must do its own
  // quoting.
  const std::string command = input.args.empty() ? ToolCommand() : ToolCommand() + " " + input.args;
  ToolOutcome outcome = RunToolInFolder(work, root / "stdout.log", command, files);
  std::error_code ec;
  // The outcome is already in memory here. The error code keeps a failed removal from throwing and
  // losing it.
  fs::remove_all(root, ec);
  return outcome;
}

std::string FromText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR just when an LF follows: "a\r\n" becomes "a\n", and a lone CR stays.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

ToolOutcome RunToolInFolder(const fs::path& work, const fs::path& logPath, const std::string& tool,
                            const fs::path& filesFolder) {
  const fs::path files = filesFolder.empty() ? work : filesFolder;
  const fs::path image = files / "test.gba";
  std::error_code noTime;
  // With no image there is no time to read; noTime is then set and imageTimeKept comes out false.
  const auto timeBefore = fs::last_write_time(image, noTime);
  // The redirections take effect after the cd, but the logs are read back from this process's own
  // folder, so logPath must be absolute.
  const std::string command = "cd " + Quote(work.string()) + " && " + tool + " > " + Quote(logPath.string()) + " 2> " +
                              Quote(logPath.string() + ".stderr");
  ToolOutcome outcome;
  // A second run happens just for a Windows program whose first run looks like a loader failure.
  // Its output replaces the first, and its result stands whatever it is.
  for (int run = 0; run < 2; ++run) {
    outcome.status = DecodeStatus(std::system(command.c_str()));
    outcome.log = ReadFileText(logPath);
    outcome.errors = ReadFileText(logPath.string() + ".stderr");
    if (!ToolIsWindowsProgram()) break;
    // A Windows program's standard output, read as text: CR LF is a line end.
    outcome.log = FromText(outcome.log);
    outcome.errors = FromText(outcome.errors);
    if (!IsWineLoaderFailure(outcome.status, outcome.log, outcome.errors)) break;
  }
  std::error_code noTimeAfter;
  outcome.imageTimeKept = fs::last_write_time(image, noTimeAfter) == timeBefore && !noTime && !noTimeAfter;
  // Follows symbolic links, so a link to a device counts as no file, like a directory, and its
  // bytes are not read.
  outcome.imageIsFile = fs::is_regular_file(image);
  if (outcome.imageIsFile) {
    const std::string bytes = ReadFileText(image);
    outcome.image.assign(bytes.begin(), bytes.end());
  }
  for (const auto& entry : fs::directory_iterator(files))
    outcome.folderAfter.push_back(entry.path().filename().string());
  // A directory is listed in no set order; sorting makes the names comparable between runs.
  std::sort(outcome.folderAfter.begin(), outcome.folderAfter.end());
  return outcome;
}

// Each LF gains a CR, even one that already has it, so FromText gives back exactly the text that
// went in.
std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Reads lines such as "size: 200" and "1A0: FF*4 00  # note". Size, offsets and values are
// hexadecimal, the repeat count is decimal: the second line puts FF FF FF FF 00 at 0x1A0. Results
// are added to expected, which is not cleared first.
bool ParseExpectedBytes(const std::string& text, ExpectedImage& expected, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The comment goes before the colon is looked for, so a colon inside it does not make a line
    // of data.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto colon = line.find(':');
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (colon == std::string::npos) {
      error = "line " + std::to_string(number) + ": no ':'";
      return false;
    }
    std::string key = line.substr(0, colon);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    std::istringstream values(line.substr(colon + 1));
    if (key == "size") {
      values >> std::hex >> expected.size;
      continue;
    }
    std::uint64_t offset = 0;
    try {
      std::size_t used = 0;
      offset = std::stoull(key, &used, 16);
      // stoull stops at the first character it cannot use, so "10zz" would pass as 0x10 without
      // this test. The throw joins the path of its own exceptions.
      if (used != key.size()) throw std::invalid_argument(key);
    } catch (const std::exception&) {
      error = "line " + std::to_string(number) + ": bad offset '" + key + "'";
      return false;
    }
    // An offset given twice continues the same run: the later line's bytes are appended.
    std::vector<std::uint8_t>& bytes = expected.bytes[offset];
    std::string token;
    while (values >> token) {
      std::size_t repeat = 1;
      if (const auto star = token.find('*'); star != std::string::npos) {
        repeat = std::stoul(token.substr(star + 1));
        token.erase(star);
      }
      const auto value = static_cast<std::uint8_t>(std::stoul(token, nullptr, 16));
      bytes.insert(bytes.end(), repeat, value);
    }
  }
  return true;
}

bool ErasedImage(const std::string& description, std::string& image, std::string& error) {
  ExpectedImage layout;
  if (!ParseExpectedBytes(description, layout, error)) return false;
  if (layout.size == 0) {
    error = "no size";
    return false;
  }
  image.assign(static_cast<std::size_t>(layout.size), '\xFF');
  for (const auto& [offset, bytes] : layout.bytes) {
    // The offset is tested first so that the subtraction cannot wrap. With size 0x10, 3 bytes at
    // 0x0E fail, as 2 are left. Here image is already filled, so its content counts just on
    // success.
    if (offset > layout.size || bytes.size() > layout.size - offset) {
      error = "bytes past the size at " + std::to_string(offset);
      return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) image[static_cast<std::size_t>(offset) + i] = static_cast<char>(bytes[i]);
  }
  return true;
}

std::vector<std::uint8_t> PreparedImage(std::uint64_t size, const std::map<std::uint64_t, std::vector<std::uint8_t>>& game) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(i);
  for (const auto& [offset, run] : game) {
    // Bytes past the size are dropped silently, unlike in ErasedImage. Where runs overlap, the one
    // with the higher offset wins, as the map is in order.
    for (std::size_t i = 0; i < run.size() && offset + i < size; ++i) bytes[static_cast<std::size_t>(offset + i)] = run[i];
  }
  return bytes;
}

std::string CompareImage(const ToolOutcome& outcome, const ExpectedImage& expected, std::uint64_t originalSize) {
  return CompareImage(outcome, expected, originalSize, {});
}

std::string CompareImage(const ToolOutcome& outcome, const ExpectedImage& expected, std::uint64_t originalSize,
                         const std::map<std::uint64_t, std::vector<std::uint8_t>>& game) {
  if (!outcome.imageIsFile) return "the image is not a file after the run";
  // A size of 0 means the description gave none, so the image must keep its original size.
  const std::uint64_t wantSize = expected.size != 0 ? expected.size : originalSize;
  if (outcome.image.size() != wantSize) {
    return "image size " + std::to_string(outcome.image.size()) + ", expected " + std::to_string(wantSize);
  }
  std::vector<int> want(outcome.image.size());
  const std::vector<std::uint8_t> before = PreparedImage(std::min<std::uint64_t>(originalSize, want.size()), game);
  // Bytes beyond the original size are expected to be 0 unless listed: growing from 0x100 to 0x110
  // asks for 16 zeros at the end.
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = i < before.size() ? before[i] : 0;
  for (const auto& [offset, bytes] : expected.bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (offset + i >= want.size()) return "expected byte past the image's end at " + std::to_string(offset + i);
      want[offset + i] = bytes[i];
    }
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (outcome.image[i] != want[i]) {
      char message[128];
      // Reports the first difference and stops. "(unchanged)" marks a byte that should have kept
      // its value from before the run.
      std::snprintf(message, sizeof message, "byte at %zX is %02X, expected %02X%s", i, outcome.image[i],
                    static_cast<unsigned>(want[i]),
                    i < before.size() && want[i] == before[i] ? " (unchanged)" : "");
      return message;
    }
  }
  return "";
}
