// What the file harnesses share: a quiet headless front end, fresh for every input,
// and the files an input is written to and saved as.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/extern.h"
#include "view/headless.h"
#include "model/lifecycle.h"

namespace fuzzfiles {

class QuietFrontend : public HeadlessFrontend {
 protected:
  void report(const char*, const char*) override {}
};

inline constexpr HWND kFrame = 60000;
inline constexpr HWND kClient = 60001;
inline constexpr HWND kDialog = 60002;

// Installs a fresh front end and empty tables for one input; closes every attractor
// and removes its files when it goes.
class Session {
 public:
  QuietFrontend ui;

  Session() {
    SetFrontend(&ui);
    hwndFrame = kFrame;
    hwndMDIClient = kClient;
    ResetModel();
  }
  ~Session() {
    ResetModel();
    SetFrontend(nullptr);
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A file of this process named by suffix, removed with the session. In memory
  // where there is a tmpfs (every save syncs its file to disk), in a folder of this
  // process's own, so that no other program's saves and clean-ups share it.
  std::string File(const char* suffix) {
    struct Folder {
      std::string path;
      Folder() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(base) + "/tarvol-fuzz-" + std::to_string(::getpid());
        ::mkdir(path.c_str(), 0700);
      }
      ~Folder() { ::rmdir(path.c_str()); }
    };
    static const Folder folder;
    files_.push_back(folder.path + "/input" + suffix);
    return files_.back();
  }

 private:
  std::vector<std::string> files_;
};

inline bool Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return bool(f);
}

inline std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace fuzzfiles
