#pragma once
// A bracket group's word that is no keyword and names no table record is most often a typing
// slip: the keyword or table name it is nearest to, for a check to suggest.

#include <span>
#include <string>
#include <string_view>

#include "encoding/table.h"

// The keyword or table name (one that a group can reach) within two edits of word (one edit
// for words of four characters or fewer), an edit being a character added, removed, changed,
// or two neighbours swapped; the nearest, keywords before names on a tie, or "" when none is.
// A name of the same series as word, that differs only in its number, is never suggested. A
// keyword with its value that word runs together with it ("PAUSE1E") is that keyword with the
// value after a space ("PAUSE 1E").
std::string NearestKnownName(std::string_view word, const Table& table);

// The word of words within the same edits of word as above (the first on a tie), or "" when
// none is: for a setting's name typed with a slip ("warp" for "wrap").
std::string_view NearestWord(std::string_view word, std::span<const std::string_view> words);

// The edits between a and b (restricted Damerau-Levenshtein: a character added, removed or
// changed, or two neighbours swapped), or limit + 1 once it is clear that they are more.
std::size_t EditsBetween(std::string_view a, std::string_view b, std::size_t limit);
