#pragma once
// The files of the patch mode, named by std::filesystem paths (any name, on Windows too): the
// images, measured before they are read; the patch, written to a file of its own that is then
// moved over the old one, so that a patch is either the old one or the whole new one.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A file opened to be read whole.
struct InputFile {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
};

// Opens path to read and measures it; false with the reason when it cannot be opened, is no
// file (a folder) or cannot be measured.
bool OpenToRead(InputFile& input, const std::filesystem::path& path, std::string& reason);

// Reads the whole file opened; false with the reason when a read fails or the file changed size.
bool ReadWhole(InputFile& input, std::vector<std::uint8_t>& bytes, std::string& reason);

// Reads the whole file at path.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& reason);

// Creates path, which must not exist yet, and writes bytes into it, through to the disk; false
// with the reason when any step fails (what was made of the file is then removed).
bool WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& reason);

// Moves from over to, replacing a file at to in one step; false with the reason when to is
// read-only or held open by another program, or the move fails. from is left in place then.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason);

// A file beside path for its new content: path's name, the process id and ".tmp".
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);

// Removes the file at path if there is one.
void RemoveFile(const std::filesystem::path& path);
