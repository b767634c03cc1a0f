/*
 * Suggests a likely intended word for a mistyped one by measuring edit distance to each candidate
 * and keeping the closest. Both searches share one scheme: they start one above the allowed number
 * of edits, and each better candidate lowers the limit handed to EditsBetween, so later ones must
 * be strictly closer. The bracket-group search first tries a keyword run together with its value,
 * then keywords, then the table's names.
 */
#include "encoding/near_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "encoding/char_class.h"
#include "encoding/control_codes.h"

namespace {

constexpr std::size_t kLongestCompared = 64;

// Whether a group can reach a table text by name: it starts with a letter, is not two
// characters (raw bytes) and has no lower-case letter (groups are upper-cased).
bool Reachable(std::string_view name) {
  if (name.size() < 3 || !IsLetter(static_cast<unsigned char>(name[0]))) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::size_t EditsBetween(std::string_view a, std::string_view b, std::size_t limit) {
  // This bound also keeps every index inside the fixed-size array below.
  if (a.size() > kLongestCompared || b.size() > kLongestCompared) return limit + 1;
  // Each edit changes the length by at most one, so the difference in length is a lower bound on
  // the edits.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::array<std::array<std::size_t, kLongestCompared + 1>, kLongestCompared + 1> d{};
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // A swap of neighbours costs one edit on top of the prefixes before both characters: for
      // "warp" and "wrap", d[3][3] becomes d[1][1] + 1 = 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::string NearestKnownName(std::string_view word, const Table& table) {
  if (word.empty()) return {};
  for (const Keyword& keyword : kKeywords) {
    const std::string_view code = keyword.word;
    if (!keyword.withValue || word.size() <= code.size() || word.size() > code.size() + 2 ||
        word.substr(0, code.size()) != code) {
      continue;
    }
    const std::string_view value = word.substr(code.size());
    if (std::all_of(value.begin(), value.end(), [](char c) { return IsHexDigit(static_cast<unsigned char>(c)); })) {
      return std::string(code) + " " + std::string(value);
    }
  }
  const std::size_t limit = word.size() <= 4 ? 1 : 2;
  std::string_view best;
  std::size_t bestEdits = limit + 1;
  // Names of one series that differ in their number ("W49", "W499") are no slip to guess at.
  const auto stem = [](std::string_view name) {
    // A name without trailing digits, or made only of digits, gives an empty stem, which the
    // caller takes as belonging to no series.
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    return end == name.size() ? std::string_view() : name.substr(0, end);
  };
  const auto consider = [&](std::string_view name) {
    if (name == word || (!stem(word).empty() && stem(word) == stem(name))) return;
    // Equal names were skipped, so the distance is at least 1; bestEdits therefore never reaches 0
    // and the subtraction cannot wrap.
    const std::size_t edits = EditsBetween(word, name, bestEdits - 1);
    if (edits < bestEdits) {
      bestEdits = edits;
      best = name;
    }
  };
  for (const Keyword& keyword : kKeywords) consider(keyword.word);
  for (int k = 0; k < table.tableLen; ++k) {
    const TableEntry& entry = table.entries[static_cast<std::size_t>(k)];
    // The length is bounded by the array, so a text that fills it with no terminating zero is
    // still read correctly.
    const std::string_view name(entry.text.data(), strnlen(entry.text.data(), entry.text.size()));
    if (Reachable(name)) consider(name);
  }
  return std::string(best);
}

// The result views the characters behind words, so it is valid only as long as they are.
std::string_view NearestWord(std::string_view word, std::span<const std::string_view> words) {
  const std::size_t limit = word.size() <= 4 ? 1 : 2;
  std::string_view best;
  std::size_t bestEdits = limit + 1;
  for (const std::string_view candidate : words) {
    if (candidate == word) continue;
    const std::size_t edits = EditsBetween(word, candidate, bestEdits - 1);
    if (edits < bestEdits) {
      bestEdits = edits;
      best = candidate;
    }
  }
  return best;
}
