// Whole-file reading and all-or-nothing replacement of a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads the file, at most maxBytes of it (a format never needs more, and a foreign
// file may be huge or endless); false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);
// Writes bytes to a temporary file beside path, flushes it to disk and renames it
// over path. On any failure the temporary file is removed and path is untouched.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
