/*
 * Reads a command's input into memory and hands the bytes to the program's loaders, which fill the
 * global attractor tables. LoadSpecification empties those tables first and again on failure, so
 * indices and views from an earlier load are invalid after it.
 */
#include "tools/cli/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "model/atomicfile.h"
#include "model/extern.h"
#include "model/files.h"
#include "tools/cli/session.h"
#include "view/viewstate.h"

bool ReadInput(const std::string& path, Input& in) {
  in = Input{};
  in.path = path;
  const bool stdinput = path == "-";
  in.name = stdinput ? "standard input" : path;
  const std::string source = stdinput ? "/dev/stdin" : path;
  // The extra byte keeps an overlong file longer than either format permits even though reading
  // stops early.
  constexpr size_t kEnough = size_t(std::max(kSpzLongestBytes, kForLongestBytes)) + 1;
  if (!ReadWholeFile(source, in.bytes, kEnough)) {
    FileError(in.name, "cannot read: %s", std::strerror(errno));
    return false;
  }
  struct stat st {};
  // Standard input is examined through its descriptor, so a file redirected into it is identified
  // too.
  const int known = stdinput ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
  // Pipes and terminals leave known false, as they have no file that output could overwrite.
  if (known == 0 && S_ISREG(st.st_mode)) {
    in.known = true;
    in.device = st.st_dev;
    in.inode = st.st_ino;
  }
  return true;
}

std::string Magic(const Input& in) {
  // A shorter input gives a shorter string, which then equals none of the six-letter magics.
  return std::string(in.bytes.begin(), in.bytes.begin() + std::min<size_t>(6, in.bytes.size()));
}

int LoadSpecification(const Input& in) {
  CliFrontend& ui = Cli();
  CloseAll();
  ui.file = in.name;
  const int before = ui.reports;
  const uint16_t loaded = LoadSpecificationData(in.path, in.bytes);
  const int attr = ActAttraktor;
  // Success is checked in the tables as well as in the return value, since the index is used on
  // them directly.
  if (loaded != 1 || attr < 0 || attr >= kMaxAttractors || Attractor[attr].bUsed != kSlotInUse) {
    if (ui.reports == before) FileError(in.name, "cannot load");
    CloseAll();
    return -1;
  }
  const attraktor& a = Attractor[attr];
  // The engines rely on these; a loader that let them through must not crash us.
  if (a.wDimension < 1 || a.wDimension > kMaxFormulas || a.wNumStart >= kMaxStarts) {
    // wNumStart is a last index, so the message adds 1 to show a count.
    FileError(in.name, "damaged attractor (%u formulas, %u start points)",
              unsigned(a.wDimension), unsigned(a.wNumStart) + 1);
    CloseAll();
    return -1;
  }
  return attr;
}

std::vector<uint16_t> ViewSlots(int attr) {
  std::vector<uint16_t> viewSlots;
  for (uint16_t s = 0; s < kMaxViews; ++s)
    if (Attractor[attr].hWindowHandle[s] != 0 && SlotView(uint16_t(attr), s) != nullptr)
      viewSlots.push_back(s);
  return viewSlots;
}

const char* TypeKey(uint16_t wType) {
  switch (wType) {
    case kViewBifurcation:
      return "bifurcation";
    case kView2D:
      return "2d";
    case kView3D:
      return "3d";
    default:
      return "unknown";
  }
}
