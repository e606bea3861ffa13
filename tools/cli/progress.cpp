/*
 * Draws a one-line progress bar on stderr and turns stop signals into a flag that the running job
 * polls. The constructor installs the handlers and saves the old ones; the destructor wipes the
 * bar and puts them back. The flag and the saved handlers are file-wide, so only one object should
 * live at a time.
 */
#include "tools/cli/progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

namespace {

// Set inside a signal handler, hence volatile sig_atomic_t, a type a handler may store to.
volatile std::sig_atomic_t gInterrupted = 0;
// Ctrl+C, and the polite ends of a session or a job (kill, a closed terminal, a
// batch system's time limit): each stops the run between whole results.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOldActions[std::size(kStopSignals)];

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(std::string label)
    : label_(std::move(label)), terminal_(::isatty(STDERR_FILENO) == 1) {
  start_ = last_ = std::chrono::steady_clock::now();
  gInterrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &action, &gOldActions[i]);
}

Progress::~Progress() {
  clear();
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &gOldActions[i], nullptr);
}

bool Progress::interrupted() const { return gInterrupted != 0; }

void Progress::update(uint64_t done, uint64_t total) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // A bar not yet shown skips the redraw limit, so it appears with the first update after the
  // quiet second.
  if (now - start_ < kQuietTime || (shown_ && now - last_ < kRedrawTime)) return;
  last_ = now;
  draw(done, total);
}

void Progress::draw(uint64_t done, uint64_t total) {
  // A zero total counts as finished, which avoids a division by zero, and done is capped at total.
  // 45 of 60 gives f = 0.75, 22 filled cells and 75%.
  const double f = total == 0 ? 1.0 : double(done > total ? total : done) / double(total);
  const int filled = int(f * kBarWidth);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, int(f * 100));
  std::fflush(stderr);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}
