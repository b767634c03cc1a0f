/*
 * Forwards the members of FileCalls to the C library through small wrappers, which give seek and
 * tell one 64-bit signature on Windows and elsewhere.
 */
#include "encoding/file_calls.h"

namespace {

std::FILE* StdioOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

int StdioSeek(std::FILE* file, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, offset, whence);
#else
  // Offsets of 2 GiB and more survive this cast where off_t has 64 bits.
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t StdioTell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

std::size_t StdioRead(void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fread(bytes, size, count, file);
}

std::size_t StdioWrite(const void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fwrite(bytes, size, count, file);
}

int StdioFlush(std::FILE* file) { return std::fflush(file); }
int StdioError(std::FILE* file) { return std::ferror(file); }
int StdioClose(std::FILE* file) { return std::fclose(file); }

}  // namespace

// Filled by position: flush, error and close share one signature, so swapping them would still
// compile.
const FileCalls kStdioFileCalls = {StdioOpen,  StdioSeek,  StdioTell,  StdioRead,
                                   StdioWrite, StdioFlush, StdioError, StdioClose};
