/*
 * Looks in the current folder for each input file that is missing and reports a likely misspelling
 * beside the expected name; with no likeness nothing is said. An added ending or other letter case
 * counts before a name a few letters off.
 */
#include "insertion/input_names.h"

#include <filesystem>
#include <system_error>

#include "diagnostics/messages.h"
#include "diagnostics/source_files.h"
#include "encoding/char_class.h"
#include "encoding/near_names.h"

namespace {

bool SameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  }
  return true;
}

// Whether entry is name a few letters off: one edit, or two or three that leave the name's end
// (its last 8 characters: "_eng.txt", "ters.dat") as it is, so that another language's file
// ("qv_script_esp.txt") is not taken for it; letter case aside, and never name with only
// another number ("pointers2.dat").
bool FewLettersOff(std::string_view entry, std::string_view name) {
  std::string a(entry);
  std::string b(name);
  for (char& c : a) c = static_cast<char>(ToUpper(c));
  for (char& c : b) c = static_cast<char>(ToUpper(c));
  const auto withoutDigits = [](std::string text) {
    std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
    return text;
  };
  // Names that are equal once their digits are gone differ by number alone, so "pointers2.dat" is
  // refused for "pointers.dat" though it is one edit away.
  if (a == b || withoutDigits(a) == withoutDigits(b)) return false;
  const std::size_t edits = EditsBetween(a, b, 3);
  if (edits <= 1) return true;
  constexpr std::size_t kEnd = 8;
  return edits <= 3 && a.size() >= kEnd && b.size() >= kEnd && a.substr(a.size() - kEnd) == b.substr(b.size() - kEnd);
}

bool IsInputFileName(std::string_view entry) {
  for (std::size_t i = 1; i < kSourceFiles; ++i) {
    if (entry == FileName(static_cast<SourceFile>(i))) return true;
  }
  return false;
}

}  // namespace

std::string SimilarFileName(std::string_view name) {
  std::error_code error;
  std::string best;
  std::string near;
  for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    // Tested on its own because an added ".txt" is four edits, more than FewLettersOff lets
    // through.
    const bool longer = entry.size() > name.size() && std::string_view(entry).substr(0, name.size()) == name;
    if ((longer || (entry != name && SameButCase(entry, name))) && (best.empty() || entry < best)) best = entry;
    std::error_code kind;
    // near is sought only until best has a name, and best wins at the return. With the smallest
    // name kept in each, the order in which the folder lists its entries does not matter.
    if (best.empty() && !IsInputFileName(entry) && it->is_regular_file(kind) && FewLettersOff(entry, name) &&
        (near.empty() || entry < near)) {
      near = entry;
    }
  }
  return best.empty() ? near : best;
}

void CheckInputNames(Reporter& report) {
  for (const SourceFile file : {SourceFile::kTable, SourceFile::kScript, SourceFile::kPointers, SourceFile::kEnemies,
                                SourceFile::kMenus, SourceFile::kImage, SourceFile::kProject,
                                SourceFile::kCleanImage}) {
    std::error_code error;
    // A file whose presence cannot be determined is passed over like one that exists: only a
    // certain absence is reported.
    if (std::filesystem::exists(FileName(file), error) || error) continue;
    const std::string similar = SimilarFileName(FileName(file));
    if (!similar.empty()) MisnamedInputFile(report, file, similar);
  }
}
