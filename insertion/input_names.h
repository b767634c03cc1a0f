#pragma once
// An input file that is missing is most often there under a name a little off: with an extension
// that Windows hides added ("qv_menus_eng.txt.txt"), or in other letter case.

#include <string>
#include <string_view>

#include "diagnostics/reporter.h"

// The name of an entry of the current folder that starts with name (and is longer), or that
// differs from it in letter case only; "" when there is none. The first in name order.
std::string SimilarFileName(std::string_view name);

// A check's look at the input files: each that is missing while the folder holds one of a
// similar name is an error that names both.
void CheckInputNames(Reporter& report);
