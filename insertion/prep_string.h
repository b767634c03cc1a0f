#pragma once
#include <cstddef>

#include "encoding/encoder.h"
#include "encoding/text_file.h"

// Fills the work buffer with zeros and copies the line from column prefixLen to its end, newline
// included. A line of prefixLen characters or fewer leaves the buffer empty. Returns the line's
// length (up to its first zero byte, where its text ends).
std::size_t PrepString(const Line& line, WorkBuffer& work, std::size_t prefixLen);
