#pragma once
// The text encoder: turns one entry's text into the bytes the game reads. Plain characters go
// through the character table, one byte each; a bracket group from [ to ] is a control code by
// name, a run of raw hex bytes, or the name of a table record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "diagnostics/reporter.h"
#include "diagnostics/subject.h"
#include "encoding/table.h"

// One entry's text before conversion and its bytes after: 5000 bytes, zero beyond the content.
// Every byte from extent on is zero, so that making the buffer ready for the next text costs
// what the last one used, not all 5000 bytes.
constexpr std::size_t kWorkSize = 5000;
struct WorkBuffer {
  std::array<char, kWorkSize> bytes{};
  std::size_t extent = 0;

  char& operator[](std::size_t i) { return bytes[i]; }
  const char& operator[](std::size_t i) const { return bytes[i]; }
  char* data() { return bytes.data(); }
  const char* data() const { return bytes.data(); }
};

// The first count bytes of the buffer, as the image takes them.
inline std::span<const std::uint8_t> AsBytes(const WorkBuffer& work, std::uint64_t count) {
  return {reinterpret_cast<const std::uint8_t*>(work.data()), static_cast<std::size_t>(count)};
}

// Where a bracket group stood in the text, [textStart, textEnd), and where its bytes went in
// the converted text, [bytesStart, bytesEnd). Every other character converts to one byte.
// A plain aggregate with no member initializers, so that vectors of them grow, resize and copy
// as bytes do.
struct BracketGroup {
  std::uint16_t textStart;
  std::uint16_t textEnd;
  std::uint16_t bytesStart;
  std::uint16_t bytesEnd;
  bool name;  // a table name: its code, then 00
};
static_assert(kWorkSize <= UINT16_MAX);
static_assert(std::is_trivial_v<BracketGroup>);

// The index in the text of the character or group that gave byte `at` of the converted text
// whose bracket groups are groups.
std::size_t TextIndexOf(std::span<const BracketGroup> groups, std::size_t at);

// What a bracket group is.
enum class GroupKind : std::uint8_t { kKeyword, kName, kRawBytes, kUnknown };

// The widths of a text's plain characters, summed while the encoder converts them, for the
// layout of the text in a box. widths: the width of each code, by the code. sums[i] is the width
// of the plain characters before byte i of the converted text; it is set at every byte of a run
// of plain characters and at the byte where a run ends, so that the width of the characters at
// bytes [a, b) of one run is sums[b] - sums[a].
struct PlainWidths {
  const std::uint64_t* widths = nullptr;  // 256 of them
  std::array<std::uint64_t, kWorkSize + 1> sums{};
};

// Converts the zero-terminated text in work in place and sets count to the number of bytes.
// The text's last character, normally its newline, is never converted. The buffer must be zero
// after the text, as PrepString leaves it; it is then zero after the bytes. Problems are
// reported to report, about subject at their byte of the work buffer. groups: when given, each
// bracket group of the text is added to it, in order. spacePair: when given, the characters and
// names that fail are noted in it. measured: when given, the widths of the plain characters are
// summed into it.
void ConvComplexString(WorkBuffer& work, int& count, const Table& table, const Subject& subject, Reporter& report,
                       std::vector<BracketGroup>* groups = nullptr, SpacePairText* spacePair = nullptr,
                       PlainWidths* measured = nullptr);

// Compiles the bracket group whose [ is at line[pos]. On return pos stands on the group's ]
// (or at the end of the line when it has none), and the group's bytes are in out[0, outCount).
// out must hold as many bytes as the line has characters; the line itself is not changed.
// Returns what kind of group it was.
GroupKind CompileCC(std::string_view line, std::size_t& pos, std::span<std::uint8_t> out, std::size_t& outCount,
                    const Table& table, const Subject& subject, Reporter& report, SpacePairText* spacePair = nullptr);
