#pragma once
// Runs the real qv_insert in a fresh temporary folder on given input files and a patterned image,
// and collects what it did: exit status, log, and the image afterwards.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The image every run starts from: byte i is PatternByte(i), never 0, so that every zero the tool
// writes shows. The default size holds the enemy table and the start of the script area.
constexpr std::uint64_t kDefaultImageSize = 0x650000;
std::uint8_t PatternByte(std::uint64_t offset);

// kFullDisk: the image is a link to /dev/full, a device (which fails every write). kInFiles: the
// image is the test.gba of the input files, as given.
enum class ImageKind { kFile, kMissing, kDirectory, kFullDisk, kInFiles };

struct ToolInput {
  std::map<std::string, std::string> files;  // name in the folder -> exact content
  std::vector<std::string> folders;          // folders made where input files could be
  std::uint64_t imageSize = kDefaultImageSize;
  ImageKind image = ImageKind::kFile;
  std::string args;       // the command line's arguments, as the shell reads them
  std::string subfolder;  // when set, the files are in this folder, and the tool runs beside it
  // A game laid into the patterned image before the run: offset -> bytes.
  std::map<std::uint64_t, std::vector<std::uint8_t>> game;
  // When set, clean.gba is made too: the patterned image with these bytes laid in.
  bool hasClean = false;
  std::map<std::uint64_t, std::vector<std::uint8_t>> clean;
};

// The image a run starts from: size bytes of the pattern, with game's bytes laid in (those past
// size are left out).
std::vector<std::uint8_t> PreparedImage(std::uint64_t size, const std::map<std::uint64_t, std::vector<std::uint8_t>>& game);

struct ToolOutcome {
  int status = 0;
  std::string log;
  std::string errors;  // standard error
  bool imageIsFile = false;
  std::vector<std::uint8_t> image;
  bool imageTimeKept = false;            // the image's modification time is the same as before the run
  std::vector<std::string> folderAfter;  // names in the files' folder after the run, sorted
};

// The command that runs the tool: QV_WINDOWS_COMMAND from the environment when set (the Windows
// program under Wine, with its whole environment on the command line), then QV_INSERT_COMMAND
// (another build of it), otherwise the binary this test was built with.
std::string ToolCommand();

// True when the tool is the Windows program: its standard output is then read as text (CR LF as
// LF), as a Windows console shows it.
bool ToolIsWindowsProgram();

// Whether a run of the Windows program failed in Wine's own loader, before the program ran: exit
// status 1, nothing on standard output, and on standard error nothing, or only Wine's own lines
// with its loader's "failed to map the shared user data" (shown with WINEDEBUG=err+virtual).
// The program never fails so: whatever fails, it prints why. Such a run is run once more; a
// failure of the program itself is never retried away.
bool IsWineLoaderFailure(int status, const std::string& log, const std::string& errors);

ToolOutcome RunTool(const ToolInput& input);

// Runs the tool in a folder that already holds its files, and leaves the folder as it is. The
// image and the folder listing are taken from files (by default the same folder).
ToolOutcome RunToolInFolder(const std::filesystem::path& work, const std::filesystem::path& logPath,
                            const std::string& command = ToolCommand(), const std::filesystem::path& files = {});

// Reads a Windows program's output as text: CR LF as LF.
std::string FromText(const std::string& text);

// Replaces every LF by CR LF.
std::string ToCrLf(const std::string& text);

// Expected image bytes: offset -> bytes, and the size the image must have afterwards.
struct ExpectedImage {
  std::map<std::uint64_t, std::vector<std::uint8_t>> bytes;
  std::uint64_t size = 0;
};

// Parses lines of "offset: hex bytes" (offset in hex; a byte may be written XX*N for N copies),
// "size: hex" and "# comments". Returns false with a message on a malformed line.
bool ParseExpectedBytes(const std::string& text, ExpectedImage& expected, std::string& error);

// Checks the image after a run: listed bytes as listed, every other byte unchanged (bytes past
// the original end must be 0, as a file grows). Empty when it matches, else what differs first.
std::string CompareImage(const ToolOutcome& outcome, const ExpectedImage& expected, std::uint64_t originalSize);
// The same for a run that started from an image with game's bytes laid in (PreparedImage).
std::string CompareImage(const ToolOutcome& outcome, const ExpectedImage& expected, std::uint64_t originalSize,
                         const std::map<std::uint64_t, std::vector<std::uint8_t>>& game);

// The image that such lines describe on erased flash: their size in bytes of FF, with their bytes
// laid in, as examples/make_example_image makes the example's clean.gba. False with a message
// when a line is malformed, the size is missing or bytes lie past it.
bool ErasedImage(const std::string& description, std::string& image, std::string& error);

std::string ReadFileText(const std::filesystem::path& path);

// A path in the temporary folder (or in base) that no other test, in this run or in another run
// at the same time, uses: stem, this process's id and a counter.
std::filesystem::path UniqueTempPath(const std::string& stem, const std::filesystem::path& base = {});
