#pragma once
// The files of the patch mode, named by std::filesystem paths (any name, on Windows too): the
// images, measured before they are read; the patch, written to a file of its own that is then
// moved over the old one, so that a patch is either the old one or the whole new one.
//
// Every call on a file goes through a PatchFileCalls, as the image's go through its FileCalls,
// so that a test can make any single one fail.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A path as the system takes it: UTF-8 bytes on Linux, UTF-16 on Windows.
using SystemPath = std::filesystem::path::value_type;

// The system calls of the patch mode, one member per call; the patch mode uses kSystemPatchFiles.
// A call that fails leaves its reason in errno, but for the two of the move, which return it (on
// Windows: the system's error code).
struct PatchFileCalls {
  std::FILE* (*open)(const SystemPath* path);  // to read, in binary; null when it fails
  // The open file's size, and whether it is a file (not a folder); 0 when done.
  int (*measure)(std::FILE* file, std::uint64_t& size, bool& regular);
  std::size_t (*read)(void* bytes, std::size_t size, std::size_t count, std::FILE* file);
  int (*getByte)(std::FILE* file);  // EOF at the end, or when it fails
  int (*error)(std::FILE* file);    // non-zero once a call on the stream failed
  int (*close)(std::FILE* file);    // 0 when done; the stream is gone either way
  // A new file to write, which must not exist yet: its descriptor, or -1.
  int (*create)(const SystemPath* path);
  std::int64_t (*write)(int file, const void* bytes, std::size_t count);  // how many written, or -1
  int (*sync)(int file);       // 0 once the bytes are on the disk
  int (*closeNew)(int file);   // 0 when done; the descriptor is gone either way
  // 0 when path is no file or one that may be replaced; otherwise why not.
  int (*mayReplace)(const SystemPath* path);
  // Moves from over to, replacing a file there in one step: 0, or why not.
  int (*replace)(const SystemPath* from, const SystemPath* to);
  int (*remove)(const SystemPath* path);  // 0 when done
};
extern const PatchFileCalls kSystemPatchFiles;

// A file opened to be read whole.
struct InputFile {
  const PatchFileCalls* io = &kSystemPatchFiles;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
};

// Opens path to read and measures it; false with the reason when it cannot be opened, is no
// file (a folder) or cannot be measured.
bool OpenToRead(InputFile& input, const std::filesystem::path& path, std::string& reason,
                const PatchFileCalls& io = kSystemPatchFiles);

// Reads the whole file opened; false with the reason when a read fails or the file changed size.
bool ReadWhole(InputFile& input, std::vector<std::uint8_t>& bytes, std::string& reason);

// Reads the whole file at path.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& reason,
                   const PatchFileCalls& io = kSystemPatchFiles);

// Creates path, which must not exist yet, and writes bytes into it, through to the disk; false
// with the reason when any step fails (what was made of the file is then removed).
bool WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& reason,
                  const PatchFileCalls& io = kSystemPatchFiles);

// Moves from over to, replacing a file at to in one step; false with the reason when to is
// read-only or held open by another program, or the move fails. from is left in place then.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason,
                   const PatchFileCalls& io = kSystemPatchFiles);

// A file beside path for its new content: path's name, the process id and ".tmp".
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);

// Removes the file at path if there is one.
void RemoveFile(const std::filesystem::path& path, const PatchFileCalls& io = kSystemPatchFiles);
