#pragma once
// The project's files, as the tool opens them in its folder and as its messages name them.

#include <array>
#include <cstddef>
#include <cstdint>

enum class SourceFile : std::uint8_t {
  kNone, kTable, kScript, kPointers, kEnemies, kMenus, kImage, kProject, kCleanImage
};
inline constexpr std::size_t kSourceFiles = 9;

inline constexpr std::array<const char*, kSourceFiles> kFileNames = {
    "", "qv_table_eng.txt", "qv_script_eng.txt", "pointers1.dat", "qv_enemies_eng.txt", "qv_menus_eng.txt", "test.gba",
    "qv_project.txt", "clean.gba"};

constexpr const char* FileName(SourceFile file) { return kFileNames[static_cast<std::size_t>(file)]; }

// The clean copy of the game image beside test.gba: the image that the patch turns into test.gba,
// and where a check reads the game's own layout from.
inline constexpr const char* kCleanImageFile = FileName(SourceFile::kCleanImage);

// Why an image did not open.
enum class OpenFailure : std::uint8_t {
  kNone,
  kSystem,      // the system refused it (with its error number)
  kFolder,      // a folder of that name
  kNotAFile,    // a device or a pipe: refused without opening it, as reading one can wait forever
  kLocked,      // another process holds a lock on it that conflicts
  kUnmeasured,  // its size cannot be measured
};
