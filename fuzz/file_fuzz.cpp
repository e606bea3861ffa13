// Any bytes as a .spz or .for file through the program's loaders, then saved again:
// a damaged or foreign file gets a message, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/extern.h"
#include "model/files.h"
#include "tools/cli/headless.h"
#include "model/lifecycle.h"

namespace {

class QuietFrontend : public HeadlessFrontend {
 protected:
  void report(const char*, const char*) override {}
};

// The process id keeps fuzzers running in parallel off each other's files; within one process
// every input reuses the same two names.
std::string TempPath(const char* suffix) {
  return "/tmp/tarvol-fuzz-" + std::to_string(getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietFrontend ui;
  static bool started = false;
  // The process handles many inputs, so the front end and the made-up window handles are installed
  // on the first call only.
  if (!started) {
    SetFrontend(&ui);
    hwndFrame = 60000;
    hwndMDIClient = 60001;
    started = true;
  }
  InitAlleFormeln();
  const std::string in = TempPath(FILE_MODE == 1 ? ".spz" : ".for");
  const std::string out = TempPath(FILE_MODE == 1 ? "-out.spz" : "-out.for");
  if (std::FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // LOADFILE takes no path; the name waits in the front end's list, and assign drops any name an
  // earlier input left there.
  ui.openNames.assign(1, in);
  LOADFILE(60002, FILE_MODE);
  if (FILE_MODE == 1 && ActAttraktor >= 0) {
    // SAVEFILE gets a writable buffer of kPathField bytes, which snprintf always terminates.
    char path[kPathField] = {};
    std::snprintf(path, sizeof path, "%s", out.c_str());
    SAVEFILE(hwndMDIClient, 1, uint16_t(ActAttraktor), path, 0);
  }
  // Model state outlives the call, so slots still in use are closed here before the next input.
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed) CloseAttractor(i);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}
