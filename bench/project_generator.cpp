/*
 * Builds a whole translation project from a seed: five text files and an image, along with a
 * record of the bytes an insertion should leave behind. Each random piece grows as source text and
 * as encoded bytes in the same step, so the expected result is known without running an inserter.
 * One random stream feeds the script, its pointer slots, the enemy names and the menus in turn, so
 * one draw more or less changes what follows it. The original script is laid only after the
 * entries are complete, because it needs their lengths and slots. The recorded ranges then go over
 * a fixed background pattern, and the files are written last.
 */
#include "bench/project_generator.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

// splitmix64: a fixed generator, so a seed means the same project everywhere.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result runs from 0 to n - 1, and n must not be 0.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
};

constexpr std::string_view kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?'-:;()\"/&%";
// Names that stand for a single table code each, by position: HERO is 80 and ITEM is 84. They lie
// above the codes of kCharacters, which end at 4C.
constexpr std::array<std::string_view, 5> kNames = {"HERO", "RIVAL", "TOWN", "GIL", "ITEM"};
constexpr std::size_t kTablePairs = 250;
// The table line that becomes the space. It must lie past the character and name lines (81 of
// them) and below kTablePairs, or the filling loop never reaches it and the table has no space.
constexpr std::size_t kSpaceRecord = 239;
constexpr std::uint8_t kSpaceCode = 0xEF;

// A character's code: its place in kCharacters, from 0x01.
std::uint8_t CodeOf(char c) { return static_cast<std::uint8_t>(kCharacters.find(c) + 1); }
std::uint8_t NameCode(std::size_t i) { return static_cast<std::uint8_t>(0x80 + i); }

constexpr std::array<std::string_view, 40> kWords = {
    "the", "king", "sword", "castle", "you", "must", "find", "crystal", "before", "night",
    "falls", "we", "have", "waited", "long", "time", "for", "this", "moment", "my",
    "friend", "do", "not", "trust", "him", "village", "north", "forest", "dragon", "sleeps",
    "beneath", "mountain", "take", "potion", "and", "go", "quickly", "thank", "ever", "again"};

// One piece of text together with the bytes it must become.
struct Text {
  std::string text;
  std::vector<std::uint8_t> bytes;
  // Each character gives one byte, so text and bytes stay in step. The space is handled apart
  // because kCharacters lacks it: CodeOf would find nothing and wrap round to 0.
  void Plain(std::string_view s) {
    for (char c : s) {
      text += c;
      bytes.push_back(c == ' ' ? kSpaceCode : CodeOf(c));
    }
  }
  // The caller gives the bytes, since a bracketed group's length says nothing of its encoding:
  // [WAIT] is six characters and two bytes.
  void Group(std::string_view s, std::initializer_list<std::uint8_t> b) {
    text += s;
    bytes.insert(bytes.end(), b);
  }
};

void AddControlCode(Text& t, Random& random) {
  switch (random.Below(9)) {
    case 0: t.Group("[WAIT]", {0xFF, 0x01}); break;
    case 1: t.Group("[BREAK]", {0xFF, 0x05}); break;
    case 2: {
      const auto value = static_cast<std::uint8_t>(random.Below(256));
      char group[16];
      std::snprintf(group, sizeof group, "[PAUSE %02x]", value);
      t.Group(group, {0xFF, 0x11, value});
      break;
    }
    case 3: t.Group("[name1]", {0xFF, 0x81}); break;
    case 4: t.Group("[COLOR_ON]", {0xFF, 0x32}); break;
    case 5: t.Group("[Heart]", {0xFE, 0xF8}); break;
    case 6: {
      // Two statements fix the order of the draws. The second number is written without padding,
      // so 5 and 10 give "[05 A]" for the bytes 05 0A, and both digit counts occur.
      const auto a = static_cast<std::uint8_t>(random.Below(256));
      const auto b = static_cast<std::uint8_t>(random.Below(256));
      char group[16];
      std::snprintf(group, sizeof group, "[%02X %X]", a, b);
      t.Group(group, {a, b});
      break;
    }
    // Takes the draws 7 and 8, so a name comes up twice as often as any other group. Its code is
    // followed by a zero byte: [RIVAL] is 81 00.
    default: {
      const std::size_t name = random.Below(kNames.size());
      std::string group = "[";
      group.append(kNames[name]).append("]");
      t.Group(group, {NameCode(name), 0x00});
      break;
    }
  }
}

Text Dialogue(Random& random) {
  Text t;
  // A length of 20 to 300 characters of source text, brackets included, not of encoded bytes. The
  // margin of 12 in the loop still lets at least one word in, as 12 is below 20.
  const std::uint64_t target = 20 + random.Below(281);
  bool sentenceStart = true;
  while (t.text.size() + 12 < target) {
    std::string word(kWords[random.Below(kWords.size())]);
    if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    t.Plain(word);
    sentenceStart = false;
    if (random.Chance(12)) {
      t.Plain(random.Chance(50) ? "." : "!");
      sentenceStart = true;
    } else if (random.Chance(8)) {
      t.Plain(",");
    }
    // A control code takes the place of the space, so the next word follows its bracket directly.
    if (random.Chance(15)) {
      AddControlCode(t, random);
    } else {
      t.Plain(" ");
    }
  }
  t.Group("[END]", {0xFF, 0x00});
  return t;
}

std::string SourceComment(Random& random) {
  std::string line = "      ";
  const std::uint64_t words = 3 + random.Below(12);
  for (std::uint64_t i = 0; i < words; ++i) {
    line += kWords[random.Below(kWords.size())];
    line += ' ';
  }
  return line;
}

// Base-36 characters: the label before the marker in an entry's prefix.
std::string Label(std::uint64_t n, std::size_t width) {
  // Fills from the right and drops what does not fit: with width 3, 37 gives "011" and 46656 gives
  // "000" again. Labels can therefore repeat in a large script, while the expected entries go by
  // position.
  static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string label(width, '0');
  for (std::size_t i = width; i-- > 0;) {
    label[i] = kDigits[n % 36];
    n /= 36;
  }
  return label;
}

struct Output {
  std::string text;
  bool crlf;
  void Line(std::string_view s) {
    text += s;
    text += crlf ? "\r\n" : "\n";
  }
};

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the line endings that Output chose. The folder must exist already, as
  // opening a file does not create it.
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// The game's original script: a text for every entry (an empty one's too), packed from the
// script's start, shorter than the translation's (the English is longer; half as long unless
// options.roomPercent says otherwise), then 64 bytes of FF
// filler; every slot holds the game's pointer to its entry's original.
void LayOriginalScript(const ProjectOptions& options, GeneratedProject& expected, const std::string& image) {
  constexpr std::uint64_t kScriptStart = 0x64B4EC;
  constexpr std::uint64_t kFiller = 64;
  // A stream of its own, derived from the seed, so these draws do not depend on how many the other
  // parts took.
  Random random{options.seed ^ 0x0A1B2C3D4E5F6071ull};
  ExpectedRange texts{kScriptStart, {}};
  for (ExpectedScriptEntry& entry : expected.script) {
    const std::uint64_t start = kScriptStart + texts.bytes.size();
    // With roomPercent 200, a 100-byte translation gets an original of 50 to 57 bytes. The lower
    // bound of 1 keeps a zero percentage from dividing by zero.
    const std::uint64_t length = entry.empty ? 4 + random.Below(20) : entry.bytes.size() * 100 / std::max<std::uint64_t>(options.roomPercent, 1) + random.Below(8);
    // Counting from 2 leaves room for the closing FF 00, and the minimum of 3 guarantees one
    // character before it.
    for (std::uint64_t i = 2; i < std::max<std::uint64_t>(length, 3); ++i) {
      texts.bytes.push_back(CodeOf(kCharacters[random.Below(kCharacters.size())]));
    }
    texts.bytes.push_back(0xFF);
    texts.bytes.push_back(0x00);
    // Cartridge memory is mapped at 0x08000000 on the GBA, and pointers are stored low byte first:
    // the first text, at 0x64B4EC, gives EC B4 64 08.
    const auto address = static_cast<std::uint32_t>(start + 0x08000000);
    for (const std::uint32_t slot : entry.slots) {
      expected.original.push_back({slot,
                                   {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)}});
    }
  }
  // Taken before the filler is added, so it marks the end of the texts alone.
  expected.originalEnd = kScriptStart + texts.bytes.size();
  texts.bytes.insert(texts.bytes.end(), kFiller, 0xFF);
  // The texts go in whole or not at all, whereas the pointers above are recorded either way.
  if (texts.offset + texts.bytes.size() <= image.size()) expected.original.push_back(std::move(texts));
}

}  // namespace

std::uint8_t GeneratedImageByte(std::uint64_t offset) {
  // The shifted term changes the pattern every 512 bytes: offset 0 gives 5A and offset 512 gives
  // 5B. Being a function of the offset alone, it lets a caller work out what an untouched byte
  // held.
  return static_cast<std::uint8_t>(0x5A ^ (offset * 131 + (offset >> 9)));
}

bool GenerateProject(const std::filesystem::path& dir, const ProjectOptions& options, GeneratedProject& expected) {
  Random random{options.seed};
  expected = GeneratedProject{};

  // The table, with a byte-order mark and CR LF, as a Windows editor saves it.
  Output table{"\xEF\xBB\xBF", true};
  std::size_t pairs = 0;
  for (char c : kCharacters) {
    table.Line(Hex(CodeOf(c)) + " " + std::string(1, c));
    ++pairs;
  }
  for (std::size_t i = 0; i < kNames.size(); ++i, ++pairs) table.Line(Hex(NameCode(i)) + " " + std::string(kNames[i]));
  for (; pairs < kTablePairs; ++pairs) {
    table.Line(pairs == kSpaceRecord ? Hex(kSpaceCode) + " (space)" : Hex(0x100 + pairs) + " GLYPH" + Hex(pairs));
  }

  // The script and its pointer list: 1 to 3 unique slots per entry. The pointer table sits at
  // the start of the slot area, the scattered slots anywhere after it.
  Output script{"", true};
  Output pointers{"", false};
  script.Line("Script, generated; the lines below the entries are the original text.");
  constexpr std::uint64_t kSlotAreaStart = 0x100000;
  constexpr std::uint64_t kSlotAreaSlots = (0x600000 - kSlotAreaStart) / 4;
  std::vector<bool> used(kSlotAreaSlots, false);
  // The first slots, one per entry, are reserved as a dense table, up to half the area. Scattered
  // projects reserve none.
  const std::uint64_t tableSlots = options.scattered ? 0 : std::min(options.entries, kSlotAreaSlots / 2);
  std::uint64_t position = 0;
  for (std::uint64_t k = 0; k < options.entries; ++k) {
    ExpectedScriptEntry entry;
    const std::string prefix = options.markerFirst ? "-E:" + Label(k, 3) : Label(k, 3) + "-E:";
    // An empty entry has only its prefix in the script, yet it still gets slots and a pointer
    // line, so both files keep the same number of entries.
    if (random.Chance(3)) {
      entry.empty = true;
      script.Line(prefix);
    } else {
      Text t = Dialogue(random);
      script.Line(prefix + t.text);
      entry.bytes = std::move(t.bytes);
      position += entry.bytes.size();
    }
    if (random.Chance(60)) script.Line(SourceComment(random));
    std::string list;
    const std::uint64_t slots = 1 + random.Below(3);
    for (std::uint64_t s = 0; s < slots; ++s) {
      // Further slots are drawn past the table, and a taken one moves on to the next, wrapping to
      // the table's end rather than into it. The search needs a free slot to stop: at three per
      // entry, 436906 entries are sure to fit.
      std::uint64_t slot = tableSlots + random.Below(kSlotAreaSlots - tableSlots);
      // Entry 5 thus has its first pointer at 0x100014.
      if (s == 0 && k < tableSlots) slot = k;
      while (used[slot]) slot = slot + 1 < kSlotAreaSlots ? slot + 1 : tableSlots;
      used[slot] = true;
      entry.slots.push_back(static_cast<std::uint32_t>(kSlotAreaStart + 4 * slot));
      list += Hex(entry.slots.back()) + " ";
    }
    // FFFFFFFF closes the list of each entry, as the number of slots varies.
    pointers.Line(list + "FFFFFFFF");
    expected.script.push_back(std::move(entry));
  }
  expected.scriptBytes = position;

  // Enemy names: mostly up to 8 bytes, some longer (cut), some empty (kept).
  static constexpr std::array<std::string_view, 12> kMonsters = {
      "Slime", "Bat", "Goblin", "Skeleton", "Wolf", "Orc", "Imp", "Wraith", "Golem", "Harpy", "Lich", "Basilisk"};
  Output enemies{"", false};
  enemies.Line("Enemy names");
  for (std::uint64_t k = 0; k < options.enemies; ++k) {
    const std::string prefix = Label(k, 2) + "-E:";
    // A bare prefix records no expected field.
    if (random.Chance(4)) {
      enemies.Line(prefix);
      continue;
    }
    Text name;
    name.Plain(kMonsters[random.Below(kMonsters.size())]);
    if (random.Chance(30)) name.Plain(" " + std::to_string(random.Below(100)));
    enemies.Line(prefix + name.text);
    name.bytes.resize(8, 0);  // padded with zeros, or cut to the field
    // Fields lie 76 bytes apart and only the first 8 of each are expected to change, so the third
    // name is at 0x635034.
    expected.fields.push_back({0x634F9C + 76 * k, name.bytes});
  }

  // Menu blocks below the enemy table, each slot padded to its width or cut to it.
  static constexpr std::array<std::string_view, 10> kItems = {
      "Potion", "Ether", "Elixir", "Phoenix Down", "Tent", "Antidote", "Long Sword", "Buckler", "Save", "Quit"};
  Output menus{"", true};
  menus.Line("Menus");
  std::uint64_t base = 0x600000;
  for (std::uint64_t b = 0; b < options.menuBlocks; ++b) {
    // Widths run from 8 to 24 and counts from 3 to 20. Narrow blocks cut names such as "Phoenix
    // Down", which needs 12 bytes.
    const std::uint64_t width = 8 + random.Below(17);
    const std::uint64_t count = 3 + random.Below(18);
    menus.Line("; block " + std::to_string(b));
    menus.Line("BLOCKSTART " + Hex(base) + " " + Hex(width) + " " + Hex(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      Text item;
      item.Plain(kItems[random.Below(kItems.size())]);
      std::string line = "M";
      line.append(Label(i, 2)).append(": ").append(item.text);
      menus.Line(line);
      item.bytes.resize(width, 0);
      expected.fields.push_back({base + width * i, item.bytes});
    }
    // Leaves 16 to 128 bytes between blocks, outside the expected fields. A block and its gap take
    // at most 608 bytes, so 350 blocks stay below the enemy names at 0x634F9C.
    base += width * count + 16 * (1 + random.Below(8));
  }

  // The image: 16 MiB of a fixed pattern, with the game's original script in it.
  std::string image(options.imageSize, '\0');
  for (std::uint64_t i = 0; i < options.imageSize; ++i) image[i] = static_cast<char>(GeneratedImageByte(i));
  if (options.originalScript) LayOriginalScript(options, expected, image);
  if (options.fillerFrom != 0 && options.fillerFrom < options.imageSize) {
    // Recorded after the original script, so where the two overlap the filler wins in the copy
    // below.
    expected.original.push_back({options.fillerFrom, std::vector<std::uint8_t>(options.imageSize - options.fillerFrom, 0xFF)});
  }
  for (const ExpectedRange& range : expected.original) {
    // A range that runs past the image's end is clipped, which matters for small image sizes.
    for (std::size_t i = 0; i < range.bytes.size() && range.offset + i < image.size(); ++i) {
      image[range.offset + i] = static_cast<char>(range.bytes[i]);
    }
  }

  // Stops at the first file that fails, leaving the earlier ones on disk; expected is filled in by
  // then either way.
  return WriteFile(dir / "qv_table_eng.txt", table.text) && WriteFile(dir / "qv_script_eng.txt", script.text) &&
         WriteFile(dir / "pointers1.dat", pointers.text) && WriteFile(dir / "qv_enemies_eng.txt", enemies.text) &&
         WriteFile(dir / "qv_menus_eng.txt", menus.text) && WriteFile(dir / "test.gba", image);
}
