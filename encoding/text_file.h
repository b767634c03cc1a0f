#pragma once
// Reading the tool's text input files. Every file is opened in binary and this reader is the only
// text-mode conversion there is, so that a file behaves the same on every platform:
// - a line is read into 5000 bytes, so it holds at most 4999 characters including its newline,
//   and a longer line is read as several lines;
// - a CR directly before a LF is dropped, so CR LF ends a line exactly as LF does (the 4999 count
//   is taken after that); a CR anywhere else is an ordinary character, and Ctrl-Z is a byte;
// - the end of the file is "reached" only by a read that finds no more bytes, as with feof: a
//   last line without a newline is read together with the end of the file;
// - a read that fails ends the file there, and the file is marked failed: the part of a line
//   read before it is not delivered, so a pass reads the lines before the failure, as a run
//   without it would, and the run can say the file could not be read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "diagnostics/subject.h"
#include "encoding/char_class.h"
#include "encoding/file_calls.h"

constexpr std::size_t kLineSize = 5000;
using Line = std::array<char, kLineSize>;

// Closes a file through the calls that opened it; a file only read has nothing left to lose.
struct FileCloser {
  const FileCalls* io = &kStdioFileCalls;
  void operator()(std::FILE* file) const noexcept { io->close(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct TextFile {
  FilePtr file;               // null for a file read from memory
  std::vector<char> storage;  // the read buffer of a file on disk
  const char* data = nullptr;
  std::size_t pos = 0;
  std::size_t len = 0;
  std::uint64_t before = 0;  // bytes of the file before data
  bool eof = false;          // a read found no more bytes, or failed
  bool failed = false;       // a read failed: the file ends early

  // Where the last line read stands in the file, for messages (kept only with trackLines): its
  // physical line (from 1; a line over 4999 characters is read in parts that share it), how
  // many bytes of that line came before this part, and whether this part ended the line.
  bool trackLines = true;
  std::uint64_t lineNumber = 0;
  std::uint64_t lineColumn = 0;
  std::uint64_t partBytes = 0;
  bool lineEnded = true;
  std::size_t lineBytes = 0;  // the bytes of the last line read, a zero byte among them or not
};

// Opens a file for reading through io. False when it cannot be opened or its first read fails (a
// folder of that name, say): the callers treat both as a missing file.
bool OpenTextFile(TextFile& file, const char* path, const FileCalls& io = kStdioFileCalls);

// The first zero byte of the last line read (which ends it as a string, so that what follows is
// not read), or its length when it holds none.
inline std::size_t FirstZeroByte(const TextFile& file, const Line& line) {
  const void* zero = std::memchr(line.data(), '\0', file.lineBytes);
  return zero == nullptr ? file.lineBytes : static_cast<std::size_t>(static_cast<const char*>(zero) - line.data());
}

// Reads text that is already in memory; the text must outlive the reader.
void OpenTextMemory(TextFile& file, std::string_view text);

// The offset of the next unread byte, counted from the start of the file.
inline std::uint64_t TextFilePosition(const TextFile& file) { return file.before + file.pos; }

// The bytes read so far from a file just opened: its start.
inline std::string_view TextFileStart(const TextFile& file) { return {file.data, file.len}; }

// Makes more bytes available; false at the end of the file or when the read fails (which sets
// failed). Does not set eof.
bool RefillTextFile(TextFile& file);

// The next byte, or EOF, which sets eof.
inline int GetByte(TextFile& file) {
  if (file.pos == file.len && !RefillTextFile(file)) {
    file.eof = true;
    return EOF;
  }
  return static_cast<unsigned char>(file.data[file.pos++]);
}

// Reads the next line into line as a zero-terminated string, its newline included when it has
// one. False when no byte was left to read, or a read failed before the line's end; line is then
// the empty string.
bool ReadLine(TextFile& file, Line& line);

// Reads the next whitespace-separated word the way "%s" does, passing its bytes to onByte one by
// one. False when only whitespace was left. The whitespace after a word is not consumed, so a
// word followed by any byte leaves eof unset.
template <typename OnByte>
bool ReadWord(TextFile& file, OnByte&& onByte) {
  int c = GetByte(file);
  while (c != EOF && IsSpace(static_cast<unsigned char>(c))) c = GetByte(file);
  if (c == EOF) return false;
  while (c != EOF && !IsSpace(static_cast<unsigned char>(c))) {
    onByte(static_cast<char>(c));
    c = GetByte(file);
  }
  if (c != EOF) --file.pos;  // the whitespace stays unread
  return true;
}

// The place of the last line read (the one in line, of length bytes up to its first zero byte)
// of the file source, for messages: its physical line and the column of its first byte, with its
// text for the echo.
inline Place LinePlace(SourceFile source, const TextFile& file, const Line& line, std::size_t length) {
  std::string_view text(line.data(), length);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return {source, file.lineNumber, file.lineColumn + 1, text, file.lineColumn + 1};
}
inline Place LinePlace(SourceFile source, const TextFile& file, const Line& line) {
  return LinePlace(source, file, line, std::strlen(line.data()));
}

// Reads a whole file into text through io; false when it cannot be opened or any read fails.
// opened, when given, tells the two apart: it is set when the file could be opened.
bool ReadWholeFile(const char* path, std::vector<char>& text, const FileCalls& io = kStdioFileCalls,
                   bool* opened = nullptr);
