#include "insertion/image_lock.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <time.h>
#endif

namespace {

constexpr unsigned kRetryMilliseconds = 20;

#ifdef _WIN32
HANDLE HandleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

void Pause() { Sleep(kRetryMilliseconds); }

// The whole file, and whatever a run adds past its end.
constexpr DWORD kWholeFile = MAXDWORD;

// True when the lock is taken, or cannot be kept on this file system; false while another
// process holds one that conflicts.
bool TryLock(std::FILE* file, ImageLock kind, bool& held) {
  OVERLAPPED from{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == ImageLock::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(HandleOf(file), flags, 0, kWholeFile, kWholeFile, &from) != 0) return true;
  const DWORD error = GetLastError();
  held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
  return !held;
}
#else
void Pause() {
  const timespec pause{0, static_cast<long>(kRetryMilliseconds) * 1000000L};
  nanosleep(&pause, nullptr);
}

bool TryLock(std::FILE* file, ImageLock kind, bool& held) {
  const int operation = (kind == ImageLock::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int done = 0;
  do {
    done = flock(fileno(file), operation);
  } while (done != 0 && errno == EINTR);
  held = done != 0 && errno == EWOULDBLOCK;
  return !held;
}
#endif

}  // namespace

bool LockImage(std::FILE* file, ImageLock kind) {
  for (unsigned waited = 0;; waited += kRetryMilliseconds) {
    bool held = false;
    if (TryLock(file, kind, held)) return true;
    if (waited >= kLockWaitMilliseconds) return false;
    Pause();
  }
}

bool OpenRefusedByAnotherProgram(int error) {
#ifdef _WIN32
  const DWORD why = GetLastError();
  return error == EACCES && (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION);
#else
  (void)error;  // a file open elsewhere can still be opened: the lock tells
  return false;
#endif
}

void UnlockImage(std::FILE* file) {
#ifdef _WIN32
  OVERLAPPED from{};
  UnlockFileEx(HandleOf(file), 0, kWholeFile, kWholeFile, &from);
#else
  (void)file;  // the close gives it back
#endif
}
