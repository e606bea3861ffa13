// A long run's progress bar and its Ctrl+C. The bar goes to stderr only when that
// is a terminal, and only once the run has taken a second; it is gone again when
// the run ends. While a Progress lives, Ctrl+C (SIGINT), SIGTERM and SIGHUP ask
// the run to stop (interrupted()) instead of killing the tool, so no half-written
// file is left behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class Progress {
 public:
  explicit Progress(std::string label);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done of total units; cheap enough to call on every tick (a clock read).
  void update(uint64_t done, uint64_t total);
  // Whether Ctrl+C was pressed (or SIGTERM or SIGHUP came) since this Progress began.
  bool interrupted() const;

 private:
  void draw(uint64_t done, uint64_t total);
  void clear();

  std::string label_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};
