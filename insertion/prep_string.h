#pragma once
#include <cstddef>

#include "encoding/encoder.h"
#include "encoding/text_file.h"

// Fills the work buffer with zeros and copies the line from column prefixLen to its end, newline
// included. A line of prefixLen characters or fewer leaves the buffer empty.
void PrepString(const Line& line, WorkBuffer& work, std::size_t prefixLen);
