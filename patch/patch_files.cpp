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
// A name that stands for no file of its own (a link, a pipe, a device, a folder) is never
// replaced: the move would put a new file where the link or the device was, and leave what it
// stood for as it was.
constexpr int kNotAFile = -2;
constexpr const char* kNotAFileReason = "it is a link, a pipe or a device, not a file: give a file's name";

#ifdef _WIN32
std::string WindowsReason(DWORD error) {
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return kLocked;
  return "Windows error " + std::to_string(error);
}
#endif

// The system's calls.
#ifdef _WIN32
std::FILE* SystemOpen(const SystemPath* path) { return _wfopen(path, L"rb"); }

int SystemCreate(const SystemPath* path) {
  return _wopen(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::int64_t SystemWrite(int file, const void* bytes, std::size_t count) {
  return _write(file, bytes, static_cast<unsigned>(count));
}

int SystemSync(int file) { return _commit(file); }
int SystemCloseNew(int file) { return _close(file); }

// A read-only file is kept even where the move would replace it (under Wine).
int SystemMayReplace(const SystemPath* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return kNotAFile;
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? static_cast<int>(ERROR_ACCESS_DENIED) : 0;
}

int SystemReplace(const SystemPath* from, const SystemPath* to) {
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return 0;
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : -1;
}

int SystemRemove(const SystemPath* path) { return _wremove(path); }
#else
std::FILE* SystemOpen(const SystemPath* path) { return std::fopen(path, "rb"); }

int SystemCreate(const SystemPath* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

std::int64_t SystemWrite(int file, const void* bytes, std::size_t count) { return write(file, bytes, count); }

int SystemSync(int file) { return fsync(file); }
int SystemCloseNew(int file) { return close(file); }

// A rename replaces a file whatever its permissions; a read-only patch is kept as Windows keeps
// it.
int SystemMayReplace(const SystemPath* path) {
  struct stat status {};
  if (lstat(path, &status) != 0) return 0;
  if (!S_ISREG(status.st_mode)) return kNotAFile;
  if (access(path, W_OK) != 0) return errno != 0 ? errno : EACCES;
  return 0;
}

int SystemReplace(const SystemPath* from, const SystemPath* to) {
  if (std::rename(from, to) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

int SystemRemove(const SystemPath* path) { return unlink(path); }
#endif

int SystemMeasure(std::FILE* file, std::uint64_t& size, bool& regular) {
#ifdef _WIN32
  struct _stat64 status {};
  if (_fstat64(_fileno(file), &status) != 0) return -1;
#else
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return -1;
#endif
  size = static_cast<std::uint64_t>(status.st_size);
  regular = (status.st_mode & S_IFMT) == S_IFREG;
  return 0;
}

std::size_t SystemRead(void* bytes, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fread(bytes, size, count, file);
}
int SystemGetByte(std::FILE* file) { return std::fgetc(file); }
int SystemError(std::FILE* file) { return std::ferror(file); }
int SystemClose(std::FILE* file) { return std::fclose(file); }

// Why to may not be replaced, or the move failed, from the code the call returned.
std::string MoveReason(int code, bool mayReplace) {
  if (mayReplace && code == kNotAFile) return kNotAFileReason;
#ifdef _WIN32
  (void)mayReplace;
  return WindowsReason(static_cast<DWORD>(code));
#else
  if (mayReplace && (code == EACCES || code == EPERM || code == EROFS)) return kLocked;
  return Reason(code);
#endif
}

}  // namespace

const PatchFileCalls kSystemPatchFiles = {
    SystemOpen,   SystemMeasure,  SystemRead, SystemGetByte,    SystemError,   SystemClose, SystemCreate,
    SystemWrite,  SystemSync,     SystemCloseNew, SystemMayReplace, SystemReplace, SystemRemove,
};

InputFile::~InputFile() {
  if (file == nullptr) return;
  UnlockImage(file);
  io->close(file);
}

bool OpenToRead(InputFile& input, const std::filesystem::path& path, std::string& reason, const PatchFileCalls& io) {
  // A device or a pipe is not opened: reading one can wait forever.
  std::error_code unknown;
  const std::filesystem::file_type type = std::filesystem::status(path, unknown).type();
  const bool folder = type == std::filesystem::file_type::directory;
  if (!folder && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::none) {
    reason = OpenFailureReason(OpenFailure::kNotAFile, 0);
    return false;
  }
  // A folder is said to be one: Windows refuses to open it with "Permission denied".
  if (folder) {
    reason = OpenFailureReason(OpenFailure::kFolder, 0);
    return false;
  }
  input.io = &io;
  input.file = io.open(path.c_str());
  if (input.file == nullptr) {
    const int error = errno;
    reason = OpenRefusedByAnotherProgram(error) ? OpenFailureReason(OpenFailure::kLocked, 0) : Reason(error);
    return false;
  }
  bool regular = false;
  if (io.measure(input.file, input.size, regular) != 0) {
    reason = Reason(errno);
    return false;
  }
  if (!regular) {
    reason = OpenFailureReason(OpenFailure::kNotAFile, 0);
    return false;
  }
  return true;
}

bool ReadWhole(InputFile& input, std::vector<std::uint8_t>& bytes, std::string& reason) {
  const PatchFileCalls& io = *input.io;
  bytes.resize(static_cast<std::size_t>(input.size));
  const std::size_t read = bytes.empty() ? 0 : io.read(bytes.data(), 1, bytes.size(), input.file);
  if (read != bytes.size() || io.error(input.file) != 0) {
    reason = io.error(input.file) != 0 ? Reason(errno) : "it became shorter while it was read";
    return false;
  }
  if (io.getByte(input.file) != EOF) {
    reason = "it became longer while it was read";
    return false;
  }
  // The end is found, not a failure.
  if (io.error(input.file) != 0) {
    reason = Reason(errno);
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& reason,
                   const PatchFileCalls& io) {
  InputFile input;
  return OpenToRead(input, path, reason, io) && ReadWhole(input, bytes, reason);
}

bool WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& reason,
                  const PatchFileCalls& io) {
  const int fd = io.create(path.c_str());
  if (fd < 0) {
    reason = Reason(errno);
    return false;
  }
  bool written = true;
  std::size_t done = 0;
  while (written && done < bytes.size()) {
    // At most 1 MiB a call: Windows takes an unsigned int count.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 20);
    const std::int64_t wrote = io.write(fd, bytes.data() + done, chunk);
    if (wrote <= 0) {
      reason = wrote < 0 ? Reason(errno) : "the disk is full";
      written = false;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // The bytes on the disk before the file is closed, each failure with its reason.
  if (written && io.sync(fd) != 0) {
    reason = Reason(errno);
    written = false;
  }
  if (io.closeNew(fd) != 0 && written) {
    reason = Reason(errno);
    written = false;
  }
  if (!written) RemoveFile(path, io);
  return written;
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason,
                   const PatchFileCalls& io) {
  if (const int locked = io.mayReplace(to.c_str()); locked != 0) {
    reason = MoveReason(locked, true);
    return false;
  }
  if (const int failed = io.replace(from.c_str(), to.c_str()); failed != 0) {
    reason = MoveReason(failed, false);
    return false;
  }
  return true;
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

void RemoveFile(const std::filesystem::path& path, const PatchFileCalls& io) { io.remove(path.c_str()); }
