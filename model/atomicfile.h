// Whole-file reading and all-or-nothing replacement of a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads the file, at most maxBytes of it (a format never needs more, and a foreign
// file may be huge or endless); false when it cannot be opened or read. Pipes and
// devices ("/dev/stdin") are read to their end as well.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);

// Where a write to path lands. A symbolic link is followed (through any chain of
// links, relative ones against their own folder) to the file it names, which need
// not exist yet; the links themselves stay. A target that exists and is not a
// regular file (a device, a FIFO, a socket) is written directly (direct); a regular
// or new one is replaced through a temporary file beside it.
struct WriteTarget {
  std::string path;
  bool direct = false;
};
// False, with errno set, for a folder, a link loop or an unreadable link.
bool ResolveWriteTarget(const std::string& path, WriteTarget& out);

// Writes bytes to path as ResolveWriteTarget says: a regular target goes to a
// temporary file beside it, is flushed to disk and renamed over it, keeping its
// permissions, so on any failure the old file is untouched and no temporary file
// stays; a device or FIFO is written directly. A regular file in a folder the user
// may not write, when the file itself is writable, is overwritten in place (the
// only way to save it; a failure then may leave it part new). False on failure, with errno
// telling why. A process killed in the middle of it leaves the old file and a
// temporary file beside it; the next successful save into that folder removes
// every such leftover.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Tests: called with the temporary file once it is complete and flushed, just before
// it is renamed over the target, so that a test can end its process at that moment.
// Null (the program's setting) calls nothing.
using BeforeRenameHook = void (*)(const char* temporary);
void SetBeforeRenameHook(BeforeRenameHook hook);
