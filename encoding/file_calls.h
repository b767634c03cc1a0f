#pragma once
// The C library calls that the tool makes on the files it reads and on the image it updates, one
// member per call, so that a test can make any single one fail; a run uses kStdioFileCalls.
// seek and tell take 64-bit offsets (fseeko and ftello, or _fseeki64 and _ftelli64 on Windows).

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FileCalls {
  std::FILE* (*open)(const char* path, const char* mode);
  int (*seek)(std::FILE* file, std::int64_t offset, int whence);  // 0 when done
  std::int64_t (*tell)(std::FILE* file);                          // -1 when it fails
  std::size_t (*read)(void* bytes, std::size_t size, std::size_t count, std::FILE* file);
  std::size_t (*write)(const void* bytes, std::size_t size, std::size_t count, std::FILE* file);
  int (*flush)(std::FILE* file);  // 0 when done
  int (*error)(std::FILE* file);  // non-zero once a call on the stream failed
  int (*close)(std::FILE* file);  // 0 when done; the stream is gone either way
};
extern const FileCalls kStdioFileCalls;
