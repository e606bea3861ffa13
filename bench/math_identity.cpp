// The lane kernels' promise measured at scale: for every function of the table,
// N arguments (default 10^8; --count=N) through the scalar function and through
// its lane form in every vector set this processor runs, counting the results
// whose bits differ, and the time a value of each. On all cores (TARVOL_THREADS).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <cmath>

#include "formula/functions.h"
#include "formula/isa.h"

namespace {

// Arguments of every kind: any bit pattern, small, near the domain edges, large.
double Argument(std::mt19937_64& g) {
  switch (g() % 4) {
    case 0: {
      const uint64_t bits = g();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 1: return std::uniform_real_distribution<double>(-1.5, 1.5)(g);
    case 2: return std::uniform_real_distribution<double>(-800, 800)(g);
    default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(g), int(g() % 120) - 60);
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 100000000;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--count=", 8) == 0) count = std::strtoull(argv[i] + 8, nullptr, 10);
  unsigned threads = std::thread::hardware_concurrency();
  if (const char* t = std::getenv("TARVOL_THREADS")) threads = unsigned(std::atoi(t));
  if (threads == 0) threads = 1;
  std::vector<isa::LaneIsa> sets;
  for (isa::LaneIsa s : {isa::LaneIsa::kSse2, isa::LaneIsa::kAvx2, isa::LaneIsa::kAvx512})
    if (s <= isa::Best()) sets.push_back(s);
  std::printf("%llu arguments a function, %u threads; sets:", (unsigned long long)count, threads);
  for (isa::LaneIsa s : sets) std::printf(" %s", isa::Name(s));
  std::printf("\n%-6s %12s  differing bits per set\n", "name", "values");
  for (const fn::Function& f : fn::Functions()) {
    std::atomic<uint64_t> differ[4] = {};
    // The cap is process-wide: every thread sets the same one per pass, so the
    // passes run one set at a time across the threads.
    for (isa::LaneIsa s : sets) {
      isa::Limit(s);
      std::vector<std::thread> pool;
      for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t, s] {
          std::mt19937_64 g(1000003ull * t + f.code);
          double a[fn::kLanes], b[fn::kLanes], d[fn::kLanes];
          uint64_t local = 0;
          for (uint64_t k = t * fn::kLanes; k < count; k += uint64_t(threads) * fn::kLanes) {
            for (int l = 0; l < fn::kLanes; ++l) a[l] = Argument(g), b[l] = Argument(g);
            if (f.arity == 1) f.lanesUnary(a, d);
            else f.lanesBinary(a, b, d);
            for (int l = 0; l < fn::kLanes; ++l) {
              const double want = f.arity == 1 ? f.unary(a[l]) : f.binary(a[l], b[l]);
              local += std::memcmp(&d[l], &want, sizeof(double)) != 0;
            }
          }
          differ[int(s)] += local;
        });
      for (std::thread& th : pool) th.join();
    }
    isa::Limit(isa::LaneIsa::kAvx512);
    std::printf("%-6s %12llu ", f.name, (unsigned long long)count);
    for (isa::LaneIsa s : sets)
      std::printf(" %s %llu", isa::Name(s), (unsigned long long)differ[int(s)].load());
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
