#include "insertion/project_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "diagnostics/messages.h"
#include "encoding/char_class.h"
#include "encoding/hex_numeral.h"
#include "encoding/near_names.h"
#include "encoding/text_encoding.h"
#include "encoding/text_file.h"
#include "insertion/cartridge.h"

namespace {

// One word of a setting's line, and where it stands.
struct Word {
  std::string_view text;
  std::uint64_t column = 1;
};

// A setting's line, split into words, with what the messages need of it.
struct SettingLine {
  Place place;
  std::vector<Word> words;
};

Place At(const SettingLine& line, std::uint64_t column) {
  Place place = line.place;
  place.column = column;
  return place;
}

// Where a missing value would stand: after the line's last character.
std::uint64_t EndColumn(const SettingLine& line) { return line.place.textColumn + line.place.text.size(); }

// A setting's line kept for a message after the file is read: its place, with a copy of its text.
struct UsedLine {
  Place place;
  std::string text;
  std::string_view keyword;
};

struct ParseState {
  ProjectSettings& settings;
  const Table& table;
  Reporter& report;
  std::array<bool, 256> codes{};  // the one-byte codes the table has
  std::uint64_t errors = 0;
  std::uint64_t wrapLine = 0;     // where wrap is asked for (0: it is not)
  Place wrapPlace;                // its place, with a copy of its line's text
  std::string wrapText;
  // Where each setting that can be given once was first given (0: not yet).
  std::array<std::uint64_t, 16> given{};
  // Where line_code or window_code first named each control code FF xx (0: not yet).
  std::array<std::uint64_t, 256> codeNamed{};
  bool measures = false;  // box, enemy_width or menu_width is given (even with an error)
  // The lines of the settings that only a measurement uses.
  std::vector<UsedLine> forMeasure;
};

using Apply = bool (*)(ParseState&, const SettingLine&, std::string_view usage);

// What a setting has to do with the measurement of texts: it asks for one (box, enemy_width,
// menu_width), only one uses it (width, name, line_code, window_code), or neither.
enum class Measure : std::uint8_t { kNone, kAsks, kUses };

struct Setting {
  std::string_view keyword;
  std::string_view usage;
  bool once;
  Apply apply;
  Measure measure;
};

bool Fail(ParseState& state) {
  ++state.errors;
  return false;
}

bool BadValue(ParseState& state, const SettingLine& line, std::string_view usage, std::size_t word,
              ProjectValue expected, ValueProblem problem) {
  const bool missing = word >= line.words.size();
  const std::uint64_t column = missing ? EndColumn(line) : line.words[word].column;
  ProjectBadValue(state.report, At(line, column), usage, missing ? std::string_view() : line.words[word].text, expected,
                  problem);
  return Fail(state);
}

// The line has exactly count values after its keyword.
bool HasValues(ParseState& state, const SettingLine& line, std::string_view usage, std::size_t count,
               ProjectValue expected) {
  if (line.words.size() < count + 1) {
    return BadValue(state, line, usage, line.words.size(), expected, ValueProblem::kMissing);
  }
  if (line.words.size() > count + 1) {
    return BadValue(state, line, usage, count + 1, expected, ValueProblem::kExtra);
  }
  return true;
}

// A decimal number of at most 9 digits (a width far past any screen's).
bool ReadDecimal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

bool DecimalAt(ParseState& state, const SettingLine& line, std::string_view usage, std::size_t word, bool positive,
               std::uint64_t& value) {
  const ProjectValue expected = positive ? ProjectValue::kPositive : ProjectValue::kDecimal;
  if (!ReadDecimal(line.words[word].text, value) || (positive && value == 0)) {
    return BadValue(state, line, usage, word, expected, ValueProblem::kMalformed);
  }
  return true;
}

// A code as the project file writes it: one byte in 1 or 2 hex digits, or two bytes in 4.
struct Code {
  std::uint32_t value = 0;
  bool twoBytes = false;
};

bool ReadCode(std::string_view text, Code& code) {
  if (text.empty() || text.size() == 3 || text.size() > 4 || !IsHexNumber(text)) return false;
  code.value = hstrtoi(text);
  code.twoBytes = text.size() == 4;
  return true;
}

bool ApplyBox(ParseState& state, const SettingLine& line, std::string_view usage) {
  if (!HasValues(state, line, usage, 2, ProjectValue::kPositive)) return false;
  std::uint64_t width = 0;
  std::uint64_t lines = 0;
  if (!DecimalAt(state, line, usage, 1, true, width) || !DecimalAt(state, line, usage, 2, true, lines)) return false;
  state.settings.box.width = width;
  state.settings.box.lines = lines;
  return true;
}

bool ApplyWidth(ParseState& state, const SettingLine& line, std::string_view usage) {
  if (!HasValues(state, line, usage, 2, ProjectValue::kCodeOrRange)) return false;
  const Word& codes = line.words[1];
  const std::size_t dash = codes.text.find('-');
  const std::string_view firstText = codes.text.substr(0, dash);
  const std::string_view lastText = dash == std::string_view::npos ? firstText : codes.text.substr(dash + 1);
  Code first;
  Code last;
  if (!ReadCode(firstText, first) || !ReadCode(lastText, last) || first.twoBytes != last.twoBytes ||
      first.value > last.value || (first.twoBytes && (first.value >> 8) != (last.value >> 8))) {
    return BadValue(state, line, usage, 1, ProjectValue::kCodeOrRange, ValueProblem::kMalformed);
  }
  std::uint64_t units = 0;
  if (!DecimalAt(state, line, usage, 2, false, units)) return false;
  const Place place = At(line, codes.column);
  TextBox& box = state.settings.box;
  if (first.twoBytes) {
    const std::uint32_t lead = first.value >> 8;
    if (lead == 0xFF) {
      ProjectSettingUnusable(state.report, place, Unusable::kControlCodeWidth, firstText, lastText);
      return Fail(state);
    }
    if (lead != 0xFE) {
      // The game reads any other first byte as a character of its own.
      ProjectSettingUnusable(state.report, place, Unusable::kNoSuchCode, firstText, lastText);
      return Fail(state);
    }
    for (std::uint32_t code = first.value & 0xFF; code <= (last.value & 0xFF); ++code) {
      box.symbolWidths[code] = static_cast<std::uint32_t>(units);
    }
    return true;
  }
  bool any = false;
  for (std::uint32_t code = first.value; code <= last.value; ++code) any = any || state.codes[code];
  if (!any) {
    ProjectSettingUnusable(state.report, place,
                           dash == std::string_view::npos ? Unusable::kNoSuchCode : Unusable::kNoCodeInRange,
                           firstText, lastText);
    return Fail(state);
  }
  for (std::uint32_t code = first.value; code <= last.value; ++code) {
    box.charWidths[code] = static_cast<std::uint32_t>(units);
  }
  return true;
}

bool ApplyName(ParseState& state, const SettingLine& line, std::string_view usage) {
  std::uint64_t units = 0;
  if (!HasValues(state, line, usage, 1, ProjectValue::kDecimal) || !DecimalAt(state, line, usage, 1, false, units)) {
    return false;
  }
  state.settings.box.nameWidth = static_cast<std::uint32_t>(units);
  return true;
}

bool ApplyWrap(ParseState& state, const SettingLine& line, std::string_view usage) {
  if (line.words.size() > 1) return BadValue(state, line, usage, 1, ProjectValue::kDecimal, ValueProblem::kExtra);
  state.settings.box.wrap = true;
  state.wrapLine = line.place.line;
  state.wrapText = std::string(line.place.text);
  state.wrapPlace = At(line, line.words[0].column);
  state.wrapPlace.text = state.wrapText;
  return true;
}

// What the game does at one of its own codes that has a role in the text box.
GameCode GameCodeOf(CodeRole role) {
  switch (role) {
    case CodeRole::kEnd:
      return GameCode::kEnd;
    case CodeRole::kLine:
      return GameCode::kLine;
    case CodeRole::kWindow:
      return GameCode::kWindow;
    case CodeRole::kPause:
      return GameCode::kPause;
    case CodeRole::kName:
      return GameCode::kName;
    case CodeRole::kWide:
    case CodeRole::kTall:
    case CodeRole::kBig:
    case CodeRole::kNormal:
    case CodeRole::kNone:
      break;
  }
  return GameCode::kSize;
}

// Whether control code FF second (word) can start a line or a window (role): not one of the
// game's own codes that does something else, nor a code that the project names for the other
// already. Naming a code for what it does already changes nothing, and is let be.
bool CodeCanTake(ParseState& state, const SettingLine& line, const Word& word, std::uint32_t second, CodeRole role) {
  const bool startsLine = role == CodeRole::kLine;
  const CodeRole game = kGameCodeRoles[second];
  if (game != CodeRole::kNone && game != role) {
    ProjectCodeOfTheGame(state.report, At(line, word.column), word.text, ControlCodeKeyword(second), GameCodeOf(game),
                         startsLine);
    return false;
  }
  const std::uint64_t named = state.codeNamed[second];
  if (named != 0 && state.settings.box.codeRoles[second] != role) {
    ProjectCodeTwoRoles(state.report, At(line, word.column), word.text, startsLine, named);
    return false;
  }
  return true;
}

bool ApplyCodes(ParseState& state, const SettingLine& line, std::string_view usage, CodeRole role) {
  if (line.words.size() < 2) {
    return BadValue(state, line, usage, 1, ProjectValue::kControlCode, ValueProblem::kMissing);
  }
  std::vector<std::uint32_t> seconds;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    Code code;
    if (!ReadCode(line.words[i].text, code) || !code.twoBytes || (code.value >> 8) != 0xFF) {
      return BadValue(state, line, usage, i, ProjectValue::kControlCode, ValueProblem::kMalformed);
    }
    seconds.push_back(code.value & 0xFF);
  }
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    if (!CodeCanTake(state, line, line.words[i + 1], seconds[i], role)) return Fail(state);
  }
  for (const std::uint32_t second : seconds) {
    state.settings.box.codeRoles[second] = role;
    if (state.codeNamed[second] == 0) state.codeNamed[second] = line.place.line;
  }
  return true;
}

bool ApplyLineCodes(ParseState& state, const SettingLine& line, std::string_view usage) {
  return ApplyCodes(state, line, usage, CodeRole::kLine);
}

bool ApplyWindowCodes(ParseState& state, const SettingLine& line, std::string_view usage) {
  return ApplyCodes(state, line, usage, CodeRole::kWindow);
}

bool ApplyFieldWidth(ParseState& state, const SettingLine& line, std::string_view usage, std::uint64_t& width) {
  std::uint64_t units = 0;
  if (!HasValues(state, line, usage, 1, ProjectValue::kPositive) || !DecimalAt(state, line, usage, 1, true, units)) {
    return false;
  }
  width = units;
  return true;
}

bool ApplyEnemyWidth(ParseState& state, const SettingLine& line, std::string_view usage) {
  return ApplyFieldWidth(state, line, usage, state.settings.box.enemyWidth);
}

bool ApplyMenuWidth(ParseState& state, const SettingLine& line, std::string_view usage) {
  return ApplyFieldWidth(state, line, usage, state.settings.box.menuWidth);
}

// An offset in hex, with or without 0x, up to the largest cartridge's end.
bool ReadOffset(std::string_view text, std::uint64_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty() || text.size() > 8 || !IsHexNumber(text)) return false;
  value = hstrtoi(text);
  return value <= kLargestCartridge;
}

bool ApplyFree(ParseState& state, const SettingLine& line, std::string_view usage) {
  if (!HasValues(state, line, usage, 2, ProjectValue::kOffset)) return false;
  FreeArea area;
  for (std::size_t word = 1; word <= 2; ++word) {
    if (!ReadOffset(line.words[word].text, word == 1 ? area.start : area.end)) {
      return BadValue(state, line, usage, word, ProjectValue::kOffset, ValueProblem::kMalformed);
    }
  }
  if (area.end <= area.start) {
    ProjectSettingUnusable(state.report, At(line, line.words[2].column), Unusable::kEmptyArea, line.words[1].text,
                           line.words[2].text);
    return Fail(state);
  }
  area.line = line.place.line;
  area.column = line.words[1].column;
  area.text = std::string(line.place.text);
  state.settings.free.push_back(std::move(area));
  return true;
}

// The place of an accept line, FILE:LINE, into accept: as a diagnostic names it, so that it can
// be copied from one: the folder before the file's name (a run on a folder names it) and the
// column after the line (FILE:LINE:COLUMN) are let be. False when it names no input file or line.
bool ReadAcceptedPlace(std::string_view where, Acceptance& accept) {
  std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view number = where.substr(colon + 1);
  const std::size_t before = colon == 0 ? std::string_view::npos : where.rfind(':', colon - 1);
  std::uint64_t column = 0;
  if (before != std::string_view::npos && ReadDecimal(number, column) &&
      ReadDecimal(where.substr(before + 1, colon - before - 1), accept.line)) {
    number = where.substr(before + 1, colon - before - 1);
    colon = before;
  }
  std::string_view file = where.substr(0, colon);
  const std::size_t folder = file.find_last_of("/\\");
  if (folder != std::string_view::npos) file.remove_prefix(folder + 1);
  for (std::size_t f = 1; f < kSourceFiles; ++f) {
    if (file == kFileNames[f]) accept.file = static_cast<SourceFile>(f);
  }
  return accept.file != SourceFile::kNone && ReadDecimal(number, accept.line) && accept.line != 0;
}

// accept NAME, or accept NAME FILE:LINE: a warning that a check counts without failing. A name
// that is no message's is an error; one of an error or a note is said, and accepts nothing.
bool ApplyAccept(ParseState& state, const SettingLine& line, std::string_view usage) {
  if (line.words.size() < 2) return BadValue(state, line, usage, 1, ProjectValue::kStableName, ValueProblem::kMissing);
  if (line.words.size() > 3) return BadValue(state, line, usage, 3, ProjectValue::kFileLine, ValueProblem::kExtra);
  const Word& name = line.words[1];
  // The name as a diagnostic ends with it, in its brackets, is the name too.
  std::string_view stableName = name.text;
  if (stableName.size() > 2 && stableName.front() == '[' && stableName.back() == ']') {
    stableName = stableName.substr(1, stableName.size() - 2);
  }
  const MessageKind* kind = nullptr;
  for (const MessageKind& message : MessageCatalogue()) {
    if (message.stableName == stableName) kind = &message;
  }
  if (kind == nullptr) return BadValue(state, line, usage, 1, ProjectValue::kStableName, ValueProblem::kMalformed);
  Acceptance accept;
  accept.name = std::string(stableName);
  if (line.words.size() == 3 && !ReadAcceptedPlace(line.words[2].text, accept)) {
    return BadValue(state, line, usage, 2, ProjectValue::kFileLine, ValueProblem::kMalformed);
  }
  if (kind->severity != Severity::kWarning) {
    AcceptNotAWarning(state.report, At(line, name.column), name.text, kind->severity);
    return true;
  }
  accept.at = line.place.line;
  accept.column = name.column;
  accept.text = std::string(line.place.text);
  state.settings.accepts.push_back(std::move(accept));
  return true;
}

// The settings of the project file. A new setting is a row here and its function above.
constexpr std::array<Setting, 10> kSettings = {{
    {"box", "box WIDTH LINES (decimal): the text box's width in width units and the lines a window holds", true,
     ApplyBox, Measure::kAsks},
    {"width", "width CODE UNITS or width FIRST-LAST UNITS (codes in hex, units decimal)", false, ApplyWidth, Measure::kUses},
    {"name", "name UNITS (decimal): the width of each player name, [NAME1] to [NAME4]", true, ApplyName, Measure::kUses},
    {"wrap", "wrap, with no value", true, ApplyWrap, Measure::kNone},
    {"line_code", "line_code CODE... (control codes in hex, such as FF40): codes that start a new line", false,
     ApplyLineCodes, Measure::kUses},
    {"window_code", "window_code CODE... (control codes in hex, such as FF40): codes that start a new window", false,
     ApplyWindowCodes, Measure::kUses},
    {"enemy_width", "enemy_width UNITS (decimal): the width an enemy name is shown in", true, ApplyEnemyWidth, Measure::kAsks},
    {"menu_width", "menu_width UNITS (decimal): the width a menu text is shown in", true, ApplyMenuWidth, Measure::kAsks},
    {"free", "free START END (offsets in hex, END not included): a free area the texts over the room continue in",
     false, ApplyFree, Measure::kNone},
    {"accept", "accept NAME or accept NAME FILE:LINE: a warning (its name in brackets) that a check accepts, in the "
               "whole project or at one line",
     false, ApplyAccept, Measure::kNone},
}};

constexpr std::array<std::string_view, kSettings.size()> kKeywords = [] {
  std::array<std::string_view, kSettings.size()> keywords{};
  for (std::size_t i = 0; i < kSettings.size(); ++i) keywords[i] = kSettings[i].keyword;
  return keywords;
}();

static_assert(kSettings.size() <= std::tuple_size_v<decltype(ParseState::given)>);

void ReadSetting(ParseState& state, const SettingLine& line) {
  const Word& keyword = line.words[0];
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    if (keyword.text != setting.keyword) continue;
    state.measures = state.measures || setting.measure == Measure::kAsks;
    if (setting.once && state.given[i] != 0) {
      ProjectSettingTwice(state.report, At(line, keyword.column), setting.keyword, state.given[i]);
      ++state.errors;
      return;
    }
    const bool applied = setting.apply(state, line, setting.usage);
    if (applied && setting.once) state.given[i] = line.place.line;
    if (applied && setting.measure == Measure::kUses) {
      state.forMeasure.push_back({At(line, keyword.column), std::string(line.place.text), setting.keyword});
    }
    return;
  }
  ProjectUnknownSetting(state.report, At(line, keyword.column), keyword.text, kKeywords,
                        NearestWord(keyword.text, kKeywords));
  ++state.errors;
}

}  // namespace

std::span<const std::string_view> ProjectKeywords() { return kKeywords; }

void ReadProjectFile(ProjectSettings& settings, std::string_view text, const Table& table, Reporter& report) {
  settings.present = true;
  ParseState state{settings, table, report, {}, 0, 0, {}, {}, {}, {}, false, {}};
  for (int i = 0; i < table.tableLen; ++i) {
    state.codes[static_cast<std::uint32_t>(table.entries[static_cast<std::size_t>(i)].code) & 0xFF] = true;
  }
  TextFile file;
  OpenTextMemory(file, text);
  Line line{};
  while (ReadLine(file, line)) {
    SettingLine setting;
    setting.place = LinePlace(SourceFile::kProject, file, line);
    const std::string_view content = setting.place.text;
    // An editor that saves "UTF-8 with BOM" puts the byte-order mark before the first keyword:
    // it is no part of the keyword.
    const bool fileStart = setting.place.line == 1 && setting.place.textColumn == 1;
    const std::size_t start = fileStart && content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t i = start; i < content.size();) {
      const auto c = static_cast<unsigned char>(content[i]);
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < content.size() && content[end] != ' ' && content[end] != '\t' && content[end] != '\r') ++end;
      setting.words.push_back({content.substr(i, end - i), setting.place.textColumn + i});
      i = end;
    }
    if (setting.words.empty() || setting.words[0].text[0] == '#') continue;
    ReadSetting(state, setting);
  }
  // Wrapping breaks lines at the table's space.
  const std::uint8_t space = table.charCodes[static_cast<unsigned char>(' ')];
  settings.box.spaceCode = space == 0 ? -1 : space;
  if (state.wrapLine != 0 && !HasBox(settings.box)) {
    ProjectSettingUnusable(report, state.wrapPlace, Unusable::kNoBox, {}, {});
    ++state.errors;
    settings.box.wrap = false;
  }
  if (!state.measures) {
    for (UsedLine& used : state.forMeasure) {
      used.place.text = used.text;
      ProjectNothingMeasured(report, used.place, used.keyword);
    }
  }
  settings.errors += state.errors;
}

void LoadProjectFile(ProjectSettings& settings, const Table& table, Reporter& report, const FileCalls& files) {
  std::vector<char> text;
  bool opened = false;
  if (!ReadWholeFile(FileName(SourceFile::kProject), text, files, &opened)) {
    // No project file is no setting. One that is there but cannot be read is an error: the run
    // would go on without the settings the project has.
    namespace fs = std::filesystem;
    std::error_code error;
    const char* name = FileName(SourceFile::kProject);
    if (fs::is_directory(name, error)) {
      CantOpenProjectFile(report, "it is a folder, not a file");
      ++settings.errors;
    } else if (opened) {
      CantReadFile(report, SourceFile::kProject);
      ++settings.errors;
    } else if (fs::symlink_status(name, error).type() != fs::file_type::not_found && !error) {
      CantOpenProjectFile(report, "no permission to read it, or it is in use");
      ++settings.errors;
    }
    return;
  }
  const std::string_view whole(text.data(), text.size());
  // A file saved as UTF-16 or UTF-32 is one error, at its first line (shown as read, its zero
  // bytes and all): none of its lines says what was meant.
  const WideEncoding wide = DetectWideEncoding(whole);
  if (wide != WideEncoding::kNone) {
    settings.present = true;
    const std::string_view first = whole.substr(0, std::min(whole.find('\n'), kWorkSize - 1));
    ProjectFileWide(report, Place{SourceFile::kProject, 1, 1, first, 1}, WideEncodingName(wide));
    ++settings.errors;
    return;
  }
  ReadProjectFile(settings, whole, table, report);
}
