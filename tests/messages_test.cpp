#include "diagnostics/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// Lower-case words of letters and digits joined by single hyphens, such as "room-overflow".
bool IsKebabCase(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.back() == '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!word && !(c == '-' && name[i - 1] != '-')) return false;
  }
  return name.front() >= 'a' && name.front() <= 'z';
}

TEST(IsKebabCase, TellsStableNamesFromOthers) {
  for (const std::string_view good : {"room-overflow", "out-of-memory", "line-split", "a", "table-text-2"}) {
    EXPECT_TRUE(IsKebabCase(good)) << good;
  }
  for (const std::string_view bad : {"", "Room-overflow", "room_overflow", "room--overflow", "-room", "room-", "2-room",
                                     "room overflow", "RoomOverflow"}) {
    EXPECT_FALSE(IsKebabCase(bad)) << bad;
  }
}

// The stable names are what users and the README will name messages by: each is kebab-case and
// names one message only, as does each name in code.
TEST(MessageCatalogue, EveryMessageHasItsOwnStableKebabCaseName) {
  std::set<std::string_view> names;
  std::set<std::string_view> stableNames;
  ASSERT_FALSE(MessageCatalogue().empty());
  for (const MessageKind& kind : MessageCatalogue()) {
    EXPECT_TRUE(IsKebabCase(kind.stableName)) << kind.name << ": \"" << kind.stableName << '"';
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name << " is in the catalogue twice";
    EXPECT_TRUE(stableNames.insert(kind.stableName).second)
        << kind.name << ": the stable name \"" << kind.stableName << "\" is another message's too";
  }
}

// A message that a real run never prints is one that a check reports; one that a real run prints
// says so in its log text.
TEST(MessageCatalogue, CheckOnlyMessagesHaveNoLogAndAreReported) {
  for (const MessageKind& kind : MessageCatalogue()) {
    EXPECT_EQ(kind.checkOnly, kind.log.before.empty()) << kind.name;
    if (kind.checkOnly) {
      EXPECT_FALSE(kind.located.empty()) << kind.name;
    }
  }
}

}  // namespace
