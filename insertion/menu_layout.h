#pragma once
// How far apart a menu block's slots stand in the game: the clean image's original texts of a
// block start at its base and every slot width after it, so a header whose width gives another
// spacing writes every slot but the first where the game does not read it. A width is hex, as
// every number of a header is: "16" is 0x16, 22 bytes, where 16 bytes (10) may have been meant.

#include <vector>

#include "diagnostics/reporter.h"
#include "insertion/menu_shapes.h"

// After the menu file: reports each block whose width disagrees with the spacing of its original
// texts in clean.gba, or, where clean.gba holds no texts there, whose width reads as a round
// number of bytes only in decimal. Nothing is said without clean.gba.
void CheckMenuWidths(const std::vector<MenuBlock>& blocks, Reporter& report);
