#pragma once
// Advisory locks on the image files, taken on a file already open. A run holds an exclusive
// lock on test.gba for as long as it has it open for update; a check and the patch mode hold a
// shared lock on each image while they read it. So a reader never reads an image that a run is
// halfway through writing, and two runs never write one image at once. The lock goes with the
// file's close.

#include <cstdint>
#include <cstdio>

enum class ImageLock : std::uint8_t { kShared, kExclusive };

// How long a process waits for another's lock to go before it gives up.
inline constexpr unsigned kLockWaitMilliseconds = 2000;

// Takes the lock on file, waiting up to kLockWaitMilliseconds while another process holds one
// that conflicts; false when it still does. Where the file system keeps no locks, none is taken
// and the file is used as before.
bool LockImage(std::FILE* file, ImageLock kind);

// Whether an open that just failed with the system's error number error was refused because
// another program has the file open and shares it with no writer (an emulator, on Windows).
bool OpenRefusedByAnotherProgram(int error);

// Gives the lock back before the file is closed (Windows frees a closed file's locks only in
// its own time).
void UnlockImage(std::FILE* file);
