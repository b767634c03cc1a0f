/*
 * Tells from a file's first bytes whether it is UTF-16 or UTF-32 text, and reports it when it is.
 * A byte-order mark decides first; without one, the share of zero bytes at fixed positions does.
 * CheckTextEncoding turns the verdict into a message, and stays silent for kNone.
 */
#include "encoding/text_encoding.h"

#include <algorithm>
#include <cstddef>

#include "diagnostics/messages.h"

namespace {

constexpr std::size_t kLookedAt = 256;
constexpr std::size_t kFewestLookedAt = 16;

// Whether at least 90 % of the bytes at positions i with i % period in `zero` (a bit per
// remainder) are 00.
bool MostlyZero(std::string_view head, std::size_t period, unsigned zero) {
  std::size_t looked = 0;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (((zero >> (i % period)) & 1u) == 0) continue;
    ++looked;
    if (head[i] == '\0') ++zeros;
  }
  // Whole numbers avoid rounding: of 128 bytes looked at, 116 zeros pass (1160 >= 1152) and 115 do
  // not. An empty head would otherwise pass as 0 >= 0.
  return looked > 0 && zeros * 10 >= looked * 9;
}

}  // namespace

WideEncoding DetectWideEncoding(std::string_view head) {
  // The UTF-32 mark starts with the UTF-16 one, FF FE, so it must be tested first. The explicit
  // length keeps the literal's zero bytes.
  if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return WideEncoding::kUtf32LittleEndian;
  if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return WideEncoding::kUtf32BigEndian;
  if (head.substr(0, 2) == "\xFF\xFE") return WideEncoding::kUtf16LittleEndian;
  if (head.substr(0, 2) == "\xFE\xFF") return WideEncoding::kUtf16BigEndian;
  head = head.substr(0, std::min(head.size(), kLookedAt));
  if (head.size() < kFewestLookedAt) return WideEncoding::kNone;
  // "A\0\0\0" and "\0\0\0A"; then "A\0" and "\0A".
  if (MostlyZero(head, 4, 0b1110)) return WideEncoding::kUtf32LittleEndian;
  if (MostlyZero(head, 4, 0b0111)) return WideEncoding::kUtf32BigEndian;
  // Tried after UTF-32, whose "A\0\0\0" also has zeros at every odd position and would pass here.
  if (MostlyZero(head, 2, 0b10)) return WideEncoding::kUtf16LittleEndian;
  if (MostlyZero(head, 2, 0b01)) return WideEncoding::kUtf16BigEndian;
  return WideEncoding::kNone;
}

std::string_view WideEncodingName(WideEncoding encoding) {
  // In the order of WideEncoding.
  static constexpr std::string_view kNames[] = {
      "",
      "UTF-16 (little-endian, Notepad's \"Unicode\")",
      "UTF-16 (big-endian, Notepad's \"Unicode big endian\")",
      "UTF-32 (little-endian)",
      "UTF-32 (big-endian)",
  };
  return kNames[static_cast<std::size_t>(encoding)];
}

bool CheckTextEncoding(SourceFile file, std::string_view head, Reporter& report) {
  const WideEncoding encoding = DetectWideEncoding(head);
  if (encoding == WideEncoding::kNone) return false;
  WideTextFile(report, file, WideEncodingName(encoding));
  return true;
}
