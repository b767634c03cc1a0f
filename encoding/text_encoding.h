#pragma once
// The encodings that a text file can be saved in but that this tool cannot read: UTF-16 and
// UTF-32 (Notepad's "Unicode"), where most characters take two or four bytes, all but one of
// them zero. The files are read byte by byte, so such a file yields nothing that was meant.

#include <string_view>

#include "diagnostics/reporter.h"
#include "diagnostics/source_files.h"

enum class WideEncoding { kNone, kUtf16LittleEndian, kUtf16BigEndian, kUtf32LittleEndian, kUtf32BigEndian };

// What the first bytes of a file say: a byte-order mark of UTF-16 or UTF-32, or, among the first
// 256 bytes (at least 16 of them), at least 90 % zeros in every other byte (UTF-16) or in three
// bytes of every four (UTF-32).
WideEncoding DetectWideEncoding(std::string_view head);

// How an encoding is called in messages ("UTF-16 (little-endian, Notepad's \"Unicode\")").
std::string_view WideEncodingName(WideEncoding encoding);

// Reports a file whose first bytes (head) are UTF-16 or UTF-32; true when it is.
bool CheckTextEncoding(SourceFile file, std::string_view head, Reporter& report);
