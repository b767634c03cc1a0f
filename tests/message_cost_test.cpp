// A real run's log has no line for a check-only message, so such a message must cost a real run
// nothing: its text (counts, names, the echoed line) is built only where a check shows it. A
// script can meet one on every entry, as one whose lines start with the marker does. This
// program counts every allocation of memory, and a check-only message that builds any part of
// its text in a real run allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "diagnostics/messages.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Case {
  const char* what;
  std::function<void(Reporter&)> say;
};

// Allocations made by say, with a reporter of the mode given.
std::uint64_t AllocationsOf(const Case& c, ReportMode mode) {
  Reporter report;
  report.mode = mode;
  report.diagnostics.reserve(8);
  const std::uint64_t before = allocations.load();
  c.say(report);
  return allocations.load() - before;
}

TEST(MessageCost, ARealRunBuildsNothingOfACheckOnlyMessage) {
  // A script line whose marker stands first, at a long label's place and after a byte-order mark.
  Subject entry;
  entry.line = {SourceFile::kScript, 40, 1, "-E:012Hello there, a text long enough to be on the heap[END]", 1};
  entry.workColumn = 7;
  entry.kind = EntryKind::kScript;
  entry.index = 12;
  Subject longLabel = entry;
  longLabel.line.text = "ABCD0012-E:Hello there[END]";
  longLabel.label = "ABCD0012";
  Subject bom = entry;
  bom.line.line = 1;
  bom.line.text = "\xEF\xBB\xBF" "012-E:Hello there[END]";
  const Place line{SourceFile::kPointers, 3, 1, "FFFFFFFF 08123456 trailing words of the line", 1};
  const std::vector<Case> cases = {
      {"a marker that ends before the prefix", [&](Reporter& r) { MarkerNotAtPrefix(r, entry, 3, 6); }},
      {"a marker that ends after it", [&](Reporter& r) { MarkerNotAtPrefix(r, longLabel, 11, 6); }},
      {"a marker after a byte-order mark", [&](Reporter& r) { MarkerNotAtPrefix(r, bom, 9, 6); }},
      {"a last line without its end", [&](Reporter& r) { LastLineDropped(r, line, "pointer line of the list"); }},
      {"a line split at 5000 bytes", [&](Reporter& r) { LineSplit(r, entry); }},
      {"an entry without its end code", [&](Reporter& r) { EntryWithoutEnd(r, entry); }},
      {"an end code with bytes after it", [&](Reporter& r) { EndCodeNotLast(r, entry, 1234); }},
      {"a group inside a group", [&](Reporter& r) { GroupInsideGroup(r, entry, 2, 5); }},
      {"a two-letter group that reads as hex", [&](Reporter& r) { TwoLetterGroupIsHex(r, entry, 2, "BE"); }},
      {"a word that is no hex number", [&](Reporter& r) { NotAHexNumber(r, entry, 2, "PAUSE G1", 0x01); }},
      {"a value too large for a byte", [&](Reporter& r) { ByteValueTooLarge(r, entry, 2, "a long word 100", 0x100); }},
      {"words after a pause's value",
       [&](Reporter& r) { PauseWordsIgnored(r, entry, 2, "frames, a long word", "30", 0x30); }},
      {"an entry without a pointer line", [&](Reporter& r) { NoPointerLine(r, entry, 11); }},
      {"a pointer line that runs on", [&](Reporter& r) { ListRunsOn(r, entry, line); }},
      {"a list longer than the script", [&](Reporter& r) { ListLongerThanScript(r, line, 12, 30); }},
      {"a table without the space's pair", [&](Reporter& r) { TableWithoutSpace(r, 200, false); }},
      {"a table that lost a pair to its missing mark", [&](Reporter& r) { TableWithoutSpace(r, 239, true); }},
      {"the space's text used elsewhere", [&](Reporter& r) { SpacePairTextUsed(r, line, "a text of the space's pair"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AllocationsOf(c, ReportMode::kLog), 0u);
  }
  // The count sees the texts that a check does build.
  EXPECT_GT(AllocationsOf(cases[0], ReportMode::kCheck), 0u);
}

}  // namespace
