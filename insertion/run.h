#pragma once
// One whole insertion run in the current folder: the character table, then the script with its
// pointers, the enemy names and the menu blocks, all written into the ROM image.

#include "insertion/rom_image.h"

// Returns the exit status: 0 after a complete run, -1 when the image or the script cannot be
// opened or a write into the image failed. imageFile: the calls the image makes on its file
// (tests put failing ones there).
int RunInsertion(const ImageFile& imageFile = kStdioImageFile);
