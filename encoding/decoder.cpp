#include "encoding/decoder.h"

#include <cstring>

#include "encoding/char_class.h"
#include "encoding/control_codes.h"

namespace {

std::string_view TextOf(const TableEntry& entry) { return {entry.text.data(), std::strlen(entry.text.data())}; }

// Whether name is a table name (a text of several bytes) that the group [name] looks up in the
// record whose code is code. (A group of one letter looks one up too, but a one-byte text is a
// plain character.)
bool NameReachesRecord(const Table& table, std::string_view name, std::int32_t code) {
  if (name.size() < 3 || !IsLetter(static_cast<unsigned char>(name[0]))) return false;
  for (const char c : name) {
    // Group words are upper-cased before the lookup; a "]" ends the group, a "[" in it swallows
    // a group (the check warns), and "-E:" would make a comment line an entry.
    if (ToUpper(c) != c || c == '[' || c == ']') return false;
  }
  if (name.find("-E:") != std::string_view::npos) return false;
  // A group whose first word is a keyword compiles to the control code, whatever the table names.
  for (const Keyword& keyword : kKeywords) {
    if (keyword.word == name) return false;
  }
  return code != 0 && FindCodeByName(table, name) == code;
}

// Whether a pair FE xx or FF xx can be a keyword's, and its index in DecodeTable::keywords.
std::size_t PairIndex(std::uint8_t first, std::uint8_t second) {
  return (first == 0xFF ? 256u : 0u) + second;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

}  // namespace

void BuildDecodeTable(const Table& table, DecodeTable& decode) {
  decode = DecodeTable{};
  for (int i = 0; i < table.tableLen; ++i) {
    const TableEntry& entry = table.entries[static_cast<std::size_t>(i)];
    const std::string_view text = TextOf(entry);
    // A one-byte text converts to the code of the first record with that text, which may be
    // another record's than this one's.
    if (text.size() == 1 && text[0] != '[') {
      const std::uint8_t code = table.charCodes[static_cast<unsigned char>(text[0])];
      if (code != 0 && !decode.hasChar[code]) {
        decode.chars[code] = text[0];
        decode.hasChar[code] = true;
      }
    }
    if (NameReachesRecord(table, text, entry.code)) {
      std::string& name = decode.names[static_cast<std::uint8_t>(entry.code & 0xFF)];
      if (name.empty()) name = std::string(text);
    }
  }
  for (const Keyword& keyword : kKeywords) {
    if (keyword.first != 0xFE && keyword.first != 0xFF) continue;  // every keyword's pair starts so
    const std::size_t at = PairIndex(keyword.first, keyword.second);
    if (!decode.keywords[at].empty()) continue;  // the first keyword of a pair is the encoder's too
    decode.keywords[at] = keyword.word;
    decode.takesValue[at] = keyword.withValue;
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::size_t>(b);
    decode.alwaysChar[byte] = decode.hasChar[byte] && decode.chars[byte] != ':' && decode.names[byte].empty() &&
                              b != 0xFE && b != 0xFF;
  }
}

void DecodeBytes(const DecodeTable& decode, std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t textStart = out.size();
  bool rawOpen = false;  // out ends inside a raw group, before its "]"
  const auto closeRaw = [&] {
    if (rawOpen) out += ']';
    rawOpen = false;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    // Most of a text is plain characters: a run of them is written in one go.
    std::size_t run = i;
    while (run < bytes.size() && decode.alwaysChar[bytes[run]]) ++run;
    if (run > i) {
      closeRaw();
      const std::size_t at = out.size();
      out.resize(at + (run - i));
      for (std::size_t j = i; j < run; ++j) out[at + (j - i)] = decode.chars[bytes[j]];
      i = run;
      continue;
    }
    const std::uint8_t b = bytes[i];
    const bool hasNext = i + 1 < bytes.size();
    if (hasNext && (b == 0xFE || b == 0xFF)) {
      const std::size_t at = PairIndex(b, bytes[i + 1]);
      if (!decode.keywords[at].empty() && (!decode.takesValue[at] || i + 2 < bytes.size())) {
        closeRaw();
        out += '[';
        out += decode.keywords[at];
        if (decode.takesValue[at]) {
          out += ' ';
          AppendHexByte(out, bytes[i + 2]);
        }
        out += ']';
        i += decode.takesValue[at] ? 3u : 2u;
        continue;
      }
    }
    if (hasNext && bytes[i + 1] == 0 && !decode.names[b].empty()) {
      closeRaw();
      out += '[';
      out += decode.names[b];
      out += ']';
      i += 2;
      continue;
    }
    const bool marker =
        decode.chars[b] == ':' && out.size() >= textStart + 2 && out.compare(out.size() - 2, 2, "-E") == 0;
    if (decode.hasChar[b] && !marker) {
      closeRaw();
      out += decode.chars[b];
      ++i;
      continue;
    }
    out += rawOpen ? ' ' : '[';
    rawOpen = true;
    AppendHexByte(out, b);
    ++i;
  }
  closeRaw();
}
