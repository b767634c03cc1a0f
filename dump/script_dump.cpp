#include "dump/script_dump.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "encoding/decoder.h"
#include "encoding/encoder.h"
#include "encoding/hex_numeral.h"
#include "encoding/text_file.h"
#include "insertion/script_pass.h"

namespace {

// A line of the script holds 4999 characters with its newline: the prefix, the text, the newline.
constexpr std::size_t kLongestText = kLineSize - 1 - kScriptPrefix - 1;
// The most slots a comment names; the others are counted.
constexpr std::size_t kSlotsNamed = 8;
// The slots looked at for an entry: its first 4096 at most, as the check's room does, so that
// lists that all run on to the end of a long file cost no more than the run itself.
constexpr std::size_t kSlotsLooked = 4096;
constexpr std::string_view kIndent = "      ";

// Appends value in upper-case hex, at least minDigits (at most 8) digits.
void AppendHex(std::string& out, std::uint64_t value, std::size_t minDigits = 1) {
  char digits[16];
  out.append(digits, FormatHex(value, minDigits, digits));
}

std::string Hex(std::uint64_t value, std::size_t minDigits = 1) {
  std::string text;
  AppendHex(text, value, minDigits);
  return text;
}

std::string At(std::uint64_t offset) { return "0x" + Hex(offset); }

// A name for the heading, which must stay a comment: no line end and no entry marker in it.
std::string CommentSafe(std::string_view name) {
  std::string safe;
  for (const char c : name) safe += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  for (std::size_t at = safe.find("-E:"); at != std::string::npos; at = safe.find("-E:", at)) safe.insert(at + 2, " ");
  return safe;
}

bool TextBytes(RomImage& image, const OriginalText& text, std::vector<std::uint8_t>& bytes) {
  bytes.resize(static_cast<std::size_t>(text.end - text.start));
  return ReadOriginal(image, text.start, bytes);
}

// A text's bytes where the image holds them, else copied into bytes; empty when they cannot be
// read.
std::span<const std::uint8_t> ViewText(RomImage& image, const OriginalText& text, std::vector<std::uint8_t>& bytes) {
  const std::uint64_t count = text.end - text.start;
  if (const std::uint8_t* held = ViewOriginal(image, text.start, count)) return {held, static_cast<std::size_t>(count)};
  if (!TextBytes(image, text, bytes)) return {};
  return bytes;
}

// What slot s points to, for the comment, unless it is the text dumped (chosen, or null): ""
// then. disagrees: it points to a text with other bytes.
std::string SlotNote(RomImage& image, const OriginalScript& script, std::size_t s, const TargetInfo* chosen,
                     bool& disagrees) {
  const OriginalTexts& found = *script.texts;
  const auto textAt = [&](std::uint32_t text) { return At(found.texts[text].start); };
  const TargetInfo* info = TargetOf(found, s);
  if (info == nullptr) {
    if (!SlotInImage(script.list->slots[s].offset, image.size)) return "lies past the image's end";
    return "holds " + Hex(found.slots[s].value, 8) + ", which points nowhere in the image";
  }
  switch (info->kind) {
    case TargetKind::kNoEnd:
      return "points to " + At(info->target) + ", where no FF 00 follows within 64 KiB";
    case TargetKind::kInside:
      return "points to " + At(info->target) + ", inside the text at " + textAt(info->text);
    case TargetKind::kText:
      break;
  }
  if (chosen == nullptr || chosen->text == info->text) return "";
  if (SameBytes(image, found.texts[chosen->text], found.texts[info->text])) {
    return "points to a copy of it at " + textAt(info->text);
  }
  disagrees = true;
  return "points to another text, at " + textAt(info->text) + ", with other bytes";
}

// Encodes text as a script line's text and compares the result with bytes.
bool ConvertsBack(const std::string& text, std::span<const std::uint8_t> bytes, const Table& table, WorkBuffer& work,
                  Reporter& quiet) {
  std::memset(work.data(), 0, work.extent);
  std::memcpy(work.data(), text.data(), text.size());
  work[text.size()] = '\n';
  work.extent = text.size() + 1;
  const std::size_t before = quiet.diagnostics.size();
  int count = 0;
  ConvComplexString(work, count, table, Subject{}, quiet);
  work.extent = static_cast<std::size_t>(count);
  return quiet.diagnostics.size() == before && static_cast<std::size_t>(count) == bytes.size() &&
         std::memcmp(work.data(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

DumpResult WriteScriptDump(RomImage& image, const OriginalScript& script, const Table& table,
                           const DumpSources& sources, std::string& out) {
  DumpResult result;
  DecodeTable decode;
  BuildDecodeTable(table, decode);
  out += "The game's original script, read from " + CommentSafe(sources.image) + " through the slots of " +
         FileName(SourceFile::kPointers) + " and decoded with " + CommentSafe(sources.table) + ".\n";
  out += "Each line of the list has an entry, labelled with its number in hex (the last three digits), and above it a "
         "line that says where its text is.\n";
  out += "Inserted unchanged as the script, with the same table, it writes each text where the game has it, when the "
         "game's texts lie packed from " + At(kScriptStart) + " in the order of the list.\n";

  // Each entry takes two lines: the comment, about 60 bytes, and the text, one to three
  // characters a byte.
  const PointerList& list = *script.list;
  const OriginalTexts& found = *script.texts;
  std::uint64_t textBytes = 0;
  for (const OriginalText& original : found.texts) textBytes += original.end - original.start;
  out.reserve(out.size() + static_cast<std::size_t>(2 * textBytes + 80 * list.lineStarts.size()));
  WorkBuffer work;
  Reporter quiet;
  quiet.mode = ReportMode::kCheck;
  std::vector<std::uint8_t> bytes;
  std::string text;
  std::vector<std::size_t> slots;  // the entry's, in the order patching sets them
  const std::size_t lines = list.lineStarts.size();
  for (std::size_t k = 0; k < lines; ++k) {
    slots.clear();
    ForEachListedSlot(list, k, [&](std::size_t s) {
      slots.push_back(s);
      return slots.size() < kSlotsLooked;
    });
    out += kIndent;
    out += "entry ";
    AppendHex(out, k, 3);
    const TargetInfo* chosen = nullptr;
    std::size_t chosenSlot = 0;
    for (const std::size_t s : slots) {
      const TargetInfo* info = TargetOf(found, s);
      if (info != nullptr && info->kind == TargetKind::kText) {
        chosen = info;
        chosenSlot = s;
        break;
      }
    }
    bool dumped = false;
    std::string shown;  // a text kept where it is, shown on a comment line of its own
    if (slots.empty()) {
      out += " has no slots: left empty\n";
    } else {
      out += slots.size() == 1 ? ", slot " : ", slots ";
      for (std::size_t i = 0; i < slots.size() && i < kSlotsNamed; ++i) {
        if (i > 0) out += ' ';
        AppendHex(out, list.slots[slots[i]].offset);
      }
      if (slots.size() > kSlotsNamed) out += " and " + std::to_string(slots.size() - kSlotsNamed) + " more";
      out += ": ";
      bool disagrees = false;
      std::string notes;
      std::size_t noted = 0;
      for (const std::size_t s : slots) {
        if (chosen != nullptr && s == chosenSlot) continue;
        const std::string note = SlotNote(image, script, s, chosen, disagrees);
        if (note.empty() || noted++ >= kSlotsNamed) continue;
        if (!notes.empty()) notes += "; ";
        notes += slots.size() == 1 ? note : "slot " + Hex(list.slots[s].offset) + " " + note;
      }
      if (chosen == nullptr) {
        out += notes + "; no text: left empty\n";
      } else {
        const OriginalText& original = found.texts[chosen->text];
        out += "the text at 0x";
        AppendHex(out, original.start);
        out += ", ";
        out += std::to_string(original.end - original.start);
        out += " bytes";
        if (!notes.empty()) out += "; " + notes;
        text.clear();
        const std::span<const std::uint8_t> held = ViewText(image, original, bytes);
        const bool read = !held.empty();
        if (read) DecodeBytes(decode, held, text);
        const bool outside = script.hasArea && (original.start < script.areaStart || original.start >= script.areaEnd);
        if (!read) {
          out += "; it cannot be read: left empty\n";
        } else if (disagrees) {
          out += "; which of the texts is the entry's is not known: left empty\n";
        } else if (outside) {
          out += "; it lies outside the original script area (" + At(script.areaStart) + " to " +
                 At(script.areaEnd) + "): left empty, so that the game keeps it there; it reads\n";
          shown = text;
        } else if (text.size() > kLongestText) {
          out += "; decoded, it is too long for a line of the script: left empty\n";
        } else if (!ConvertsBack(text, held, table, work, quiet)) {
          result.failed = true;
          result.failedLabel = Hex(k, 3);
          return result;
        } else {
          out += '\n';
          dumped = true;
        }
      }
    }
    if (!shown.empty()) {
      out += kIndent;
      out += shown;
      out += '\n';
    }
    AppendHex(out, k & 0xFFF, 3);
    out += "-E:";
    if (dumped) out += text;
    out += '\n';
    ++result.entries;
    result.withText += dumped ? 1 : 0;
  }
  return result;
}
