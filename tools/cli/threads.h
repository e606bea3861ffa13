// The threads tarvol-cli computes on: TARVOL_THREADS=N, else one per core (0).
#pragma once

#include <cstdlib>

inline unsigned CliThreads() {
  const char* threads = std::getenv("TARVOL_THREADS");
  return threads ? unsigned(std::strtoul(threads, nullptr, 10)) : 0;
}
