#include "engine/density.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <system_error>

#include "model/lifecycle.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "engine/pool.h"
#include "engine/share.h"

namespace {

// Counted steps of one orbit per chunk: short enough that a Snapshot or a Stop
// waits for a millisecond or so, long enough that the queue is no cost.
constexpr uint64_t kOrbitChunk = 1u << 14;
// Steps of a block of 16 columns per chunk, and of its transient.
constexpr uint64_t kBlockChunk = 1u << 10;
constexpr uint64_t kTransientChunk = 1u << 16;
// The workers' cells together stay below this; a bigger picture gets fewer workers.
constexpr uint64_t kCellBudgetBytes = uint64_t(2) << 30;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A cell index along one axis: floor(x) when 0 <= x < n, else -1.
inline int CellOf(double x, int n) {
  return x >= 0.0 && x < double(n) ? static_cast<int>(x) : -1;
}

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
  const representation& r = a.repr[v.wWin];
  if (v.wType == kView3D && !r.lpThree) {
    why = "the 3D view has no context";
    return false;
  }

  job = DensityJob{};
  const StepSource src = AttractorSource(a);
  job.count = src.count;
  job.flow = src.flow;
  job.dt = dIteration;
  job.integrator = src.integrator;
  job.tolerance = src.tolerance;
  for (int i = 0; i < src.count; ++i) {
    job.letters[i] = src.letters[i];
    if (src.trees[i]) {
      job.hasTree[i] = true;
      std::memcpy(job.trees[i], src.trees[i], sizeof job.trees[i]);
    }
  }
  std::memcpy(job.list, a.lpVarConstList, sizeof job.list);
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
    three t = *r.lpThree;
    PREPAREDRAWING(&t);
    std::memcpy(job.projection, t.PMatrix, sizeof job.projection);
  }
  if (v.wType == kViewBifurcation && v.wCon >= 'a' && v.wCon <= 'z') job.laneCell = v.wCon - 'a';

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
  const uint64_t byBudget = std::max<uint64_t>(1, kCellBudgetBytes / (cells * sizeof(uint32_t)));
  job.threads = unsigned(std::max<uint64_t>(1, std::min<uint64_t>({threads, tasks, byBudget})));
  return true;
}

}  // namespace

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

// One unit of work that a worker takes from the queue, runs a chunk of, and
// hands back: an orbit, or a block of up to 16 bifurcation columns in lanes.
struct DensityEngine::Task {
  double point[kCoords * kLanes];  // an orbit: its point; a block: lane-major
  double params[kLanes];           // a block: the swept constant per lane
  int firstColumn = 0, columns = 0;
  uint64_t transientLeft = 0;
  uint64_t stepsLeft = 0;  // counted steps to go
  bool endless = false;
  // dopri5: the orbit's (or each lane's) own integrator state, as the task goes
  // from worker to worker.
  std::vector<FlowState> flow;
};

DensityEngine::Counter::Counter(const DensityJob& j) : record(size_t(kBlockChunk) * kLanes) {
  st.Load(j.Source());
}

struct DensityEngine::Worker {
  std::mutex mutex;  // held over a chunk; Snapshot takes it to read the cells
  // A Snapshot waits for the cells: the worker lets it have them before its next
  // chunk (a mutex alone is no queue: the worker would take it straight back).
  std::atomic<bool> wanted{false};
  std::condition_variable read;
  std::vector<uint32_t> cells;
  std::vector<uint64_t> folded;  // empty until the first fold
  uint64_t sinceFold = 0;  // hits added since the cells were last folded
};

DensityEngine::DensityEngine() = default;
DensityEngine::~DensityEngine() { Stop(); }

void DensityEngine::Start(const DensityJob& job) {
  Stop();
  here_.reset();
  job_ = std::make_unique<DensityJob>(job);
  const DensityJob& j = *job_;
  const size_t cells = size_t(j.cellsWide) * size_t(j.cellsHigh);
  tasks_.clear();
  queue_.clear();
  queueHead_ = 0;
  inFlight_ = 0;
  done_ = 0;
  stop_ = false;
  memoryShort_ = false;
  paused_ = false;

  const bool endless = j.stepsPerTask == 0;
  if (j.type == kViewBifurcation) {
    const int end = int(j.endTask);
    for (int first = int(j.firstTask); first < end; first += kLanes) {
      auto t = std::make_unique<Task>();
      t->firstColumn = first;
      t->columns = std::min(kLanes, end - first);
      for (int l = 0; l < kLanes; ++l) {
        // Lanes past the last column repeat it; they count nowhere.
        const int c = first + std::min(l, t->columns - 1);
        t->params[l] = ((j.xHi - j.xLo) / unsigned(j.cellsWide)) * c + j.xLo;
        for (int i = 0; i < kCoords; ++i) t->point[i * kLanes + l] = j.start[i];
      }
      t->transientLeft = j.transient;
      t->stepsLeft = j.stepsPerTask;
      t->endless = endless;
      tasks_.push_back(std::move(t));
    }
  } else {
    for (uint32_t k = uint32_t(j.firstTask); k < uint32_t(j.endTask); ++k) {
      auto t = std::make_unique<Task>();
      const int p = int(k % uint32_t(j.starts));
      for (int i = 0; i < kCoords; ++i) t->point[i] = j.start[p * kCoords + i];
      // The first orbit of each start point is the view's own; the others are
      // moved by up to the jitter on every coordinate, the same in every run.
      if (k >= uint32_t(j.starts)) {
        uint64_t seed = k;
        for (int i = 0; i < j.count; ++i) {
          const double u = double(SplitMix(seed) >> 11) * 0x1.0p-53;  // [0, 1)
          t->point[i] += (2 * u - 1) * 1e-9;
        }
      }
      t->transientLeft = j.transient;
      t->stepsLeft = j.stepsPerTask + (k < j.extraSteps ? 1 : 0);
      t->endless = endless;
      tasks_.push_back(std::move(t));
    }
  }
  for (auto& t : tasks_) queue_.push_back(t.get());

  workers_.clear();
  for (unsigned w = 0; w < j.threads; ++w) {
    workers_.push_back(std::make_unique<Worker>());
    workers_.back()->cells.assign(cells, 0);
  }
  running_ = unsigned(workers_.size());
  for (size_t i = 0; i < workers_.size(); ++i) try {
      Worker* wp = workers_[i].get();
      threads_.push_back(StartWorkerThread(unsigned(i), [this, wp] { Work(*wp); }));
    } catch (const std::system_error&) {
      // The system gives fewer threads (a process or container limit): the queue
      // is shared, so those it gave count the whole run; with none, Wait counts
      // on the calling thread as worker 0.
      countHere_ = i == 0;
      running_.fetch_sub(unsigned(workers_.size() - i) - (countHere_ ? 1 : 0));
      break;
    }
}

void DensityEngine::Pause() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  paused_ = true;
}

void DensityEngine::Resume() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    paused_ = false;
  }
  queueWake_.notify_all();
}

void DensityEngine::Stop() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stop_ = true;
  }
  queueWake_.notify_all();
  // One caller joins; another at the same time waits until it has.
  std::lock_guard<std::mutex> joining(joinMutex_);
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  if (countHere_) {  // the calling thread's share never started
    countHere_ = false;
    running_ = 0;
  }
}

bool DensityEngine::Finished() const { return running_.load() == 0; }

bool DensityEngine::Wait(const std::function<bool()>& poll) {
  if (countHere_) {
    // Polled only before it starts, as the pool's calling thread is.
    if (poll && poll()) {
      Stop();
      return false;
    }
    countHere_ = false;
    Work(*workers_[0]);
  }
  for (bool first = true;; first = false) {
    if (!first) {
      std::unique_lock<std::mutex> lock(endMutex_);
      if (endWake_.wait_for(lock, std::chrono::milliseconds(50),
                            [this] { return running_.load() == 0; }))
        break;
    }
    if (poll && poll()) {
      Stop();
      return false;
    }
    if (running_.load() == 0) break;
  }
  const bool stopped = stop_.load();
  Stop();
  const uint64_t total = StepsTotal();
  return !stopped && total != 0 && StepsDone() == total;
}

bool DensityEngine::NextTask(Task*& task) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueWake_.wait(lock, [this] {
    return stop_ || (!paused_ && queueHead_ < queue_.size()) ||
           (queueHead_ == queue_.size() && inFlight_ == 0);
  });
  if (stop_ || queueHead_ == queue_.size()) return false;
  TakeTask(task);
  return true;
}

void DensityEngine::TakeTask(Task*& task) {
  task = queue_[queueHead_++];
  ++inFlight_;
  // The queue is a ring in spirit: taken entries are dropped now and then.
  if (queueHead_ > 4096 && queueHead_ * 2 > queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(queueHead_));
    queueHead_ = 0;
  }
}

void DensityEngine::ReturnTask(Task* task) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    --inFlight_;
    if (task->endless || task->stepsLeft > 0 || task->transientLeft > 0) queue_.push_back(task);
  }
  queueWake_.notify_all();
}

void DensityEngine::Work(Worker& w) {
  Counter counter(*job_);
  Task* task = nullptr;
  while (NextTask(task)) CountChunk(w, counter, task);
  if (running_.fetch_sub(1) == 1) {
    std::lock_guard<std::mutex> lock(endMutex_);
    endWake_.notify_all();
  }
}

bool DensityEngine::CountSlice(std::chrono::nanoseconds budget) {
  if (!countHere_) return false;
  if (!here_) here_ = std::make_unique<Counter>(*job_);
  const auto end = std::chrono::steady_clock::now() + budget;
  do {
    Task* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (stop_ || paused_) return !stop_;
      if (queueHead_ == queue_.size()) {
        // Every task is done: the run has ended here.
        countHere_ = false;
        running_ = 0;
        return false;
      }
      TakeTask(task);
    }
    CountChunk(*workers_[0], *here_, task);
  } while (std::chrono::steady_clock::now() < end);
  return true;
}

// One chunk of task (then handed back to the queue) on worker w's cells.
void DensityEngine::CountChunk(Worker& w, Counter& counter, Task* task) {
  const DensityJob& j = *job_;
  Stepper& st = counter.st;
  std::vector<double>& record = counter.record;
  const double dt = j.dt;
  const bool own = j.flow && j.integrator == Integrator::kDopri5;
  const int W = j.cellsWide, H = j.cellsHigh;
  const double S = j.supersample;
  Task& t = *task;
  std::unique_lock<std::mutex> hold(w.mutex);
  w.read.wait(hold, [&w] { return !w.wanted.load(); });
  if (own && t.flow.empty()) t.flow.resize(j.type == kViewBifurcation ? kLanes : 1);
  FlowState* flow = own ? t.flow.data() : nullptr;
  if (t.transientLeft > 0) {
    const uint64_t n = std::min(t.transientLeft, kTransientChunk);
    if (j.type == kViewBifurcation)
      st.RunLanes(flow, t.point, dt, n, nullptr, j.coordX, j.laneCell, t.params);
    else if (flow)
      st.Run(*flow, t.point, dt, n);
    else
      st.Run(t.point, dt, n);
    t.transientLeft -= n;
    ReturnTask(task);
    return;
  }
  const bool block = j.type == kViewBifurcation;
  const uint64_t chunk = block ? kBlockChunk : kOrbitChunk;
  const uint64_t n = t.endless ? chunk : std::min(t.stepsLeft, chunk);
  const uint64_t hits = n * uint64_t(block ? t.columns : 1);
  // Before a chunk could overflow a 32-bit cell, the cells go into 64-bit ones
  // of the worker's own, made on the first fold.
  if (w.sinceFold + hits > std::min<uint64_t>(j.foldAt, UINT32_MAX)) {
    try {
      w.folded.resize(w.cells.size());
    } catch (const std::bad_alloc&) {
      // No memory for the 64-bit cells: the run ends short (MemoryShort), as
      // a Stop ends it, rather than the program.
      memoryShort_ = true;
      hold.unlock();
      ReturnTask(task);
      {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stop_ = true;
      }
      queueWake_.notify_all();
      return;
    }
    for (size_t c = 0; c < w.cells.size(); ++c) w.folded[c] += w.cells[c];
    std::fill(w.cells.begin(), w.cells.end(), 0u);
    w.sinceFold = 0;
  }
  w.sinceFold += hits;
  uint32_t* cells = w.cells.data();
  bool alive = true;
  if (block) {
    st.RunLanes(flow, t.point, dt, n, record.data(), j.coordX, j.laneCell, t.params);
    const double lo = j.yLo, span = j.yHi - j.yLo;
    for (uint64_t k = 0; k < n; ++k) {
      const double* v = record.data() + k * kLanes;
      for (int l = 0; l < t.columns; ++l) {
        const int row = CellOf(H * ((v[l] - lo) / span), H);
        if (row >= 0) ++cells[size_t(row) * size_t(W) + size_t(t.firstColumn + l)];
      }
    }
    // A block goes on while any of its columns is finite.
    alive = false;
    for (int l = 0; l < t.columns; ++l) alive |= std::isfinite(t.point[j.coordX * kLanes + l]);
  } else if (j.type == kView3D) {
    const double* P = j.projection;
    const double cx = S * (j.width / 2), cy = S * (j.height / 2);
    double* p = t.point;
    const int ix = j.coordX, iy = j.coordY, iz = j.coordZ;
    for (uint64_t k = 0; k < n; ++k) {
      if (flow)
        st.Run(*flow, p, dt, 1);
      else
        st.Step(p, dt);
      double dx, dy;
      if (!ProjectOffset(P, p[ix], p[iy], p[iz], dx, dy)) continue;
      const int cx0 = CellOf(cx + S * dx, W), cy0 = CellOf(cy + S * dy, H);
      if (cx0 >= 0 && cy0 >= 0) ++cells[size_t(cy0) * size_t(W) + size_t(cx0)];
    }
    alive = std::isfinite(p[ix]) && std::isfinite(p[iy]) && std::isfinite(p[iz]);
  } else {
    const double xlo = j.xLo, xspan = j.xHi - j.xLo, ylo = j.yLo, yspan = j.yHi - j.yLo;
    double* p = t.point;
    const int ix = j.coordX, iy = j.coordY;
    for (uint64_t k = 0; k < n; ++k) {
      if (flow)
        st.Run(*flow, p, dt, 1);
      else
        st.Step(p, dt);
      const int cx0 = CellOf(W * ((p[ix] - xlo) / xspan), W);
      const int cy0 = CellOf(H * ((p[iy] - ylo) / yspan), H);
      if (cx0 >= 0 && cy0 >= 0) ++cells[size_t(cy0) * size_t(W) + size_t(cx0)];
    }
    alive = std::isfinite(p[ix]) && std::isfinite(p[iy]);
  }
  uint64_t counted = n * uint64_t(block ? t.columns : 1);
  if (t.endless) {
    // An endless orbit that left the numbers has nothing more to count.
    if (!alive) t.endless = false;
  } else {
    t.stepsLeft -= n;
    // An orbit that left the numbers never comes back: its steps are done.
    if (!alive) {
      counted += t.stepsLeft * uint64_t(block ? t.columns : 1);
      t.stepsLeft = 0;
    }
  }
  done_.fetch_add(counted, std::memory_order_relaxed);
  ReturnTask(task);
}

void DensityEngine::Snapshot(std::vector<uint64_t>& counts) const {
  counts.assign(job_ ? size_t(job_->cellsWide) * size_t(job_->cellsHigh) : 0, 0);
  for (const auto& w : workers_) {
    w->wanted = true;
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      const uint32_t* c = w->cells.data();
      for (size_t i = 0; i < counts.size(); ++i) counts[i] += c[i];
      if (!w->folded.empty())
        for (size_t i = 0; i < counts.size(); ++i) counts[i] += w->folded[i];
      w->wanted = false;
    }
    w->read.notify_all();
  }
}
