#pragma once
// The project file, qv_project.txt: optional settings of the project, one a line, a keyword and
// then its values separated by spaces; blank lines and lines starting with # are comments. An
// unknown keyword or a value that is malformed or cannot be applied is an error at its line; a
// real run that meets one writes nothing. Without the file, every setting keeps its default and
// the run is what it is without settings.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/reporter.h"
#include "encoding/file_calls.h"
#include "encoding/table.h"
#include "insertion/free_areas.h"
#include "insertion/text_box.h"

// Every setting of the project, as the passes that need them take them.
struct ProjectSettings {
  bool present = false;     // the folder has a project file
  std::uint64_t errors = 0;  // its lines with an error
  TextBox box;              // box, width, name, wrap, line_code, window_code, enemy_width, menu_width
  std::vector<FreeArea> free;  // free START END, in the order given
  std::vector<Acceptance> accepts;  // accept NAME [FILE:LINE]: warnings a check accepts
};

// Reads qv_project.txt from the current folder into settings, if there is one; its errors are
// reported and counted, and the lines with them change no setting. The table tells which codes
// exist.
void LoadProjectFile(ProjectSettings& settings, const Table& table, Reporter& report,
                     const FileCalls& files = kStdioFileCalls);

// The settings' keywords, in the order the README tells them.
std::span<const std::string_view> ProjectKeywords();

// The same from the file's text.
void ReadProjectFile(ProjectSettings& settings, std::string_view text, const Table& table, Reporter& report);
