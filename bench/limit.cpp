// The yardstick: the logistic bifurcation sweep of scripts/bench written by hand,
// vectorised across columns (AVX2, and AVX-512 where the processor has it), with
// the mapping of every recorded value to its pixel. Each lane does exactly the
// double operations of the scalar loop in the same order, so every value is the
// scalar loop's bit for bit (checked here on the whole workload) and the picture
// is tarvol-cli render's pixel for pixel (--compare=FILE.ppm, a render of the
// same view written as PPM).
//
//   limit [--columns=C] [--uf=U] [--points=N] [--rows=R] [--threads=T]
//         [--repeats=K] [--compare=FILE.ppm] [--no-check]
//
// The view: x=x*(1+k*(1-x)), start 0.1, k from 1.8 to 3.0 across the columns,
// rows for x from -0.2 to 1.4, as `tarvol-cli make ... --region 1.8,3.0,-0.2,1.4`.
// Prints seconds and ratios against the scalar loop without mapping (the native
// loop of formula_bench --native-sweep), all measured in this run; the last line,
// "limit <isa> <1-thread s> <all-threads s>", is what scripts/bench divides by.
// GCC 12's own AVX-512 header trips -Wmaybe-uninitialized in _mm512_cvttpd_epi32.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"

namespace {

struct Workload {
  int columns = 4000, uf = 1000, points = 100000, rows = 600;
  double kmin = 1.8, kmax = 3.0, lo = -0.2, hi = 1.4, start = 0.1;
  double K(int c) const { return ((kmax - kmin) / unsigned(columns)) * c + kmin; }
};

// The picture as column masks: mask[c * rows + row] is 1 where column c has a pixel.
using Masks = std::vector<uint8_t>;

// Every kernel does the columns [c0, c0 + lanes): the transient, then the
// recorded steps, each value's row set in its column's mask. With differ not
// null it also runs the scalar loop beside every lane and counts the values
// whose bits differ (the check; not timed).

// --- the scalar loop -------------------------------------------------------------

void ScalarColumn(const Workload& w, int c, uint8_t* mask, double* record) {
  const double k = w.K(c), lo = w.lo, span = w.hi - w.lo;
  const double top = double(w.rows);
  double x = w.start;
  for (int i = 0; i < w.uf; ++i) x = x * (1 + k * (1 - x));
  for (int i = 0; i < w.points; ++i) {
    x = x * (1 + k * (1 - x));
    if (record) record[i] = x;
    const double pos = unsigned(w.rows) * ((x - lo) / span);
    if (pos > -1.0 && pos < top) mask[static_cast<int>(pos)] = 1;
  }
}

// The native loop of formula_bench: no mapping, the record stored.
void ScalarColumnNoMap(const Workload& w, int c, double* record) {
  const double k = w.K(c);
  double x = w.start;
  for (int i = 0; i < w.uf; ++i) x = x * (1 + k * (1 - x));
  for (int i = 0; i < w.points; ++i) record[i] = x = x * (1 + k * (1 - x));
}

// The scalar loop's columns after the transient, for the check.
void ScalarTransient(const Workload& w, int c0, int lanes, double* x) {
  for (int l = 0; l < lanes; ++l) {
    const double k = w.K(std::min(c0 + l, w.columns - 1));
    x[l] = w.start;
    for (int i = 0; i < w.uf; ++i) x[l] = x[l] * (1 + k * (1 - x[l]));
  }
}

// One recorded step of the scalar loop beside the lanes' values got: the count
// of lanes whose bits differ.
long Differences(const Workload& w, int c0, int lanes, int, const double* got, double* x) {
  long n = 0;
  for (int l = 0; l < lanes; ++l) {
    const double k = w.K(std::min(c0 + l, w.columns - 1));
    x[l] = x[l] * (1 + k * (1 - x[l]));
    n += std::memcmp(&x[l], &got[l], sizeof(double)) != 0;
  }
  return n;
}

// --- AVX2: 4 lanes a register, V registers a block ---------------------------------

template <int V>
__attribute__((target("avx2"))) void Avx2Block(const Workload& w, int c0, uint8_t* masks,
                                               long* differ) {
  constexpr int L = 4 * V;
  __m256d x[V], k[V];
  const __m256d one = _mm256_set1_pd(1.0), lo = _mm256_set1_pd(w.lo),
                span = _mm256_set1_pd(w.hi - w.lo), size = _mm256_set1_pd(double(unsigned(w.rows))),
                below = _mm256_set1_pd(-1.0), top = _mm256_set1_pd(double(w.rows));
  for (int v = 0; v < V; ++v) {
    alignas(32) double kk[4];
    for (int l = 0; l < 4; ++l) kk[l] = w.K(std::min(c0 + 4 * v + l, w.columns - 1));
    k[v] = _mm256_load_pd(kk);
    x[v] = _mm256_set1_pd(w.start);
  }
  for (int i = 0; i < w.uf; ++i)
    for (int v = 0; v < V; ++v)
      x[v] = _mm256_mul_pd(x[v], _mm256_add_pd(one, _mm256_mul_pd(k[v], _mm256_sub_pd(one, x[v]))));
  double scalar[L];
  if (differ) ScalarTransient(w, c0, L, scalar);
  const int m = std::min(L, w.columns - c0);
  uint8_t* base = masks + size_t(c0) * unsigned(w.rows);
  alignas(32) int32_t offset[L];
  for (int l = 0; l < L; ++l) offset[l] = l * w.rows;
  for (int i = 0; i < w.points; ++i) {
    alignas(32) int32_t row[L];
    int inside = 0xF;
    __m256d pos[V];
    for (int v = 0; v < V; ++v) {
      x[v] = _mm256_mul_pd(x[v], _mm256_add_pd(one, _mm256_mul_pd(k[v], _mm256_sub_pd(one, x[v]))));
      pos[v] = _mm256_mul_pd(size, _mm256_div_pd(_mm256_sub_pd(x[v], lo), span));
      inside &= _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(pos[v], below, _CMP_GT_OQ),
                                                 _mm256_cmp_pd(pos[v], top, _CMP_LT_OQ)));
      _mm_store_si128(reinterpret_cast<__m128i*>(row + 4 * v), _mm256_cvttpd_epi32(pos[v]));
    }
    if (differ) {
      alignas(32) double got[L];
      for (int v = 0; v < V; ++v) _mm256_store_pd(got + 4 * v, x[v]);
      *differ += Differences(w, c0, L, i, got, scalar);
    }
    if (inside == 0xF) {
      for (int l = 0; l < m; ++l) base[offset[l] + row[l]] = 1;
    } else {
      alignas(32) double p[L];
      for (int v = 0; v < V; ++v) _mm256_store_pd(p + 4 * v, pos[v]);
      for (int l = 0; l < m; ++l)
        if (p[l] > -1.0 && p[l] < double(w.rows)) base[offset[l] + static_cast<int>(p[l])] = 1;
    }
  }
}

// --- AVX-512: 8 lanes a register ----------------------------------------------------

template <int V>
__attribute__((target("avx512f,avx512dq,avx512vl"))) void Avx512Block(
    const Workload& w, int c0, uint8_t* masks, long* differ) {
  constexpr int L = 8 * V;
  __m512d x[V], k[V];
  const __m512d one = _mm512_set1_pd(1.0), lo = _mm512_set1_pd(w.lo),
                span = _mm512_set1_pd(w.hi - w.lo), size = _mm512_set1_pd(double(unsigned(w.rows))),
                below = _mm512_set1_pd(-1.0), top = _mm512_set1_pd(double(w.rows));
  for (int v = 0; v < V; ++v) {
    alignas(64) double kk[8];
    for (int l = 0; l < 8; ++l) kk[l] = w.K(std::min(c0 + 8 * v + l, w.columns - 1));
    k[v] = _mm512_load_pd(kk);
    x[v] = _mm512_set1_pd(w.start);
  }
  for (int i = 0; i < w.uf; ++i)
    for (int v = 0; v < V; ++v)
      x[v] = _mm512_mul_pd(x[v], _mm512_add_pd(one, _mm512_mul_pd(k[v], _mm512_sub_pd(one, x[v]))));
  double scalar[L];
  if (differ) ScalarTransient(w, c0, L, scalar);
  const int m = std::min(L, w.columns - c0);
  uint8_t* base = masks + size_t(c0) * unsigned(w.rows);
  alignas(64) int32_t offset[L];
  for (int l = 0; l < L; ++l) offset[l] = l * w.rows;
  for (int i = 0; i < w.points; ++i) {
    alignas(64) int32_t row[L];
    __mmask8 inside = 0xFF;
    __m512d pos[V];
    for (int v = 0; v < V; ++v) {
      x[v] = _mm512_mul_pd(x[v], _mm512_add_pd(one, _mm512_mul_pd(k[v], _mm512_sub_pd(one, x[v]))));
      pos[v] = _mm512_mul_pd(size, _mm512_div_pd(_mm512_sub_pd(x[v], lo), span));
      inside &= _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(pos[v], below, _CMP_GT_OQ), pos[v], top,
                                        _CMP_LT_OQ);
      _mm256_store_si256(reinterpret_cast<__m256i*>(row + 8 * v), _mm512_cvttpd_epi32(pos[v]));
    }
    if (differ) {
      alignas(64) double got[L];
      for (int v = 0; v < V; ++v) _mm512_store_pd(got + 8 * v, x[v]);
      *differ += Differences(w, c0, L, i, got, scalar);
    }
    if (inside == 0xFF) {
      for (int l = 0; l < m; ++l) base[offset[l] + row[l]] = 1;
    } else {
      alignas(64) double p[L];
      for (int v = 0; v < V; ++v) _mm512_store_pd(p + 8 * v, pos[v]);
      for (int l = 0; l < m; ++l)
        if (p[l] > -1.0 && p[l] < double(w.rows)) base[offset[l] + static_cast<int>(p[l])] = 1;
    }
  }
}

struct Kernel {
  const char* name;
  int lanes;  // columns a block
  void (*block)(const Workload&, int, uint8_t*, long*);
  bool present;
};

// Columns handed out a block at a time by an atomic counter, as the program's
// sweep does.
void OnThreads(unsigned threads, int columns, int lanes, const std::function<void(int)>& block) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (int c; (c = next.fetch_add(lanes)) < columns;) block(c);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// Every recorded value of every column against the scalar loop's.
bool CheckBits(const Workload& w, const Kernel& kern, unsigned threads) {
  std::atomic<long> differ{0};
  Masks scratch(size_t(w.columns) * unsigned(w.rows));
  OnThreads(threads, w.columns, kern.lanes, [&](int c0) {
    long n = 0;
    kern.block(w, c0, scratch.data(), &n);
    differ.fetch_add(n, std::memory_order_relaxed);
  });
  return differ.load() == 0;
}

// A binary PPM (P6, maxval 255) as Qt writes it: "P6\n<w> <h>\n255\n" + RGB.
bool ReadPpm(const char* path, int& width, int& height, std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int maxval = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &width, &height, &maxval) == 3 && maxval == 255 &&
                  width > 0 && height > 0 && std::fgetc(f) != EOF;
  if (ok) {
    rgb.resize(size_t(width) * size_t(height) * 3);
    const bool all = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    std::fclose(f);
    return all;
  }
  std::fclose(f);
  return false;
}

// Pixels that differ between the masks (red on white) and the picture.
long ComparePicture(const Workload& w, const Masks& masks, const std::vector<uint8_t>& rgb) {
  long differ = 0;
  for (int y = 0; y < w.rows; ++y)
    for (int c = 0; c < w.columns; ++c) {
      const uint8_t* p = &rgb[(size_t(y) * unsigned(w.columns) + unsigned(c)) * 3];
      const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
      const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
      const bool set = masks[size_t(c) * unsigned(w.rows) + unsigned(y)] != 0;
      if (set ? !red : !white) ++differ;
    }
  return differ;
}

}  // namespace

int main(int argc, char** argv) {
  Workload w;
  unsigned threads = std::thread::hardware_concurrency();
  int repeats = 3;
  const char* compare = nullptr;
  bool check = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    auto num = [&](const char* name, int& out) {
      const size_t n = std::strlen(name);
      if (std::strncmp(a, name, n) != 0) return false;
      out = std::atoi(a + n);
      return true;
    };
    int t = 0;
    if (num("--columns=", w.columns) || num("--uf=", w.uf) || num("--points=", w.points) ||
        num("--rows=", w.rows) || num("--repeats=", repeats))
      continue;
    if (num("--threads=", t)) {
      threads = unsigned(std::max(1, t));
    } else if (std::strncmp(a, "--compare=", 10) == 0) {
      compare = a + 10;
    } else if (std::strcmp(a, "--no-check") == 0) {
      check = false;
    } else {
      std::fprintf(stderr, "limit: unknown argument %s\n", a);
      return 2;
    }
  }
  if (w.columns <= 0 || w.uf < 0 || w.points <= 0 || w.rows <= 0 || w.rows > 32767) {
    std::fprintf(stderr, "limit: bad workload\n");
    return 2;
  }
  threads = std::max(1u, threads);
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512vl");
  const Kernel kernels[] = {
      {"AVX2", 16, &Avx2Block<4>, bool(__builtin_cpu_supports("avx2"))},
      {"AVX-512", 32, &Avx512Block<4>, avx512},
  };
  const double steps = double(w.columns) * (double(w.uf) + w.points);
  std::printf("limit: logistic sweep, %d columns x (%d + %d) steps, %d rows, %u threads\n",
              w.columns, w.uf, w.points, w.rows, threads);

  std::vector<double> record(size_t(w.points));
  const double native = BestSeconds(Clock::kWall, 
      [&] {
        for (int c = 0; c < w.columns; ++c) ScalarColumnNoMap(w, c, record.data());
      },
      repeats);
  auto line = [&](const char* what, double s) {
    std::printf("  %-28s %8.4f s  %6.3f ns/step  %6.3fx\n", what, s, s * 1e9 / steps, s / native);
  };
  line("scalar loop (no mapping)", native);
  Masks reference(size_t(w.columns) * unsigned(w.rows));
  line("scalar loop + mapping", BestSeconds(Clock::kWall, 
                                    [&] {
                                      for (int c = 0; c < w.columns; ++c)
                                        ScalarColumn(w, c, &reference[size_t(c) * unsigned(w.rows)],
                                                     nullptr);
                                    },
                                    repeats));
  bool ok = true;
  const char* best = "scalar";
  double best1 = 1e30, bestAll = 1e30;
  for (const Kernel& kern : kernels) {
    if (!kern.present) {
      std::printf("  %-28s not on this processor\n", kern.name);
      continue;
    }
    Masks masks(reference.size());
    auto run = [&](unsigned n) {
      return BestSeconds(Clock::kWall, 
          [&] {
            OnThreads(n, w.columns, kern.lanes, [&](int c0) {
              kern.block(w, c0, masks.data(), nullptr);
            });
          },
          repeats);
    };
    const double one = run(1), all = run(threads);
    line((std::string(kern.name) + " + mapping, 1 thread").c_str(), one);
    line((std::string(kern.name) + " + mapping, " + std::to_string(threads) + " threads").c_str(),
         all);
    const bool same = masks == reference;
    std::printf("  %-28s pixels %s the scalar loop's\n", kern.name, same ? "equal" : "DIFFER from");
    ok = ok && same;
    if (check) {
      const bool bits = CheckBits(w, kern, threads);
      std::printf("  %-28s every value %s\n", kern.name,
                  bits ? "bit for bit the scalar loop's" : "NOT the scalar loop's");
      ok = ok && bits;
    }
    if (one < best1) {
      best1 = one;
      bestAll = all;
      best = kern.name;
    }
  }
  if (compare) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (!ReadPpm(compare, width, height, rgb) || width != w.columns || height != w.rows) {
      std::printf("  %s: not a %dx%d PPM\n", compare, w.columns, w.rows);
      ok = false;
    } else {
      const long differ = ComparePicture(w, reference, rgb);
      std::printf("  against %s: %ld of %ld pixels differ\n", compare, differ,
                  long(w.columns) * w.rows);
      ok = ok && differ == 0;
    }
  }
  std::printf("limit %s %.4f %.4f\n", best, best1 < 1e30 ? best1 : native,
              bestAll < 1e30 ? bestAll : native);
  return ok ? 0 : 1;
}
