// The input file of a command, read whole before anything is parsed, so that a
// pipe works as well as a file; loading it through the program's own loaders.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct Input {
  std::string path;  // as given; "-" is standard input
  std::string name;  // for messages: the path, or "standard input"
  std::vector<uint8_t> bytes;
  // The file it came from, to refuse writing over it.
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the whole input (as much as either file format can use, and one byte
// more). False after "tarvol-cli: NAME: cannot read: REASON".
bool ReadInput(const std::string& path, Input& in);

// The magic of the input: its first six bytes.
std::string Magic(const Input& in);

// Loads a specification file into fresh tables, as the frame's Open does. Returns
// the attractor's index, or -1 after the loader's message naming the file.
int LoadSpecification(const Input& in);

// The occupied view slots in order: view N of a file is the N-th of them.
std::vector<uint16_t> ViewSlots(int attr);

// "bifurcation", "2d" or "3d".
const char* TypeKey(uint16_t wType);
