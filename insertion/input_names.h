#pragma once
// An input file that is missing is most often there under a name a little off: with an extension
// that Windows hides added ("qv_menus_eng.txt.txt"), in other letter case, or typed a few
// letters off ("pointer1.dat", "qv_enemy_eng.txt").

#include <string>
#include <string_view>

#include "diagnostics/reporter.h"

// The name of an entry of the current folder that starts with name (and is longer), or that
// differs from it in letter case only; else of a file a few letters off (two edits, three for
// names of 12 characters or more, letter case aside) that is no other input file's name and not
// name with another number ("pointers2.dat"); "" when there is none. The first in name order.
std::string SimilarFileName(std::string_view name);

// A check's look at the input files (and qv_project.txt, clean.gba): each that is missing while
// the folder holds one of a similar name is an error that names both.
void CheckInputNames(Reporter& report);
