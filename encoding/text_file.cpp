#include "encoding/text_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

// The next byte without consuming it, or EOF; looking ahead never counts as reaching the end.
int PeekByte(TextFile& file) {
  if (file.pos == file.len && !RefillTextFile(file)) return EOF;
  return static_cast<unsigned char>(file.data[file.pos]);
}

}  // namespace

bool OpenTextFile(TextFile& file, const char* path, const FileCalls& io) {
  file = TextFile{};
  file.file = FilePtr(io.open(path, "rb"), FileCloser{&io});
  if (!file.file) return false;
  file.storage.resize(kReadChunk);
  file.data = file.storage.data();
  if (!RefillTextFile(file) && file.failed) {
    // Counted as a file that cannot be opened; failed still tells that it was there.
    file = TextFile{};
    file.failed = true;
    return false;
  }
  return true;
}

void OpenTextMemory(TextFile& file, std::string_view text) {
  file = TextFile{};
  file.data = text.data();
  file.len = text.size();
}

bool RefillTextFile(TextFile& file) {
  if (!file.file || file.eof || file.failed) return false;
  std::FILE* stream = file.file.get();
  const FileCalls& io = *file.file.get_deleter().io;
  std::size_t got = io.read(file.storage.data(), 1, file.storage.size(), stream);
  // A short read is the end of the file, or a failure; bytes read before a failure are not used.
  if (got < file.storage.size() && io.error(stream) != 0) {
    file.failed = true;
    got = 0;
  }
  file.before += file.len;
  file.pos = 0;
  file.len = got;
  return got > 0;
}

bool ReadLine(TextFile& file, Line& line) {
  const std::uint64_t start = TextFilePosition(file);
  std::size_t n = 0;
  for (;;) {
    if (n == kLineSize - 1) {
      // The buffer is full; only the LF of a CR LF pair can still join the line, in the CR's place.
      if (line[n - 1] == '\r' && PeekByte(file) == '\n') {
        line[n - 1] = '\n';
        ++file.pos;
      }
      break;
    }
    if (file.pos == file.len && !RefillTextFile(file)) {
      file.eof = true;
      break;
    }
    const char* chunk = file.data + file.pos;
    const std::size_t take = std::min(file.len - file.pos, kLineSize - 1 - n);
    const void* newline = std::memchr(chunk, '\n', take);
    if (newline != nullptr) {
      const auto before = static_cast<std::size_t>(static_cast<const char*>(newline) - chunk);
      std::memcpy(line.data() + n, chunk, before);
      n += before;
      file.pos += before + 1;
      if (n > 0 && line[n - 1] == '\r') {
        line[n - 1] = '\n';
      } else {
        line[n++] = '\n';
      }
      break;
    }
    std::memcpy(line.data() + n, chunk, take);
    n += take;
    file.pos += take;
  }
  if (file.failed) {
    n = 0;
    file.eof = true;
  }
  line[n] = '\0';
  file.lineBytes = n;
  if (file.trackLines) {
    if (file.lineEnded) {
      ++file.lineNumber;
      file.lineColumn = 0;
    } else {
      file.lineColumn += file.partBytes;
    }
    file.partBytes = TextFilePosition(file) - start;
    file.lineEnded = n > 0 && line[n - 1] == '\n';
  }
  return n > 0;
}

bool ReadWholeFile(const char* path, std::vector<char>& text, const FileCalls& io, bool* opened) {
  text.clear();
  TextFile file;
  const bool open = OpenTextFile(file, path, io);
  if (opened != nullptr) *opened = open || file.failed;
  if (!open) return false;
  std::error_code unknownSize;
  const std::uintmax_t size = std::filesystem::file_size(path, unknownSize);
  if (!unknownSize && size < (std::uintmax_t{1} << 30)) text.reserve(static_cast<std::size_t>(size));
  do {
    text.insert(text.end(), file.data + file.pos, file.data + file.len);
    file.pos = file.len;
  } while (RefillTextFile(file));
  if (file.failed) text.clear();
  return !file.failed;
}
