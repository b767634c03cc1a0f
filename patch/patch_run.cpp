#include "patch/patch_run.h"

#include <exception>
#include <span>
#include <system_error>
#include <vector>

#include "diagnostics/messages.h"
#include "insertion/cartridge.h"
#include "insertion/image_lock.h"
#include "patch/bps.h"
#include "patch/bps_apply.h"
#include "patch/bps_make.h"
#include "patch/patch_files.h"

namespace fs = std::filesystem;

namespace {

fs::path FromUtf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// Opens and measures an image; false after its message when it cannot be read or is too large.
bool OpenImage(InputFile& image, const std::string& name, bool isTest, const PatchFileCalls& files) {
  std::string reason;
  if (!OpenToRead(image, isTest ? kPatchedImageFile : kCleanImageFile, reason, files)) {
    isTest ? PatchTestImageUnreadable(name, reason) : PatchCleanImageUnreadable(name, reason);
    return false;
  }
  // Held until the image is closed, so that no run writes it while it is read.
  if (!LockImage(image.file, ImageLock::kShared)) {
    PatchImageLocked(name);
    return false;
  }
  if (image.size > kLargestCartridge) {
    PatchImageTooLarge(name, image.size, kLargestCartridge, isTest);
    return false;
  }
  return true;
}

bool ReadImage(InputFile& image, std::vector<std::uint8_t>& bytes, const std::string& name, bool isTest) {
  std::string reason;
  if (ReadWhole(image, bytes, reason)) return true;
  isTest ? PatchTestImageUnreadable(name, reason) : PatchCleanImageUnreadable(name, reason);
  return false;
}

// The patch's file beside its place, removed when it is left over.
struct TemporaryFile {
  fs::path path;
  const PatchFileCalls& files;
  bool moved = false;
  ~TemporaryFile() {
    if (!moved) RemoveFile(path, files);
  }
};

}  // namespace

PatchSettings PatchSettingsFor(bool hasFile, const std::string& file, const std::string& folderPrefix) {
  PatchSettings settings;
  settings.folder = folderPrefix;
  if (!hasFile) {
    settings.patch = kDefaultPatchFile;
    settings.patchName = folderPrefix + kDefaultPatchFile;
    return settings;
  }
  settings.patchName = Shown(file);
  settings.patch = PathGivenOnCommandLine(file);
  return settings;
}

fs::path PathGivenOnCommandLine(const std::string& file) {
  try {
    std::error_code error;
    const fs::path path = fs::absolute(FromUtf8(file), error);
    return error ? FromUtf8(file) : path;
  } catch (const std::exception&) {
    // A name that is no UTF-8 (it cannot come from the Windows command line): taken as it is.
    return file;
  }
}

int RunPatch(const PatchSettings& settings) {
  const std::string cleanName = settings.folder + kCleanImageFile;
  const std::string testName = settings.folder + kPatchedImageFile;
  // Both images are measured before either is read, and each problem is told.
  InputFile cleanFile;
  InputFile testFile;
  const PatchFileCalls& files = *settings.files;
  const bool cleanOpened = OpenImage(cleanFile, cleanName, false, files);
  const bool testOpened = OpenImage(testFile, testName, true, files);
  if (!cleanOpened || !testOpened) return 1;
  {
    std::error_code error;
    if (fs::equivalent(kPatchedImageFile, kCleanImageFile, error)) {
      PatchImagesAreOneFile(testName, cleanName);
      return 1;
    }
  }
  // A patch named as an image would take that image's place.
  for (const char* image : {kCleanImageFile, kPatchedImageFile}) {
    std::error_code error;
    if (fs::equivalent(settings.patch, image, error)) {
      PatchWouldReplaceImage(settings.patchName, settings.folder + image);
      return 1;
    }
  }
  std::vector<std::uint8_t> clean;
  std::vector<std::uint8_t> test;
  if (!ReadImage(cleanFile, clean, cleanName, false) || !ReadImage(testFile, test, testName, true)) return 1;
  if (clean == test) {
    PatchNothingToRelease(testName, cleanName);
    return 1;
  }

  const std::vector<std::uint8_t> patch = MakeBpsPatch(clean, test);
  TemporaryFile temporary{TemporaryBeside(settings.patch), files};
  std::string reason;
  if (!WriteNewFile(temporary.path, patch, reason, files)) {
    PatchNotWritten(settings.patchName, reason);
    return 1;
  }
  // What is tested is the file as it reached the disk.
  std::vector<std::uint8_t> written;
  std::vector<std::uint8_t> result;
  if (!ReadFileBytes(temporary.path, written, reason, files)) {
    PatchNotWritten(settings.patchName, reason);
    return 1;
  }
  if (ApplyBpsPatch(written, clean, result, kLargestCartridge) != BpsApplied::kApplied || result != test) {
    PatchFailedItsTest(settings.patchName);
    return 1;
  }
  if (!MoveIntoPlace(temporary.path, settings.patch, reason, files)) {
    PatchNotReplaced(settings.patchName, reason);
    return 1;
  }
  temporary.moved = true;
  const BpsChecksums sums = ChecksumsOf(patch);
  PatchWritten(settings.patchName, patch.size(), {cleanName, clean.size(), sums.source},
               {testName, test.size(), sums.target});
  return 0;
}
