#pragma once
// The encoder's inverse: a game's bytes back to a text that the encoder turns into the same
// bytes again, for the dump of the original script. Each byte or pair becomes, in this order of
// preference:
// - a named control code: FF 01 is [WAIT], FF 11 1E is [PAUSE 1E];
// - a table name, for its code's low byte followed by 00: 80 00 is [HERO];
// - a plain character: the first table text of one byte that encodes to the byte (a later record
//   with the same text never does: the encoder takes the first);
// - a raw hex group, for every other byte, consecutive ones in one group: [00 9E].
// Only what the encoder reads back as written is used: a "[" is never a plain character (it opens
// a group), a name must reach its own record (upper case, three characters or more, no keyword,
// the first record with its text, a code that is not 0, no "[" or "]" in it), a code whose low
// byte is 0 converts no character, and a text of several bytes is reachable only as a name. Nor
// does the text ever hold the entry marker "-E:": a ":" after a plain "-E" is written in hex, so
// that the text may stand on any line of a script, a comment's too.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "encoding/table.h"

struct DecodeTable {
  std::array<char, 256> chars{};        // the plain character of each byte,
  std::array<bool, 256> hasChar{};      // where there is one
  std::array<std::string, 256> names{};  // the name of each low byte (followed by 00), or ""
  // The keyword of each pair FE xx (0 to 255) and FF xx (256 to 511), or "".
  std::array<std::string_view, 512> keywords{};
  std::array<bool, 512> takesValue{};  // PAUSE: a value byte follows its pair
  // The bytes that are their plain character whatever follows them: no keyword's first byte,
  // no name's code, not the ":" that could end an entry marker.
  std::array<bool, 256> alwaysChar{};
};

// Builds the decoding of table's records 0 to tableLen - 1.
void BuildDecodeTable(const Table& table, DecodeTable& decode);

// Appends to out the text of bytes: ConvComplexString turns it, with a newline after it, into
// exactly these bytes, and reports nothing, but for a table with a two-character text such as
// E0 (which no group reaches): a check then notes that the raw group [E0] is hex. The text holds
// no newline, no zero byte and no "-E:".
void DecodeBytes(const DecodeTable& decode, std::span<const std::uint8_t> bytes, std::string& out);
