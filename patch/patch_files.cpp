#include "patch/patch_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "diagnostics/messages.h"
#include "insertion/image_lock.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string Reason(int error) { return std::strerror(error); }

// The reason given when a file may not be replaced, whichever system says so.
constexpr const char* kLocked = "it is read-only or open in another program";

#ifdef _WIN32
std::string WindowsReason(DWORD error) {
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return kLocked;
  return "Windows error " + std::to_string(error);
}
#endif

}  // namespace

InputFile::~InputFile() {
  if (file == nullptr) return;
  UnlockImage(file);
  std::fclose(file);
}

bool OpenToRead(InputFile& input, const std::filesystem::path& path, std::string& reason) {
  // A device or a pipe is not opened: reading one can wait forever.
  std::error_code unknown;
  const std::filesystem::file_type type = std::filesystem::status(path, unknown).type();
  if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory &&
      type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
    reason = OpenFailureReason(OpenFailure::kNotAFile, 0);
    return false;
  }
#ifdef _WIN32
  input.file = _wfopen(path.c_str(), L"rb");
#else
  input.file = std::fopen(path.c_str(), "rb");
#endif
  if (input.file == nullptr) {
    reason = Reason(errno);
    return false;
  }
#ifdef _WIN32
  struct _stat64 status {};
  const int measured = _fstat64(_fileno(input.file), &status);
#else
  struct stat status {};
  const int measured = fstat(fileno(input.file), &status);
#endif
  if (measured != 0) {
    reason = Reason(errno);
    return false;
  }
  if ((status.st_mode & S_IFMT) != S_IFREG) {
    reason = OpenFailureReason((status.st_mode & S_IFMT) == S_IFDIR ? OpenFailure::kFolder : OpenFailure::kNotAFile, 0);
    return false;
  }
  input.size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool ReadWhole(InputFile& input, std::vector<std::uint8_t>& bytes, std::string& reason) {
  bytes.resize(static_cast<std::size_t>(input.size));
  const std::size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), input.file);
  if (read != bytes.size() || std::ferror(input.file) != 0) {
    reason = std::ferror(input.file) != 0 ? Reason(errno) : "it became shorter while it was read";
    return false;
  }
  if (std::fgetc(input.file) != EOF) {
    reason = "it became longer while it was read";
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  InputFile input;
  return OpenToRead(input, path, reason) && ReadWhole(input, bytes, reason);
}

bool WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& reason) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    reason = Reason(errno);
    return false;
  }
  bool written = true;
  std::size_t done = 0;
  while (written && done < bytes.size()) {
    // At most 1 MiB a call: Windows takes an unsigned int count.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 20);
#ifdef _WIN32
    const int wrote = _write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
#else
    const ssize_t wrote = write(fd, bytes.data() + done, chunk);
#endif
    if (wrote <= 0) {
      reason = wrote < 0 ? Reason(errno) : "the disk is full";
      written = false;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // The bytes on the disk before the file is closed, each failure with its reason.
#ifdef _WIN32
  const auto syncFile = [](int file) { return _commit(file); };
  const auto closeFile = [](int file) { return _close(file); };
#else
  const auto syncFile = [](int file) { return fsync(file); };
  const auto closeFile = [](int file) { return close(file); };
#endif
  if (written && syncFile(fd) != 0) {
    reason = Reason(errno);
    written = false;
  }
  if (closeFile(fd) != 0 && written) {
    reason = Reason(errno);
    written = false;
  }
  if (!written) RemoveFile(path);
  return written;
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
#ifdef _WIN32
  // A read-only file is kept even where the move would replace it (under Wine).
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    reason = kLocked;
    return false;
  }
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    reason = WindowsReason(GetLastError());
    return false;
  }
  return true;
#else
  // A rename replaces a file whatever its permissions; a read-only patch is kept as Windows
  // keeps it.
  if (access(to.c_str(), F_OK) == 0 && access(to.c_str(), W_OK) != 0) {
    reason = errno == EACCES || errno == EPERM || errno == EROFS ? kLocked : Reason(errno);
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    reason = Reason(errno);
    return false;
  }
  return true;
#endif
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto pid = static_cast<unsigned long>(_getpid());
#else
  const auto pid = static_cast<unsigned long>(getpid());
#endif
  std::filesystem::path temporary = path;
  temporary += "." + std::to_string(pid) + ".tmp";
  return temporary;
}

void RemoveFile(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}
