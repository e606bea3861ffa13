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
#include "engine/densitybin.h"
#include "engine/pool.h"
#include "engine/shade.h"
#include "engine/sharedcells.h"
#include "engine/share.h"
#include "engine/splat.h"

using namespace densitybin;

namespace {

// Counted steps of one orbit per chunk: short enough that a Snapshot or a Stop
// waits for a millisecond or so, long enough that the queue is no cost.
constexpr uint64_t kOrbitChunk = 1u << 14;
// Steps of a block of 16 columns per chunk, and of its transient.
constexpr uint64_t kBlockChunk = 1u << 10;
constexpr uint64_t kTransientChunk = 1u << 16;
// Steps of one orbit per call of the step code when it runs alone: the whole
// point recorded after each step, then binned.
constexpr uint64_t kPiece = 512;
// Steps times coordinates of a batch of orbits in lanes per call, so that the
// record of every lane's point stays in the first-level cache.
constexpr uint64_t kLanePiece = 256;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

// One unit of work that a worker takes from the queue, runs a chunk of, and
// hands back: an orbit, or a block of up to 16 bifurcation columns in lanes.
struct DensityEngine::Task {
  double point[kCoords * kLanes];  // an orbit: its point; a block: lane-major
  double params[kLanes];           // a block: the swept constant per lane
  int firstColumn = 0, columns = 0;
  uint64_t transientLeft = 0;
  uint64_t stepsLeft = 0;  // counted steps to go
  uint64_t sinceCheck = 0;  // counted steps since it was last tested for finite
  uint64_t index = 0;       // an orbit's counted steps so far (colour by age)
  bool endless = false;
  // dopri5: the orbit's (or each lane's) own integrator state, as the task goes
  // from worker to worker.
  std::vector<FlowState> flow;
};

DensityEngine::Counter::Counter(const DensityJob& j)
    : record(std::max({size_t(kBlockChunk) * kLanes, size_t(kPiece) * kCoords,
                       size_t(kLanePiece) * kLanes})) {
  st.Load(j.Source());
  const int count = st.Count();
  // The whole point after each step (RunPoints) holds only the formulas' coordinates.
  pieces = !(j.flow && j.integrator == Integrator::kDopri5) && j.coordX < count &&
           j.coordY < count && (j.type != kView3D || j.coordZ < count);
  lanes = j.type != kViewBifurcation && pieces && st.LaneCode() != jit::LaneIsa::kNone;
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
  // The depth layer of a run that keeps one (engine/shade.h).
  std::vector<DepthCell> depth;
  // A run on shared cells: the worker's hits on their way there, in place of cells.
  std::unique_ptr<CellHits> hits;
  // A colour-by run's value layers (engine/colorby.h), layer k at k * cells, the
  // worker's own also on shared cells; whole numbers that wrap, so the workers'
  // sums add up alike in any order.
  std::vector<uint64_t> values;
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
  shared_.reset();
  if (j.sharedCells) shared_ = std::make_unique<SharedCells>(cells);
  for (unsigned w = 0; w < j.threads; ++w) {
    workers_.push_back(std::make_unique<Worker>());
    if (shared_)
      workers_.back()->hits = std::make_unique<CellHits>(*shared_, w * 7);
    else
      workers_.back()->cells.assign(cells, 0);
    if (j.depth) workers_.back()->depth.assign(size_t(DepthBlocks(j.width)) * DepthBlocks(j.height), {});
    workers_.back()->values.assign(cells * size_t(ValueLayers(j.colorBy)), 0);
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

bool DensityEngine::NextTasks(Task** out, size_t most, size_t& m) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueWake_.wait(lock, [this] {
    return stop_ || (!paused_ && queueHead_ < queue_.size()) ||
           (queueHead_ == queue_.size() && inFlight_ == 0);
  });
  if (stop_ || queueHead_ == queue_.size()) return false;
  m = TakeTasks(out, most);
  return true;
}

size_t DensityEngine::TakeTasks(Task** out, size_t most) {
  // A batch is all in its transient or all past it, so it runs as one.
  const bool transient = queue_[queueHead_]->transientLeft > 0;
  size_t m = 0;
  while (m < most && queueHead_ < queue_.size() &&
         (queue_[queueHead_]->transientLeft > 0) == transient)
    out[m++] = queue_[queueHead_++];
  inFlight_ += unsigned(m);
  // The queue is a ring in spirit: taken entries are dropped now and then.
  if (queueHead_ > 4096 && queueHead_ * 2 > queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(queueHead_));
    queueHead_ = 0;
  }
  return m;
}

void DensityEngine::ReturnTasks(Task** tasks, size_t m) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    inFlight_ -= unsigned(m);
    for (size_t b = 0; b < m; ++b) {
      Task* task = tasks[b];
      if (task->endless || task->stepsLeft > 0 || task->transientLeft > 0) queue_.push_back(task);
    }
  }
  queueWake_.notify_all();
}

uint64_t DensityEngine::ChunkOf(const Task& t) {
  // An orbit is tested for having left the numbers after every kOrbitChunk
  // counted steps and at its end, however its steps are grouped.
  const uint64_t n = kOrbitChunk - t.sinceCheck;
  return t.endless ? n : std::min(t.stepsLeft, n);
}

uint64_t DensityEngine::Counted(Task& t, uint64_t n, bool alive) {
  t.sinceCheck += n;
  if (!t.endless) t.stepsLeft -= n;
  const bool check = t.sinceCheck == kOrbitChunk || (!t.endless && t.stepsLeft == 0);
  if (!check) return n;
  t.sinceCheck = 0;
  if (alive) return n;
  // An orbit that left the numbers never comes back: its steps are done.
  t.endless = false;
  const uint64_t rest = t.stepsLeft;
  t.stepsLeft = 0;
  return n + rest;
}

void DensityEngine::Work(Worker& w) {
  Counter counter(*job_);
  const size_t batch = Batch(counter);
  Task* taken[kLanes];
  size_t m = 0;
  while (NextTasks(taken, batch, m)) CountChunk(w, counter, taken, m);
  if (running_.fetch_sub(1) == 1) {
    std::lock_guard<std::mutex> lock(endMutex_);
    endWake_.notify_all();
  }
}

bool DensityEngine::CountSlice(std::chrono::nanoseconds budget) {
  if (!countHere_) return false;
  if (!here_) here_ = std::make_unique<Counter>(*job_);
  const size_t batch = Batch(*here_);
  const auto end = std::chrono::steady_clock::now() + budget;
  do {
    Task* taken[kLanes];
    size_t m = 0;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (stop_ || paused_) return !stop_;
      if (queueHead_ == queue_.size()) {
        // Every task is done: the run has ended here.
        countHere_ = false;
        running_ = 0;
        return false;
      }
      m = TakeTasks(taken, batch);
    }
    CountChunk(*workers_[0], *here_, taken, m);
  } while (std::chrono::steady_clock::now() < end);
  return true;
}

size_t DensityEngine::Batch(const Counter& counter) const {
  // Orbits side by side in the lanes where the step has lane code; a worker takes
  // as many as keep every worker busy.
  if (!counter.lanes) return 1;
  const size_t perWorker = tasks_.size() / std::max<size_t>(1, workers_.size());
  return std::clamp<size_t>(perWorker, 1, kLanes);
}

// The counting of one chunk of n steps of the tasks taken into a sink of hits;
// returns the steps done, and the line splats' units added in `units`.
template <class Sink>
uint64_t DensityEngine::CountSteps(Sink& cells, Counter& counter, Task** taken, size_t m,
                                   uint64_t n, uint64_t& units, uint64_t* values,
                                   DepthCell* depth) {
  const DensityJob& j = *job_;
  Stepper& st = counter.st;
  std::vector<double>& record = counter.record;
  const double dt = j.dt;
  const bool own = j.flow && j.integrator == Integrator::kDopri5;
  const bool block = j.type == kViewBifurcation;
  const int W = j.cellsWide, H = j.cellsHigh;
  const int count = st.Count();
  const bool pieces = counter.pieces;
  const bool lines = j.lines;
  const bool valued = values != nullptr;
  uint64_t counted = 0;
  if (block) {
    Task& t = *taken[0];
    FlowState* flow = own ? (t.flow.empty() ? (t.flow.resize(kLanes), t.flow.data())
                                            : t.flow.data())
                          : nullptr;
    st.RunLanes(flow, t.point, dt, n, record.data(), j.coordX, j.laneCell, t.params);
    const double lo = j.yLo, span = j.yHi - j.yLo;
    for (uint64_t k = 0; k < n; ++k) {
      const double* v = record.data() + k * kLanes;
      for (int l = 0; l < t.columns; ++l) {
        const int row = CellOf(H * ((v[l] - lo) / span), H);
        if (row >= 0) cells(size_t(row) * size_t(W) + size_t(t.firstColumn + l), 1);
      }
    }
    // A block goes on while any of its columns is finite.
    bool alive = false;
    for (int l = 0; l < t.columns; ++l) alive |= std::isfinite(t.point[j.coordX * kLanes + l]);
    counted = n * uint64_t(t.columns);
    if (t.endless) {
      if (!alive) t.endless = false;
    } else {
      t.stepsLeft -= n;
      if (!alive) {
        counted += t.stepsLeft * uint64_t(t.columns);
        t.stepsLeft = 0;
      }
    }
  } else if (m > 1) {
    // The orbits of the batch in lanes; lanes past it repeat its first orbit
    // and count nowhere.
    Binner<Sink> binner(j, cells);
    const Binner<Sink>& bin = binner.KeepDepth(depth);
    const Valuer<Sink> val(bin, values, count);
    double p[kCoords * kLanes];
    for (int i = 0; i < kCoords; ++i)
      for (int l = 0; l < kLanes; ++l)
        p[i * kLanes + l] = taken[size_t(l) < m ? size_t(l) : 0]->point[i];
    // Pieces of steps of every lane's whole point, then their cells (a 2D
    // view's in vector instructions) and counts.
    const uint64_t most = std::max<uint64_t>(1, kLanePiece / uint64_t(count));
    const size_t stride = size_t(count) * kLanes;
    const bool three = j.type == kView3D;
    Trace trace[kLanes];
    if (lines)
      for (size_t l = 0; l < m; ++l) trace[l].Start(bin, taken[l]->point);
    Motion motion[kLanes];
    if (valued)
      for (size_t l = 0; l < m; ++l) val.Start(motion[l], taken[l]->point, 1, taken[l]->index);
    for (uint64_t k = 0; k < n; k += most) {
      const uint64_t piece = std::min(most, n - k);
      st.RunLanesPoints(p, dt, piece, record.data());
      if (valued) {
        for (uint64_t s = 0; s < piece; ++s) {
          const double* q = record.data() + s * stride;
          for (size_t l = 0; l < m; ++l) units += val.Step(motion[l], q + l, kLanes);
        }
        continue;
      }
      if (lines) {
        for (uint64_t s = 0; s < piece; ++s) {
          const double* q = record.data() + s * stride;
          const double* qx = q + j.coordX * kLanes;
          const double* qy = q + j.coordY * kLanes;
          const double* qz = q + (three ? j.coordZ : 0) * kLanes;
          for (size_t l = 0; l < m; ++l) units += trace[l].To(bin, qx[l], qy[l], qz[l]);
        }
        continue;
      }
      for (uint64_t s = 0; s < piece; ++s) {
        const double* q = record.data() + s * stride;
        const double* qx = q + j.coordX * kLanes;
        const double* qy = q + j.coordY * kLanes;
        if (three) {
          const double* qz = q + j.coordZ * kLanes;
          for (size_t l = 0; l < m; ++l) bin.Count(qx[l], qy[l], qz[l]);
          continue;
        }
        int at[kLanes];
        for (int l = 0; l < kLanes; ++l) at[l] = bin.Cell(qx[l], qy[l]);
        for (size_t l = 0; l < m; ++l)
          if (at[l] >= 0) cells(size_t(at[l]), 1);
      }
    }
    for (size_t b = 0; b < m; ++b) {
      Task& t = *taken[b];
      for (int i = 0; i < kCoords; ++i) t.point[i] = p[i * kLanes + int(b)];
      t.index += n;
      counted += Counted(t, n, bin.Alive(t.point));
    }
  } else {
    Task& t = *taken[0];
    Binner<Sink> binner(j, cells);
    const Binner<Sink>& bin = binner.KeepDepth(depth);
    const Valuer<Sink> val(bin, values, count);
    double* p = t.point;
    if (own && t.flow.empty()) t.flow.resize(1);
    const int ix = j.coordX, iy = j.coordY, iz = j.type == kView3D ? j.coordZ : 0;
    Trace trace;
    if (lines) trace.Start(bin, p);
    Motion motion;
    if (valued) val.Start(motion, p, 1, t.index);
    if (pieces) {
      for (uint64_t k = 0; k < n; k += kPiece) {
        const uint64_t piece = std::min(kPiece, n - k);
        st.RunPoints(p, dt, piece, record.data());
        for (uint64_t s = 0; s < piece; ++s) {
          const double* q = record.data() + s * size_t(count);
          if (valued)
            units += val.Step(motion, q, 1);
          else if (lines)
            units += trace.To(bin, q[ix], q[iy], q[iz]);
          else
            bin.Count(q[ix], q[iy], q[iz]);
        }
      }
    } else {
      for (uint64_t k = 0; k < n; ++k) {
        if (own)
          st.Run(t.flow[0], p, dt, 1);
        else
          st.Step(p, dt);
        if (valued)
          units += val.Step(motion, p, 1);
        else if (lines)
          units += trace.To(bin, p[ix], p[iy], p[iz]);
        else
          bin.Count(p[ix], p[iy], p[iz]);
      }
    }
    t.index += n;
    counted = Counted(t, n, bin.Alive(p));
  }
  return counted;
}

// One chunk of the tasks taken (then handed back to the queue) on worker w's cells.
void DensityEngine::CountChunk(Worker& w, Counter& counter, Task** taken, size_t m) {
  const DensityJob& j = *job_;
  Stepper& st = counter.st;
  const double dt = j.dt;
  const bool own = j.flow && j.integrator == Integrator::kDopri5;
  const bool block = j.type == kViewBifurcation;
  std::unique_lock<std::mutex> hold(w.mutex);
  w.read.wait(hold, [&w] { return !w.wanted.load(); });
  if (taken[0]->transientLeft > 0) {
    for (size_t b = 0; b < m; ++b) {
      Task& t = *taken[b];
      if (own && t.flow.empty()) t.flow.resize(block ? kLanes : 1);
      FlowState* flow = own ? t.flow.data() : nullptr;
      const uint64_t n = std::min(t.transientLeft, kTransientChunk);
      if (block)
        st.RunLanes(flow, t.point, dt, n, nullptr, j.coordX, j.laneCell, t.params);
      else if (flow)
        st.Run(*flow, t.point, dt, n);
      else
        st.Run(t.point, dt, n);
      t.transientLeft -= n;
    }
    hold.unlock();
    ReturnTasks(taken, m);
    return;
  }
  uint64_t n = block ? (taken[0]->endless ? kBlockChunk
                                          : std::min(taken[0]->stepsLeft, kBlockChunk))
                     : ChunkOf(*taken[0]);
  for (size_t b = 1; b < m; ++b) n = std::min(n, ChunkOf(*taken[b]));
  // A line splat adds at most kLineCellBound to a cell a step; what it adds in
  // all bounds every cell, so that is what the fold keeps track of.
  const bool lines = j.lines;
  const uint64_t hits =
      n * uint64_t(block ? taken[0]->columns : int(m)) * (lines ? kLineCellBound : 1);
  // Before a chunk could overflow a 32-bit cell, the cells go into 64-bit ones
  // of the worker's own, made on the first fold (shared cells carry by themselves).
  if (!w.hits && w.sinceFold + hits > std::min<uint64_t>(j.foldAt, UINT32_MAX)) {
    try {
      w.folded.resize(w.cells.size());
    } catch (const std::bad_alloc&) {
      // No memory for the 64-bit cells: the run ends short (MemoryShort), as
      // a Stop ends it, rather than the program.
      memoryShort_ = true;
      hold.unlock();
      ReturnTasks(taken, m);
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
  if (!lines) w.sinceFold += hits;
  uint64_t counted = 0;
  uint64_t units = 0;  // line splats' units added
  uint64_t* values = w.values.empty() ? nullptr : w.values.data();
  DepthCell* depth = w.depth.empty() ? nullptr : w.depth.data();
  if (w.hits) {
    counted = CountSteps(*w.hits, counter, taken, m, n, units, values, depth);
    // Every step of the chunk is in the shared cells before a Snapshot may look.
    w.hits->Flush();
  } else {
    OwnCells mine{w.cells.data()};
    counted = CountSteps(mine, counter, taken, m, n, units, values, depth);
  }
  w.sinceFold += units;
  done_.fetch_add(counted, std::memory_order_relaxed);
  hold.unlock();
  ReturnTasks(taken, m);
}

void DensityEngine::SnapshotDepth(DepthLayer& depth) const {
  const bool kept = job_ && job_->depth;
  depth.wide = kept ? DepthBlocks(job_->width) : 0;
  depth.high = kept ? DepthBlocks(job_->height) : 0;
  depth.cells.assign(size_t(depth.wide) * size_t(depth.high), {});
  if (!kept) return;
  for (const auto& w : workers_) {
    w->wanted = true;
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      for (size_t i = 0; i < depth.cells.size(); ++i) {
        depth.cells[i].sum += w->depth[i].sum;
        depth.cells[i].hits += w->depth[i].hits;
      }
      w->wanted = false;
    }
    w->read.notify_all();
  }
}

void DensityEngine::TakeCounts(std::vector<uint64_t>& counts) {
  Stop();
  if (shared_)
    shared_->MoveInto(counts);
  else
    Snapshot(counts);  // cells of the workers' own are small
}

void DensityEngine::Snapshot(std::vector<uint64_t>& counts) const {
  Snapshot(counts, nullptr);
}

void DensityEngine::Snapshot(std::vector<uint64_t>& counts, std::vector<int64_t>& values) const {
  Snapshot(counts, &values);
}

void DensityEngine::Snapshot(std::vector<uint64_t>& counts, std::vector<int64_t>* values) const {
  const size_t cells = job_ ? size_t(job_->cellsWide) * size_t(job_->cellsHigh) : 0;
  counts.assign(cells, 0);
  std::vector<uint64_t> sums;
  if (values) sums.assign(job_ ? cells * size_t(ValueLayers(job_->colorBy)) : 0, 0);
  // The workers' value layers, each worker's mutex held.
  const auto addValues = [&](const Worker& w) {
    if (values && w.values.size() == sums.size())
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += w.values[i];
  };
  if (shared_) {
    // Every worker held between its chunks at once, so the shared cells hold
    // whole chunks only and nothing is added while they are read.
    for (const auto& w : workers_) w->wanted = true;
    std::vector<std::unique_lock<std::mutex>> held;
    held.reserve(workers_.size());
    for (const auto& w : workers_) held.emplace_back(w->mutex);
    shared_->AddTo(counts.data(), 0, counts.size());
    for (const auto& w : workers_) addValues(*w);
    for (const auto& w : workers_) w->wanted = false;
    held.clear();
    for (const auto& w : workers_) w->read.notify_all();
    if (values) values->assign(sums.begin(), sums.end());
    return;
  }
  for (const auto& w : workers_) {
    w->wanted = true;
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      const uint32_t* c = w->cells.data();
      for (size_t i = 0; i < counts.size(); ++i) counts[i] += c[i];
      if (!w->folded.empty())
        for (size_t i = 0; i < counts.size(); ++i) counts[i] += w->folded[i];
      addValues(*w);
      w->wanted = false;
    }
    w->read.notify_all();
  }
  if (values) values->assign(sums.begin(), sums.end());
}
