/*
 * Finds the attractors of a two-variable map, or of a flow's returns to a section plane, and tells
 * which one each pixel's start point reaches. SurveyAttractors runs a coarse grid of orbits and
 * turns the cells they visit into a table from cell to attractor number. BasinRows then iterates
 * from every pixel and looks its points up in that table, so the survey comes first and with the
 * same region and axes, or the keys name other cells. Both hand out work through an atomic counter
 * and write to separate slots. BasinColour turns one result into RGB.
 */
#include "engine/basins.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include <cstring>

#include "engine/pool.h"

namespace {

constexpr int kCellsAcross = 1024;
constexpr int kStayToArrive = 4;

// The survey: a grid of orbits, their steps not recorded, then recorded. A flow's
// section costs a whole stretch of integration a step, so it takes fewer.
struct SurveySize {
  int grid;
  uint64_t transient, recorded;
};
SurveySize SurveyOf(const BasinJob& j) {
  return IsSectionJob(j) ? SurveySize{16, 50, 200} : SurveySize{32, 1000, 2000};
}

// One orbit of the basins' map: a map's steps, or a flow's successive crossings
// of the section plane (the flow carried on from each step's end).
class Walker {
 public:
  // Keeps a reference to the job, which must outlive the walker.
  explicit Walker(const BasinJob& j) : j_(j), section_(IsSectionJob(j)), n_(j.source.count) {
    st_.Load(j.source);
    if (n_ > kMax) n_ = kMax;
  }
  void Start(double x, double y) {
    for (int i = 0; i < n_; ++i) p_[i] = j_.start[i];
    // The axes are written last, over the job's start values; BasinJobFits keeps the plane's
    // coordinate apart from both.
    if (section_) p_[j_.section.coord] = j_.section.value;
    p_[j_.ax] = x;
    p_[j_.ay] = y;
  }
  // Steps to the map's next point; false when a flow does not cross the plane
  // again within the job's returnSteps.
  bool Next() {
    if (!section_) {
      st_.Step(p_, 0);
      return true;
    }
    bool hit = false;
    FollowEvents(st_, p_, j_.dt, j_.returnSteps, j_.section, [&](const double* at) {
      // The crossing goes into its own buffer, so p_ stays the flow's running state for the next
      // call.
      std::memcpy(q_, at, sizeof(double) * size_t(n_));
      hit = true;
      return false;
    });
    return hit;
  }
  // The pointer stays the same for the walker's life, so callers fetch it once. For a section it
  // holds a crossing only after Next has returned true.
  const double* Point() const { return section_ ? q_ : p_; }

 private:
  static constexpr int kMax = 16;
  const BasinJob& j_;
  bool section_;
  int n_;
  Stepper st_;
  double p_[kMax] = {}, q_[kMax] = {};
};

// The grid that turns a point into a table key. It goes on past the region's edges, so attractors
// partly outside are still told apart. For [-2, 2] a cell is 4/1024 = 0.0039 wide and the limit is
// 4000002.
struct Cells {
  double x0, y0, dx, dy, limit;
  explicit Cells(const BasinJob& j)
      : x0(std::min(j.xmin, j.xmax)),
        y0(std::min(j.ymin, j.ymax)),
        dx(std::fabs(j.xmax - j.xmin) / kCellsAcross),
        dy(std::fabs(j.ymax - j.ymin) / kCellsAcross),
        limit(1e6 * std::max({std::fabs(j.xmax - j.xmin), std::fabs(j.ymax - j.ymin), 1e-300}) +
              std::max({std::fabs(j.xmin), std::fabs(j.xmax), std::fabs(j.ymin), std::fabs(j.ymax)})),
        ax(j.ax), ay(j.ay) {
    if (!(dx > 0)) dx = 1;
    if (!(dy > 0)) dy = 1;
  }
  // False when the point is no longer finite or is too far out.
  int ax, ay;
  bool Key(const double* p, uint64_t& key) const {
    // Written as a negated test so that NaN, which fails every comparison, is refused before the
    // casts to integer.
    if (!(std::fabs(p[ax]) <= limit && std::fabs(p[ay]) <= limit)) return false;
    const int64_t kx = int64_t(std::floor((p[ax] - x0) / dx));
    const int64_t ky = int64_t(std::floor((p[ay] - y0) / dy));
    // Within 10^6 region sizes a cell index fits 31 bits with room.
    key = uint64_t(ky + (int64_t(1) << 31)) << 32 | uint64_t(kx + (int64_t(1) << 31));
    return true;
  }
};

// Pixel centres, with row 0 at ymax: over [-2, 2] at 1000 pixels, column 0 is x = -1.998 and row 0
// is y = 1.998.
double ColumnX(const BasinJob& j, int c) { return j.xmin + (c + 0.5) * (j.xmax - j.xmin) / j.width; }
double RowY(const BasinJob& j, int r) { return j.ymax - (r + 0.5) * (j.ymax - j.ymin) / j.height; }

}  // namespace

bool IsSectionJob(const BasinJob& job) { return job.section.kind == FlowRecord::Kind::kSection; }

bool BasinJobFits(const BasinJob& job) {
  const int n = job.source.count;
  if (!IsSectionJob(job)) return n == 2 && !job.source.flow && job.ax != job.ay && job.ax >= 0 &&
                                 job.ay >= 0 && job.ax < 2 && job.ay < 2;
  const int c = job.section.coord;
  // The upper bound of 16 variables matches the walker's buffers.
  return job.source.flow && n >= 3 && n <= 16 && job.ax != job.ay && job.ax >= 0 &&
         job.ay >= 0 && job.ax < n && job.ay < n && c >= 0 && c < n && c != job.ax &&
         c != job.ay && job.dt > 0 && job.returnSteps > 0;
}

BasinSurvey SurveyAttractors(const BasinJob& job, unsigned threads) {
  BasinSurvey s;
  if (!BasinJobFits(job)) return s;
  const Cells cells(job);
  const SurveySize size = SurveyOf(job);
  const int kSurveyGrid = size.grid;
  const uint64_t kSurveyTransient = size.transient, kSurveyRecorded = size.recorded;
  // Each survey orbit's recorded cells (sorted), and the point of each first visit.
  struct Visit {
    uint64_t key;
    double x, y;
  };
  struct Orbit {
    std::vector<Visit> first;  // by key, the first visit of each cell
  };
  std::vector<Orbit> orbits(kSurveyGrid * kSurveyGrid);
  std::atomic<int> next{0};
  RunOnPool(PoolThreads(threads), [&](unsigned) {
    Walker walk(job);
    for (int k; (k = next.fetch_add(1)) < kSurveyGrid * kSurveyGrid;) {
      walk.Start(job.xmin + (k % kSurveyGrid + 0.5) * (job.xmax - job.xmin) / kSurveyGrid,
                 job.ymin + (k / kSurveyGrid + 0.5) * (job.ymax - job.ymin) / kSurveyGrid);
      const double* p = walk.Point();
      uint64_t key = 0;
      bool alive = true;
      for (uint64_t t = 0; t < kSurveyTransient && alive; ++t)
        alive = walk.Next() && cells.Key(p, key);
      Orbit& o = orbits[size_t(k)];
      o.first.reserve(kSurveyRecorded);
      for (uint64_t t = 0; t < kSurveyRecorded && alive; ++t) {
        alive = walk.Next() && cells.Key(p, key);
        if (alive) o.first.push_back({key, p[job.ax], p[job.ay]});
      }
      if (!alive) o.first.clear();  // diverged: no attractor
      // Stable, so visits to one cell stay in time order and unique keeps the earliest.
      std::stable_sort(o.first.begin(), o.first.end(),
                       [](const Visit& a, const Visit& b) { return a.key < b.key; });
      o.first.erase(std::unique(o.first.begin(), o.first.end(),
                                [](const Visit& a, const Visit& b) { return a.key == b.key; }),
                    o.first.end());
    }
  });
  // Orbits whose cells meet are one attractor: union in the grid's order.
  std::vector<int> parent(orbits.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = int(i);
  // Union-find with path halving: each lookup hangs the nodes it passes nearer to the root.
  const auto find = [&](int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  std::unordered_map<uint64_t, int> owner;
  for (size_t i = 0; i < orbits.size(); ++i)
    for (const Visit& v : orbits[i].first) {
      // The first orbit to visit a cell keeps it. If orbit 0 has cells 5 and 9 and orbit 1 has 9
      // and 12, cell 9 joins 1 to 0, and cell 12, owned by 1, resolves to 0.
      auto [it, fresh] = owner.emplace(v.key, int(i));
      if (!fresh) {
        const int a = find(it->second), b = find(int(i));
        if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
      }
    }
  // Each attractor's least cell, and its number by that cell's order.
  std::map<int, uint64_t> least;  // root -> least key
  // The hash map's order is arbitrary; taking the minimum makes the numbering independent of it.
  for (const auto& [key, i] : owner) {
    const int r = find(i);
    auto it = least.find(r);
    if (it == least.end() || key < it->second) least[r] = key;
  }
  std::vector<std::pair<uint64_t, int>> order;
  for (const auto& [r, key] : least) order.emplace_back(key, r);
  // The row is in a key's high half, so numbers go by lowest y first, then lowest x.
  std::sort(order.begin(), order.end());
  // Numbers stay below kBasinNoReturn so that none equals that code. Attractors cut here get no
  // number, and their cells are left out of the table below.
  if (order.size() > kBasinNoReturn) order.resize(kBasinNoReturn);
  std::map<int, uint16_t> number;
  for (size_t k = 0; k < order.size(); ++k) {
    number[order[k].second] = uint16_t(k);
    BasinAttractor a;
    for (const Orbit& o : orbits) {
      const auto f = std::lower_bound(
          o.first.begin(), o.first.end(), order[k].first,
          [](const Visit& v, uint64_t key) { return v.key < key; });
      if (f != o.first.end() && f->key == order[k].first) {
        a.x = f->x;
        a.y = f->y;
        break;
      }
    }
    s.attractors.push_back(a);
  }
  for (const auto& [key, i] : owner) {
    auto n = number.find(find(i));
    if (n == number.end()) continue;
    s.cells.emplace(key, n->second);
    ++s.attractors[n->second].cells;
  }
  s.ok = true;
  return s;
}

// Fills rows first to last - 1, clamped to the picture, with index 0 at the first of them. Returns
// false after a failed survey or a stop; an empty range succeeds if the survey did.
bool BasinRows(const BasinJob& job, const BasinSurvey& survey, int first, int last,
               std::vector<uint16_t>& id, std::vector<uint16_t>& steps, unsigned threads,
               const std::function<bool(int)>& poll) {
  first = std::max(first, 0);
  last = std::min(last, int(job.height));
  const int rows = std::max(last - first, 0);
  const size_t w = job.width;
  id.assign(size_t(rows) * w, kBasinUndecided);
  steps.assign(size_t(rows) * w, 0);
  if (rows == 0 || !survey.ok) return survey.ok;
  const Cells cells(job);
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> stop{false};
  const unsigned workers = std::min(PoolThreads(threads), unsigned(rows));
  RunOnPool(
      workers,
      [&](unsigned) {
        Walker walk(job);
        const double* p = walk.Point();
        for (int r; (r = next.fetch_add(1)) < rows;) {
          // Checked once a row: a row given up here stays undecided and is not counted as done.
          if (stop.load(std::memory_order_relaxed)) return;
          const double y = RowY(job, first + r);
          for (size_t c = 0; c < w; ++c) {
            walk.Start(ColumnX(job, int(c)), y);
            uint16_t got = kBasinUndecided;
            uint32_t at = 0;
            int stay = 0, in = -1;
            uint64_t key = 0;
            for (uint32_t t = 1; t <= job.steps; ++t) {
              if (!walk.Next()) {
                got = kBasinNoReturn;
                at = t;
                break;
              }
              if (!cells.Key(p, key)) {
                got = kBasinDiverged;
                at = t;
                break;
              }
              const auto f = survey.cells.find(key);
              const int k = f == survey.cells.end() ? -1 : f->second;
              // Arrival needs kStayToArrive points in a row on one attractor; a miss or another
              // attractor restarts the count. Hits at t = 7, 8, 9 and 10 give 10 - 4 + 1 = 7, the
              // step of the first.
              if (k >= 0 && k == in) {
                if (++stay >= kStayToArrive) {
                  got = uint16_t(k);
                  at = t - kStayToArrive + 1;
                  break;
                }
              } else {
                in = k;
                stay = k >= 0 ? 1 : 0;
              }
            }
            // When the steps run out, the pixel stays undecided with a step count of 0.
            id[size_t(r) * w + c] = got;
            steps[size_t(r) * w + c] = uint16_t(std::min<uint32_t>(at, 0xFFFF));
          }
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      [&] {
        if (poll && poll(done.load(std::memory_order_relaxed))) stop.store(true);
      });
  return !stop.load() && done.load() == rows;
}

uint32_t BasinColour(uint16_t id, uint16_t steps) {
  if (id == kBasinDiverged) return 0;
  if (id == kBasinNoReturn) return 0x283c5a;
  // Later arrivals are darker: brightness is 1 at 0 steps, about 0.56 at 40, and never below 0.3.
  const double v = 0.3 + 0.7 * std::exp(-double(steps) / 40.0);
  double r, g, b;
  if (id == kBasinUndecided) {
    r = g = b = 0.6 * v;
  } else {
    // HSV with s 0.8: hue k times the golden ratio's fraction round the wheel.
    const double h = std::fmod(0.08 + id * 0.6180339887498949, 1.0) * 6;
    // The wheel's sector, with f the place within it. Id 0 gives h = 0.48, sector 0; id 1 gives h
    // = 4.19, sector 4, so neighbouring numbers get distant hues.
    const int i = int(h) % 6;
    const double f = h - std::floor(h), s = 0.8;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  const auto byte = [](double u) { return uint32_t(std::lround(std::clamp(u, 0.0, 1.0) * 255)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}
