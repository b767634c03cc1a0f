#include "insertion/input_names.h"

#include <filesystem>
#include <system_error>

#include "diagnostics/messages.h"
#include "diagnostics/source_files.h"
#include "encoding/char_class.h"

namespace {

bool SameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string SimilarFileName(std::string_view name) {
  std::error_code error;
  std::string best;
  for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    const bool longer = entry.size() > name.size() && std::string_view(entry).substr(0, name.size()) == name;
    if ((longer || (entry != name && SameButCase(entry, name))) && (best.empty() || entry < best)) best = entry;
  }
  return best;
}

void CheckInputNames(Reporter& report) {
  for (const SourceFile file : {SourceFile::kTable, SourceFile::kScript, SourceFile::kPointers, SourceFile::kEnemies,
                                SourceFile::kMenus, SourceFile::kImage}) {
    std::error_code error;
    if (std::filesystem::exists(FileName(file), error) || error) continue;
    const std::string similar = SimilarFileName(FileName(file));
    if (!similar.empty()) MisnamedInputFile(report, file, similar);
  }
}
