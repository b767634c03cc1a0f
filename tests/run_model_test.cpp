// An independent model of a run, held against the real program on random projects. Each project
// (a table, a script, a pointer list and an image that holds an original script at the script's
// start) is made from a seed; the model works out from the formats alone the bytes each entry
// becomes, where each text goes, what each pointer slot gets, the script's room in the clean
// image and which writes overlap. The real run's image and exit status, and the check's summary
// line of the script and its room-overflow and write-collision findings, must agree with it.
//
// A disagreement prints the project's seed and files; QV_MODEL_SEED=N runs that project alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/check_summary.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937_64;

constexpr std::uint64_t kScriptStart = 0x64B4EC;     // where the script's texts are packed from
constexpr std::uint64_t kAddressBase = 0x08000000;   // a slot holds this plus its text's offset
constexpr std::uint64_t kSlotRegion = 0x1000;        // the slots lie in [kSlotRegion, + kSlotRegionSize)
constexpr std::uint64_t kSlotRegionSize = 0x200;  // room for every line's slots, 3 each
constexpr std::uint64_t kLongestText = 0x10000;      // an original text ends in FF 00 within 64 KiB
constexpr std::uint64_t kLongestImage = kScriptStart + 0x4000;
constexpr int kProjects = 2000;
constexpr std::uint64_t kFirstSeed = 20261221;

// A number in [low, high], the same on every platform for the same generator.
std::uint64_t Pick(Rng& rng, std::uint64_t low, std::uint64_t high) { return low + rng() % (high - low + 1); }
bool Chance(Rng& rng, unsigned percent) { return rng() % 100 < percent; }

std::string HexText(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Counted(std::uint64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// --- The table ---------------------------------------------------------------------------

// The table as its format reads: the first three bytes skipped, then pairs of words, one pair a
// line: a code in hex (of more than two digits, its last two) and its text. The earliest pair of
// a text wins; the 240th pair's code is the space's, whatever its text.
struct ModelTable {
  std::map<std::string, std::uint8_t> codes;
  std::uint8_t space = 0;
};

ModelTable ReadTable(const std::string& text) {
  ModelTable table;
  std::istringstream in(text.substr(3));
  std::string code;
  std::string word;
  int pair = 0;
  while (in >> code >> word) {
    ++pair;
    const std::string lastTwo = code.size() > 2 ? code.substr(code.size() - 2) : code;
    const auto value = static_cast<std::uint8_t>(std::stoul(lastTwo, nullptr, 16));
    if (pair == 240) table.space = value;
    table.codes.emplace(word, value);
  }
  return table;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// The default table, or a small variation of it: the space's pair with another code, a letter
// with a code of three digits, Windows line ends. what says which.
std::string MakeTable(Rng& rng, const std::string& defaultTable, std::string& what) {
  std::vector<std::string> lines = SplitLines(defaultTable.substr(3));
  what = "the default table";
  if (Chance(rng, 15)) {
    const std::string code = HexText(Pick(rng, 0xB0, 0xBF), 2);
    lines[239] = code + " SPACE";
    what += "; the space's pair (240th) is " + lines[239];
  }
  if (Chance(rng, 15)) {
    const std::size_t letter = Pick(rng, 0, 51);
    const std::string code = "1" + HexText(Pick(rng, 0xA0, 0xDF), 2);
    lines[letter] = code + lines[letter].substr(lines[letter].find(' '));
    what += "; pair " + std::to_string(letter + 1) + " is " + lines[letter];
  }
  const bool crlf = Chance(rng, 10);
  if (crlf) what += "; CR LF line ends";
  std::string table = defaultTable.substr(0, 3);
  for (const std::string& line : lines) table += line + (crlf ? "\r\n" : "\n");
  return table;
}

// --- The script --------------------------------------------------------------------------

struct ModelEntry {
  std::string text;  // after the marker
  Bytes bytes;       // what it becomes
};

const std::string kAlphabet = "AEINORSTaeinorst019!?.,'#|    ";

// A keyword as written: any case, as control codes are matched.
std::string Cased(Rng& rng, const std::string& keyword) {
  std::string written = keyword;
  if (Chance(rng, 15)) {
    for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return written;
}

void AddCode(ModelEntry& entry, const std::string& text, std::initializer_list<std::uint8_t> bytes) {
  entry.text += text;
  entry.bytes.insert(entry.bytes.end(), bytes);
}

// One character, control code, raw group or table name, with the bytes it becomes.
void AddToken(Rng& rng, const ModelTable& table, ModelEntry& entry) {
  const std::uint64_t kind = Pick(rng, 0, 99);
  if (kind < 58) {
    const char c = kAlphabet[Pick(rng, 0, kAlphabet.size() - 1)];
    entry.text += c;
    entry.bytes.push_back(c == ' ' ? table.space : table.codes.at(std::string(1, c)));
  } else if (kind < 68) {
    AddCode(entry, "[" + Cased(rng, "BREAK") + "]", {0xFF, 0x05});
  } else if (kind < 73) {
    AddCode(entry, "[" + Cased(rng, "WAIT") + "]", {0xFF, 0x01});
  } else if (kind < 76) {
    AddCode(entry, "[" + Cased(rng, "NEWWIN") + "]", {0xFF, 0x02});
  } else if (kind < 82) {
    const auto value = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    AddCode(entry, "[" + Cased(rng, "PAUSE") + " " + HexText(value, 2) + "]", {0xFF, 0x11, value});
  } else if (kind < 90) {
    // Raw bytes: a group whose first word has two characters, each word one byte in hex.
    std::string group = "[";
    const std::uint64_t count = Pick(rng, 1, 3);
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto value = static_cast<std::uint8_t>(Pick(rng, 0, 255));
      group += (i > 0 ? " " : "") + HexText(value, 2);
      entry.bytes.push_back(value);
    }
    entry.text += group + "]";
  } else if (kind < 95) {
    AddCode(entry, "[HERO]", {table.codes.at("HERO"), 0x00});
  } else if (kind < 99) {
    AddCode(entry, "[MONEY]", {table.codes.at("MONEY"), 0x00});
  } else {
    AddCode(entry, "[" + Cased(rng, "END") + "]", {0xFF, 0x00});
  }
}

ModelEntry MakeEntry(Rng& rng, const ModelTable& table) {
  ModelEntry entry;
  if (Chance(rng, 4)) return entry;
  const std::uint64_t tokens = Pick(rng, 1, 14);
  for (std::uint64_t i = 0; i < tokens; ++i) AddToken(rng, table, entry);
  if (!Chance(rng, 8)) AddCode(entry, "[" + Cased(rng, "END") + "]", {0xFF, 0x00});
  return entry;
}

// --- The project -------------------------------------------------------------------------

struct Project {
  std::uint64_t seed = 0;
  std::string tableWhat;
  std::string table;
  std::string script;
  std::string pointers;
  bool hasClean = false;
  Bytes image;  // test.gba, and clean.gba when there is one
  std::string imageWhat;
  // The model's view.
  std::vector<ModelEntry> entries;              // as the script file is read
  std::vector<std::vector<std::uint64_t>> lines;  // the slots of each line of the pointer list
};

// The script file of entries, with comments among them; without a line end after the last line
// (dropLast), whose entry is then not read.
std::string ScriptText(Rng& rng, const std::vector<ModelEntry>& entries, bool dropLast) {
  const bool hexLabels = Chance(rng, 50);
  const std::string eol = Chance(rng, 10) ? "\r\n" : "\n";
  std::string text = Chance(rng, 30) ? "Script of a random project" + eol : "";
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::string label = hexLabels ? HexText(k, 3) : std::to_string(1000 + k).substr(1);
    if (Chance(rng, 3)) label = HexText(k + 2, 3);  // a label out of the count
    const bool last = k + 1 == entries.size();
    text += label + "-E:" + entries[k].text + (last && dropLast ? "" : eol);
    if (!last && Chance(rng, 10)) text += "      (original: line " + std::to_string(k) + ")" + eol;
  }
  return text;
}

std::string ListLine(const std::vector<std::uint64_t>& slots, const std::string& eol) {
  std::string line;
  for (const std::uint64_t slot : slots) line += HexText(slot, 1) + " ";
  return line + "FFFFFFFF" + eol;
}

void PutAddress(Bytes& image, std::uint64_t slot, std::uint64_t address) {
  for (std::uint64_t i = 0; i < 4; ++i) image[slot + i] = static_cast<std::uint8_t>(address >> (8 * i));
}

std::uint64_t ReadAddress(const Bytes& image, std::uint64_t slot) {
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < 4; ++i) value |= std::uint64_t{image[slot + i]} << (8 * i);
  return value;
}

std::uint64_t WrittenSize(const std::vector<ModelEntry>& entries) {
  std::uint64_t size = 0;
  for (const ModelEntry& entry : entries) size += entry.bytes.size();
  return size;
}

Project MakeProject(std::uint64_t seed, const std::string& defaultTable, const Bytes& pattern) {
  Rng rng(seed);
  Project project;
  project.seed = seed;
  project.table = MakeTable(rng, defaultTable, project.tableWhat);
  const ModelTable table = ReadTable(project.table);

  std::vector<ModelEntry> entries(Pick(rng, 1, 20));
  for (ModelEntry& entry : entries) entry = MakeEntry(rng, table);
  const bool dropLast = Chance(rng, 3);
  project.script = ScriptText(rng, entries, dropLast);
  if (dropLast) entries.pop_back();
  project.entries = entries;

  // The game's pointer list: a line per entry, sometimes lines past the script; slots 4-aligned
  // in a small region, now and then one of an earlier line's again (a collision) or one listed
  // twice on its line.
  std::vector<std::vector<std::uint64_t>> game(entries.size() + (Chance(rng, 8) ? Pick(rng, 1, 2) : 0));
  if (game.empty()) game.resize(1);
  std::set<std::uint64_t> used;
  std::vector<std::uint64_t> usedInOrder;
  for (std::vector<std::uint64_t>& line : game) {
    const std::uint64_t count = Pick(rng, 0, 99);
    const std::uint64_t slots = count < 10 ? 0 : count < 70 ? 1 : count < 90 ? 2 : 3;
    for (std::uint64_t i = 0; i < slots; ++i) {
      std::uint64_t slot = 0;
      if (!usedInOrder.empty() && Chance(rng, 2)) {
        slot = usedInOrder[Pick(rng, 0, usedInOrder.size() - 1)];
      } else {
        do slot = kSlotRegion + 4 * Pick(rng, 0, kSlotRegionSize / 4 - 1);
        while (used.count(slot) > 0);
      }
      line.push_back(slot);
      if (Chance(rng, 2)) line.push_back(slot);
    }
    for (const std::uint64_t slot : line) {
      if (used.insert(slot).second) usedInOrder.push_back(slot);
    }
  }
  project.lines = game;
  std::string lineGone;
  if (project.lines.size() > 1 && Chance(rng, 8)) {
    const std::uint64_t gone = Pick(rng, 0, project.lines.size() - 1);
    project.lines.erase(project.lines.begin() + static_cast<std::ptrdiff_t>(gone));
    lineGone = "; line " + std::to_string(gone) + " of the game's list is missing from pointers1.dat";
  }
  const std::string eol = Chance(rng, 10) ? "\r\n" : "\n";
  for (const std::vector<std::uint64_t>& line : project.lines) project.pointers += ListLine(line, eol);

  // The image: the pattern, an original text for each line of the game's list packed from the
  // script's start, filler (or none, or too little to count), then data. The originals are
  // about as long as the new script, a little shorter or longer.
  std::uint64_t filler = 0;
  std::uint8_t fillerValue = 0xFF;
  const std::uint64_t fillerKind = Pick(rng, 0, 99);
  if (fillerKind >= 45 && fillerKind < 85) filler = Pick(rng, 16, 40);
  if (fillerKind >= 85 && fillerKind < 95) {
    filler = Pick(rng, 16, 40);
    fillerValue = 0x00;
  }
  if (fillerKind >= 95) filler = Pick(rng, 1, 15);
  const std::uint64_t wanted = WrittenSize(entries) * Pick(rng, 80, 140) / 100;
  const std::uint64_t share = std::max<std::uint64_t>(3, (wanted > filler ? wanted - filler : 0) / game.size());
  Bytes originals;
  std::vector<std::uint64_t> starts;
  for (std::size_t j = 0; j < game.size(); ++j) {
    starts.push_back(kScriptStart + originals.size());
    const std::uint64_t size = std::max<std::uint64_t>(3, Pick(rng, share / 2, share + share / 2));
    for (std::uint64_t i = 0; i + 2 < size; ++i) originals.push_back(static_cast<std::uint8_t>(Pick(rng, 0x41, 0x5A)));
    originals.push_back(0xFF);
    originals.push_back(0x00);
  }
  const std::uint64_t data = Pick(rng, 32, 96);
  const std::uint64_t size = kScriptStart + originals.size() + filler + data;
  project.image.assign(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(size));
  std::copy(originals.begin(), originals.end(), project.image.begin() + static_cast<std::ptrdiff_t>(kScriptStart));
  std::fill_n(project.image.begin() + static_cast<std::ptrdiff_t>(kScriptStart + originals.size()), filler, fillerValue);
  std::set<std::uint64_t> pointed;
  for (std::size_t j = 0; j < game.size(); ++j) {
    for (const std::uint64_t slot : game[j]) {
      if (pointed.insert(slot).second) PutAddress(project.image, slot, kAddressBase + starts[j]);
    }
  }
  project.hasClean = Chance(rng, 50);
  project.imageWhat = "0x" + HexText(size, 1) + " bytes" + (project.hasClean ? ", clean.gba the same" : "") + "; " +
                      std::to_string(game.size()) + " original texts from 0x" + HexText(kScriptStart, 6) +
                      " to 0x" + HexText(kScriptStart + originals.size(), 6) + ", then " + std::to_string(filler) +
                      " bytes of " + HexText(fillerValue, 2) + ", then " + std::to_string(data) + " bytes of data" +
                      lineGone;
  return project;
}

// --- The model of the run ----------------------------------------------------------------

struct ModelRun {
  Bytes image;  // test.gba after the run
  std::uint64_t written = 0;
  std::uint64_t empty = 0;
  std::uint64_t scriptEnd = kScriptStart;
  bool roomKnown = false;
  std::uint64_t roomEnd = 0;
  bool overflow = false;
  bool collision = false;
  bool cut = false;  // the room ends at an original text that the game still points to
  std::string why;  // how the room came out, for a disagreement's report
};

struct OriginalText {
  std::uint64_t start;
  std::uint64_t end;  // after its FF 00
};

// The original texts that the slots point to in the clean image: a slot's value is a target
// when it lies in the image; a text runs from it to its first FF 00 (within 64 KiB); a target
// inside an earlier text, or without an FF 00, starts none.
std::vector<OriginalText> OriginalTexts(const Bytes& clean, const std::set<std::uint64_t>& slots) {
  std::set<std::uint64_t> targets;
  for (const std::uint64_t slot : slots) {
    const std::uint64_t value = ReadAddress(clean, slot);
    if (value >= kAddressBase && value < kAddressBase + clean.size()) targets.insert(value - kAddressBase);
  }
  std::vector<OriginalText> texts;
  for (const std::uint64_t target : targets) {
    if (!texts.empty() && target < texts.back().end) continue;
    for (std::uint64_t at = target; at + 1 < clean.size() && at + 1 < target + kLongestText; ++at) {
      if (clean[at] == 0xFF && clean[at + 1] == 0x00) {
        texts.push_back({target, at + 2});
        break;
      }
    }
  }
  return texts;
}

// Whether the bytes between two texts join them into one run: none; at most 3 of one value
// before a 4-aligned text; or at most 64 KiB that end in FF 00.
bool Joined(const Bytes& clean, const OriginalText& first, const OriginalText& second) {
  const std::uint64_t gap = second.start - first.end;
  if (gap == 0) return true;
  if (gap <= 3 && second.start % 4 == 0 &&
      std::all_of(clean.begin() + static_cast<std::ptrdiff_t>(first.end),
                  clean.begin() + static_cast<std::ptrdiff_t>(second.start),
                  [&](std::uint8_t b) { return b == clean[first.end]; })) {
    return true;
  }
  return gap >= 2 && gap <= kLongestText && clean[second.start - 2] == 0xFF && clean[second.start - 1] == 0x00;
}

ModelRun RunModel(const Project& project) {
  ModelRun run;
  const Bytes& clean = project.image;
  run.image = clean;

  // The texts, packed from the script's start in the script's order; each slot of an entry's
  // line gets its address, lowest byte first.
  std::uint64_t at = kScriptStart;
  std::map<std::uint64_t, std::uint64_t> slotWriter;  // slot -> the written entry that listed it first
  std::set<std::uint64_t> setSlots;
  for (std::size_t k = 0; k < project.entries.size(); ++k) {
    const Bytes& bytes = project.entries[k].bytes;
    if (bytes.empty()) {
      ++run.empty;
      continue;
    }
    ++run.written;
    if (run.image.size() < at + bytes.size()) run.image.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), run.image.begin() + static_cast<std::ptrdiff_t>(at));
    if (k < project.lines.size()) {
      for (const std::uint64_t slot : project.lines[k]) {
        PutAddress(run.image, slot, kAddressBase + at);
        const auto [writer, first] = slotWriter.emplace(slot, k);
        if (!first && writer->second != k) run.collision = true;
        setSlots.insert(slot);
      }
    }
    at += bytes.size();
  }
  run.scriptEnd = at;

  // The room: the run of original texts that holds the script's start (or starts at most 3
  // bytes after it), then the filler after it (16 bytes or more of one value).
  std::set<std::uint64_t> slots;
  for (const std::vector<std::uint64_t>& line : project.lines) slots.insert(line.begin(), line.end());
  const std::vector<OriginalText> texts = OriginalTexts(clean, slots);
  bool found = false;
  std::uint64_t areaStart = 0;
  std::uint64_t areaEnd = 0;
  for (std::size_t i = 0; i < texts.size() && !found;) {
    std::size_t last = i;
    while (last + 1 < texts.size() && Joined(clean, texts[last], texts[last + 1])) ++last;
    if ((texts[i].start <= kScriptStart && kScriptStart < texts[last].end) ||
        (texts[i].start > kScriptStart && texts[i].start <= kScriptStart + 3)) {
      found = true;
      areaStart = texts[i].start;
      areaEnd = texts[last].end;
    }
    i = last + 1;
  }
  if (!found) {
    run.why = "no original script area";
    return run;
  }
  std::uint64_t filler = 0;
  while (areaEnd + filler < clean.size() && clean[areaEnd + filler] == clean[areaEnd]) ++filler;
  if (filler < 16) filler = 0;
  run.roomEnd = areaEnd + filler;
  run.why = "area 0x" + HexText(areaStart, 6) + " to 0x" + HexText(areaEnd, 6) + ", filler " + std::to_string(filler);

  // It ends earlier at the first original text that the game still points to after the run:
  // through a slot of an empty entry's line, or of a line past the script, that no written
  // entry's line sets.
  std::set<std::uint64_t> textStarts;
  for (const OriginalText& text : texts) textStarts.insert(text.start);
  for (std::size_t k = 0; k < project.lines.size(); ++k) {
    if (k < project.entries.size() && !project.entries[k].bytes.empty()) continue;
    for (const std::uint64_t slot : project.lines[k]) {
      if (setSlots.count(slot) > 0) continue;
      const std::uint64_t target = ReadAddress(clean, slot) - kAddressBase;
      if (textStarts.count(target) > 0 && target >= kScriptStart && target < run.roomEnd) {
        run.roomEnd = target;
        run.cut = true;
        run.why += "; cut at 0x" + HexText(target, 6) + " (line " + std::to_string(k) + ")";
      }
    }
  }

  // It is read only when at least half of the written entries have a slot whose target lies
  // inside the area.
  std::uint64_t inside = 0;
  for (std::size_t k = 0; k < project.entries.size() && k < project.lines.size(); ++k) {
    if (project.entries[k].bytes.empty()) continue;
    inside += std::any_of(project.lines[k].begin(), project.lines[k].end(), [&](std::uint64_t slot) {
      const std::uint64_t value = ReadAddress(clean, slot);
      return value >= kAddressBase + areaStart && value < kAddressBase + areaEnd;
    });
  }
  run.roomKnown = run.written > 0 && 2 * inside >= run.written;
  if (!run.roomKnown) run.why += "; unknown: " + std::to_string(inside) + " of " + std::to_string(run.written);
  run.overflow = run.roomKnown && run.scriptEnd > run.roomEnd;
  return run;
}

std::string ScriptLine(const ModelRun& run) {
  std::string line = "  script: " + Counted(run.written, "entry", "entries") + " written, " +
                     std::to_string(run.empty) + " empty";
  if (run.written > 0) {
    line += ", from 0x" + HexText(kScriptStart, 6) + " to 0x" + HexText(run.scriptEnd, 6) + " (" +
            Counted(run.scriptEnd - kScriptStart, "byte", "bytes") + ")";
  }
  return line;
}

// --- Running the real program ------------------------------------------------------------

// A thread's folder, used for one project after another; removed at the end. Its images keep
// the pattern that every project's image begins with: a project rewrites only the slots' region
// and the image from kKeptEnd on, and the image is written whole again after a disagreement.
constexpr std::uint64_t kKeptEnd = kScriptStart & ~std::uint64_t{0xFFF};

struct Workplace {
  fs::path root = UniqueTempPath("qv_run_model");
  fs::path work = root / "work";
  fs::path noImage = root / "no_image";  // where an outcome looks for no image
  fs::path keptClean = root / "clean.kept";  // clean.gba while a project has none
  bool whole = true;                     // the images are to be written whole
  Workplace() {
    fs::create_directories(work);
    fs::create_directories(noImage);
  }
  Workplace(const Workplace&) = delete;
  Workplace& operator=(const Workplace&) = delete;
  ~Workplace() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

void WriteBytes(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

void WriteText(const fs::path& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

// Makes the file at path hold image: whole, or by the parts that differ between projects.
void PutImage(const fs::path& path, const Bytes& image, bool whole) {
  const auto* bytes = reinterpret_cast<const char*>(image.data());
  if (whole || !fs::exists(path)) {
    WriteBytes(path, bytes, image.size());
    return;
  }
  fs::resize_file(path, kKeptEnd);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(kSlotRegion));
  out.write(bytes + kSlotRegion, static_cast<std::streamsize>(kSlotRegionSize));
  out.seekp(static_cast<std::streamoff>(kKeptEnd));
  out.write(bytes + kKeptEnd, static_cast<std::streamsize>(image.size() - kKeptEnd));
}

Bytes ReadImage(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return {};
  Bytes bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) bytes.clear();
  return bytes;
}

bool HasFinding(const std::string& diagnostics, const std::string& name) {
  return diagnostics.find("[" + name + "]\n") != std::string::npos;
}

// The summary's line that starts with start, or "(none)".
std::string SummaryLine(const std::string& summary, const std::string& start) {
  for (const std::string& line : SplitLines(summary)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "(none)";
}

// How the summary's room line begins: where the room ends, or that it is unknown.
std::string RoomLineStart(const ModelRun& run) {
  return run.roomKnown ? "  room: 0x" + HexText(kScriptStart, 6) + " to 0x" + HexText(run.roomEnd, 6) + " ("
                       : std::string("  room: unknown");
}

// How many projects reached each corner that the model decides.
struct Corners {
  std::size_t over = 0;
  std::size_t fits = 0;
  std::size_t unknown = 0;
  std::size_t cut = 0;
  std::size_t collisions = 0;
  void Add(const ModelRun& run) {
    over += run.overflow;
    fits += run.roomKnown && !run.overflow;
    unknown += !run.roomKnown;
    cut += run.cut;
    collisions += run.collision;
  }
  void Add(const Corners& more) {
    over += more.over;
    fits += more.fits;
    unknown += more.unknown;
    cut += more.cut;
    collisions += more.collisions;
  }
};

// What differs between the model and the real program on project, or "" when they agree.
std::string Disagreement(const Project& project, Workplace& place, Corners& corners) {
  WriteText(place.work / "qv_table_eng.txt", project.table);
  WriteText(place.work / "qv_script_eng.txt", project.script);
  WriteText(place.work / "pointers1.dat", project.pointers);
  PutImage(place.work / "test.gba", project.image, place.whole);
  const fs::path clean = place.work / "clean.gba";
  if (project.hasClean) {
    if (fs::exists(place.keptClean)) fs::rename(place.keptClean, clean);
    PutImage(clean, project.image, place.whole);
  } else if (fs::exists(clean)) {
    fs::rename(clean, place.keptClean);
  }
  place.whole = false;

  const ModelRun model = RunModel(project);
  corners.Add(model);
  std::string differs;
  const ToolOutcome check = RunToolInFolder(place.work, place.root / "check.log", ToolCommand() + " --check", place.noImage);
  CheckOutput parts;
  if (!SplitCheckOutput(check.log, parts)) {
    differs += "the check printed no summary\n";
  } else {
    const std::string script = SummaryLine(parts.summary, "  script: ");
    if (script != ScriptLine(model)) differs += "summary: " + script + "\n  model: " + ScriptLine(model) + "\n";
    const std::string room = SummaryLine(parts.summary, "  room: ");
    if (room.rfind(RoomLineStart(model), 0) != 0) differs += "summary: " + room + "\n  model: " + RoomLineStart(model) + "\n";
    if (HasFinding(parts.diagnostics, "room-overflow") != model.overflow) {
      differs += std::string("room-overflow: the check ") + (model.overflow ? "does not report it" : "reports it") +
                 "; the model's script ends at 0x" + HexText(model.scriptEnd, 6) + ", its room " +
                 (model.roomKnown ? "at 0x" + HexText(model.roomEnd, 6) : std::string("is unknown")) + "\n";
    }
    if (HasFinding(parts.diagnostics, "write-collision") != model.collision) {
      differs += std::string("write-collision: the check ") + (model.collision ? "does not report it" : "reports it") + "\n";
    }
    const std::string inner = SummaryDisagreement(parts.summary, parts.diagnostics, {true, project.image.size(), {}});
    if (!inner.empty()) differs += "the summary disagrees with itself: " + inner + "\n";
  }
  const ToolOutcome real = RunToolInFolder(place.work, place.root / "run.log", ToolCommand(), place.noImage);
  if (real.status != 0) differs += "the run's exit status is " + std::to_string(real.status) + "\n";
  const Bytes after = ReadImage(place.work / "test.gba");
  if (after != model.image) {
    std::size_t at = 0;
    while (at < after.size() && at < model.image.size() && after[at] == model.image[at]) ++at;
    differs += "test.gba after the run (0x" + HexText(after.size(), 1) + " bytes) differs from the model's (0x" +
               HexText(model.image.size(), 1) + " bytes) first at 0x" + HexText(at, 6) + "\n";
  }
  if (differs.empty()) return "";
  place.whole = true;
  return "seed " + std::to_string(project.seed) + " (rerun alone with QV_MODEL_SEED=" + std::to_string(project.seed) +
         "):\n" + differs + "model's room: " + model.why + "\ntable: " + project.tableWhat + "\nimage: " +
         project.imageWhat + "\n--- qv_script_eng.txt\n" + project.script + "\n--- pointers1.dat\n" + project.pointers +
         "--- the check's output\n" + check.log + "--- the run's log\n" + real.log + real.errors;
}

std::vector<std::uint64_t> SeedsToRun() {
  if (const char* seed = std::getenv("QV_MODEL_SEED"); seed != nullptr && *seed != '\0') {
    return {std::stoull(seed)};
  }
  std::vector<std::uint64_t> seeds;
  for (int i = 0; i < kProjects; ++i) seeds.push_back(kFirstSeed + static_cast<std::uint64_t>(i));
  return seeds;
}

TEST(RunModel, AgreesWithTheRunAndTheCheckOnRandomProjects) {
  const std::string defaultTable = ReadFileText(fs::path(QV_CASES_DIR) / "default_table.txt");
  ASSERT_GT(defaultTable.size(), 3u);
  Bytes pattern(kLongestImage);
  for (std::uint64_t i = 0; i < pattern.size(); ++i) pattern[i] = PatternByte(i);

  const std::vector<std::uint64_t> seeds = SeedsToRun();
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::mutex lock;
  std::vector<std::string> disagreements;
  std::size_t judged = 0;
  Corners corners;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Workplace place;
      for (std::size_t i = t; i < seeds.size(); i += threads) {
        const Project project = MakeProject(seeds[i], defaultTable, pattern);
        Corners reached;
        const std::string differs = Disagreement(project, place, reached);
        const std::lock_guard<std::mutex> hold(lock);
        ++judged;
        corners.Add(reached);
        if (!differs.empty()) disagreements.push_back(differs);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(judged, seeds.size());
  std::printf("%zu projects: %zu over their room, %zu fit, %zu with the room unknown, %zu with the room cut short, "
              "%zu with writes that overlap\n",
              judged, corners.over, corners.fits, corners.unknown, corners.cut, corners.collisions);
  // The generator reaches every corner that the model decides, each many times.
  if (seeds.size() == kProjects) {
    for (const std::size_t reached : {corners.over, corners.fits, corners.unknown, corners.cut, corners.collisions}) {
      EXPECT_GE(reached, judged / 50);
    }
  }
  std::sort(disagreements.begin(), disagreements.end());
  std::string seen;
  for (std::size_t i = 0; i < disagreements.size() && i < 20; ++i) {
    seen += disagreements[i].substr(0, disagreements[i].find("model's room: ")) ;
  }
  EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << judged << " projects disagree:\n"
                                     << seen << "the first in full:\n"
                                     << (disagreements.empty() ? "" : disagreements.front());
}

}  // namespace
