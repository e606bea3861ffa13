// A density run's job: what it counts, copied from a view and its attractor
// while the attractor is locked, and how it is divided into tasks and parts.
#include "engine/density.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/pool.h"
#include "engine/shade.h"
#include "engine/share.h"
#include "model/lifecycle.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

// Workers count into cells of their own while these together stay below this
// (a small picture: each worker's cells stay in its caches, and nothing is
// shared); beyond it every worker counts into one set of shared cells.
constexpr uint64_t kOwnCellsBytes = uint64_t(256) << 20;
// The value layers of a colour-by run's workers together stay below this.
constexpr uint64_t kValueLayerBytes = uint64_t(1) << 30;

}  // namespace

StepSource DensityJob::Source() const {
  StepSource s;
  s.count = count;
  for (int i = 0; i < count; ++i) {
    s.trees[i] = hasTree[i] ? trees[i] : nullptr;
    s.letters[i] = letters[i];
  }
  s.flow = flow;
  s.list = list;
  s.integrator = integrator;
  s.tolerance = tolerance;
  return s;
}

uint64_t DensityJob::TotalSteps() const {
  if (stepsPerTask == 0) return 0;
  const uint64_t tasks = endTask - firstTask;
  if (type == kViewBifurcation) return stepsPerTask * tasks;
  // Orbits below extraSteps take one step more.
  const uint64_t extra = extraSteps > firstTask ? std::min(extraSteps, endTask) - firstTask : 0;
  return stepsPerTask * tasks + extra;
}

namespace {

// Steps of the probe that sets a colour-by run's fixed point, after its transient
// (at most kProbeTransient of it).
constexpr uint64_t kProbeSteps = 4096;
constexpr uint64_t kProbeTransient = 1u << 16;

// The range of speed or a variable on the first orbit, for the sums' fixed point;
// the others' ranges are known beforehand.
ValueScale ProbeValueScale(const DensityJob& job) {
  if (job.colorBy == ColorBy::kAge) return AgeScale(job.stepsPerTask);
  if (job.colorBy != ColorBy::kSpeed && job.colorBy != ColorBy::kCoord) return ValueScale{};
  Stepper st;
  st.Load(job.Source());
  FlowState flow;
  const bool own = job.flow && job.integrator == Integrator::kDopri5;
  double p[kCoords];
  std::memcpy(p, job.start, sizeof p);
  auto step = [&](double* q) {
    if (own)
      st.Run(flow, q, job.dt, 1);
    else
      st.Step(q, job.dt);
  };
  for (uint64_t k = std::min<uint64_t>(job.transient, kProbeTransient); k > 0; --k) step(p);
  double lo = HUGE_VAL, hi = -HUGE_VAL, prev[kCoords];
  for (uint64_t k = 0; k < kProbeSteps; ++k) {
    std::memcpy(prev, p, sizeof prev);
    step(p);
    const double q = job.colorBy == ColorBy::kSpeed ? StepLength(prev, p, 1, job.count)
                                                    : p[job.colorCoord];
    if (!std::isfinite(q)) break;
    lo = std::min(lo, q);
    hi = std::max(hi, q);
  }
  return RangeScale(lo, hi);
}

// The index of the formula that assigns letter, or -1 with the reason.
int ColorCoord(const char* letters, int count, char letter, std::string& why) {
  std::string names;
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (letters[i]) {
      if (letters[i] == letter) at = i;
      names += (names.empty() ? "" : ", ") + std::string(1, letters[i]);
    }
  if (at < 0) why = "no variable '" + std::string(1, letter) + "' in this system (" + names + ")";
  return at;
}

// The colour-by choice on job (made but for it), or false with the reason.
bool SetColorBy(const ColorByChoice& c, const DensitySettings& s, DensityJob& job,
                std::string& why) {
  job.colorBy = c.by;
  if (c.by == ColorBy::kDensity) return true;
  if (job.type == kViewBifurcation) {
    why = "a bifurcation view is coloured by density only";
    return false;
  }
  if (s.parts > 1) {
    why = "a part of a run is coloured by density only; colour the whole run";
    return false;
  }
  if (c.by == ColorBy::kCoord &&
      (job.colorCoord = ColorCoord(job.letters, job.count, c.letter, why)) < 0)
    return false;
  job.valueScale = ProbeValueScale(job);
  return true;
}

// MakeDensityJob with the view's attractor locked.
bool CopyDensityJob(const ViewState& v, const DensitySettings& s, DensityJob& job,
                    std::string& why) {
  const attraktor& a = Attractor[v.wAttr];
  if (!a.lpVarConstList || CoordCount(a) < 1) {
    why = "the attractor has no formulas to run";
    return false;
  }
  if (s.supersample < 1 || s.supersample > kMaxSupersample) {
    why = "supersampling must be 1 to 4";
    return false;
  }
  if (s.width == 0 || s.height == 0) {
    why = "the picture has no pixels";
    return false;
  }
  if (s.parts == 0 || s.part >= s.parts) {
    why = "no such part";
    return false;
  }
  const uint64_t cells = uint64_t(s.width) * s.supersample * s.height * s.supersample;
  if (cells > kMaxDensityCells) {
    why = "the picture is too large to count: " + std::to_string(s.width) + "x" +
          std::to_string(s.height) + " pixels at supersampling " + std::to_string(s.supersample) +
          " are " + std::to_string(cells) + " cells, at most " + std::to_string(kMaxDensityCells);
    return false;
  }
  if (s.orbits > kMaxDensityOrbits) {
    why = "too many orbits";
    return false;
  }
  if (v.wType == kViewBifurcation &&
      (s.splat == DensitySplat::kLine || s.splat == DensitySplat::kLineTime)) {
    why = "a bifurcation view counts points only, not lines";
    return false;
  }
  if ((s.depth || s.eyeTurn != 0) && v.wType != kView3D) {
    why = "depth, light and stereo are for 3D views";
    return false;
  }
  if (s.depth && s.colorBy.by != ColorBy::kDensity) {
    why = "depth and light shade a density's own colours, not colour by";
    return false;
  }
  if (s.depth && s.parts > 1) {
    why = "depth and light need the whole run, not a part";
    return false;
  }
  const representation& r = a.repr[v.wWin];
  if (v.wType == kView3D && !r.lpThree) {
    why = "the 3D view has no context";
    return false;
  }

  job = DensityJob{};
  CopySystem(a, job);
  job.starts = OrbitCount(a);
  std::memcpy(job.start, a.dStart, sizeof job.start);

  job.type = v.wType;
  job.coordX = Coord(v.wCoor1);
  job.coordY = Coord(v.wCoor2);
  job.coordZ = Coord(v.wCoor3);
  job.xLo = r.dConMin;
  job.xHi = r.dConMax;
  job.yLo = r.dVarMin;
  job.yHi = r.dVarMax;
  if (v.wType == kView3D) {
    if (s.eyeTurn != 0) {
      TurnedProjection(*r.lpThree, s.eyeTurn, job.projection);
    } else {
      three t = *r.lpThree;
      PREPAREDRAWING(&t);
      std::memcpy(job.projection, t.PMatrix, sizeof job.projection);
    }
  }
  job.depth = s.depth;
  if (v.wType == kViewBifurcation && v.wCon >= 'a' && v.wCon <= 'z') job.laneCell = v.wCon - 'a';
  job.lines = v.wType != kViewBifurcation &&
              (s.splat == DensitySplat::kLine || s.splat == DensitySplat::kLineTime ||
               (s.splat == DensitySplat::kDefault && job.flow));
  if (job.lines && s.splat == DensitySplat::kLineTime) job.weight = SplatWeight::kTime;

  job.supersample = s.supersample;
  job.width = s.width;
  job.height = s.height;
  job.cellsWide = s.width * s.supersample;
  job.cellsHigh = s.height * s.supersample;
  const unsigned threads = PoolThreads(s.threads);
  uint64_t tasks;
  if (v.wType == kViewBifurcation) {
    job.transient = v.dwUF;
    job.stepsPerTask = s.steps == 0 ? 0 : std::max<uint64_t>(1, s.steps / uint64_t(job.cellsWide));
    const Share share = ShareOf(uint64_t(job.cellsWide), s.part, s.parts);
    job.firstTask = share.begin;
    job.endTask = share.end;
    tasks = (share.size() + kLanes - 1) / kLanes;
  } else {
    job.transient = s.transient;
    job.orbits = s.orbits ? s.orbits : kDefaultDensityOrbits;
    job.stepsPerTask = s.steps / job.orbits;
    job.extraSteps = s.steps % job.orbits;
    if (s.steps != 0 && job.stepsPerTask == 0) {
      // Fewer steps than orbits: one step each for the first ones.
      job.orbits = uint32_t(s.steps);
      job.stepsPerTask = 1;
      job.extraSteps = 0;
    }
    const Share share = ShareOf(job.orbits, s.part, s.parts);
    job.firstTask = share.begin;
    job.endTask = share.end;
    tasks = share.size();
  }
  // A colour-by run's workers keep value layers of their own (8 bytes a cell a
  // layer): fewer of them on a large picture.
  const uint64_t layerBytes = cells * sizeof(int64_t) * uint64_t(ValueLayers(s.colorBy.by));
  const uint64_t byLayers = layerBytes ? std::max<uint64_t>(1, kValueLayerBytes / layerBytes)
                                       : UINT64_MAX;
  job.threads =
      unsigned(std::max<uint64_t>(1, std::min<uint64_t>({threads, tasks, byLayers})));
  // A worker's own depth layer (a sum and a number a block): fewer workers where
  // the layers would pass the budget of own cells.
  if (s.depth) {
    const uint64_t layer = uint64_t(DepthBlocks(s.width)) * DepthBlocks(s.height) * sizeof(DepthCell);
    job.threads = unsigned(std::max<uint64_t>(1, std::min<uint64_t>(job.threads, kOwnCellsBytes / layer)));
  }
  job.sharedCells = job.threads * cells * sizeof(uint32_t) > kOwnCellsBytes;
  return SetColorBy(s.colorBy, s, job, why);
}

}  // namespace

void CopySystem(const attraktor& a, DensityJob& job) {
  const StepSource src = AttractorSource(a);
  job.count = src.count;
  job.flow = src.flow;
  job.dt = dIteration;
  job.integrator = src.integrator;
  job.tolerance = src.tolerance;
  for (int i = 0; i < src.count; ++i) {
    job.letters[i] = src.letters[i];
    job.hasTree[i] = src.trees[i] != nullptr;
    if (src.trees[i]) std::memcpy(job.trees[i], src.trees[i], sizeof job.trees[i]);
  }
  std::memcpy(job.list, a.lpVarConstList, sizeof job.list);
}

bool MakeDensityJob(const ViewState& v, const DensitySettings& s, DensityJob& job,
                    std::string& why) {
  if (v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) {
    why = "no such view";
    return false;
  }
  // A view that draws holds its attractor locked; an idle one is locked for the copy.
  const bool lock = Attractor[v.wAttr].bStatus == kIdle;
  if (lock) LockAttractor(v.wAttr);
  const bool made = CopyDensityJob(v, s, job, why);
  if (lock) UnlockAttractor(v.wAttr);
  return made;
}

bool ColorByFits(const ViewState& v, const ColorByChoice& c, std::string& why) {
  if (c.by != ColorBy::kCoord) return true;
  if (v.wAttr >= kMaxAttractors) {
    why = "no such view";
    return false;
  }
  const StepSource src = AttractorSource(Attractor[v.wAttr]);
  return ColorCoord(src.letters, src.count, c.letter, why) >= 0;
}
