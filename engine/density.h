// Density pictures: how often the orbits of an attractor visit each pixel of a
// view, counted on worker threads, and the counts turned into a picture.
//
// A run has three parts, each usable alone:
//
//   DensityJob     what to compute: a private copy of the attractor's formulas,
//                  constants and start points and of the view's mapping, taken
//                  once (MakeDensityJob, attractor locked). Workers read only it,
//                  so the model may change, draw or close while a run goes on.
//   DensityEngine  the workers: each steps orbits (2D, 3D) or blocks of 16
//                  columns (bifurcation) in chunks and counts hits in its own
//                  32-bit cells, or for a large picture all into shared ones;
//                  Snapshot sums them. Start, Pause, Resume, Stop;
//                  a run with a step budget ends by itself, one without runs until
//                  stopped (a live window).
//   ToneMap        counts to 32-bit pixels (engine/tonemap.h).
//
// The command line runs a whole job and waits (Wait with a poll for progress and
// Ctrl+C); a window starts a job, asks for a Snapshot about ten times a second
// and tone-maps it, and makes a new job when the view's region or size changes.
//
// The cells: a picture of W x H pixels at supersampling S has W*S x H*S cells,
// row-major, row 0 at the top. A 2D view's cell of (x, y) is
// floor(W*S * (x - dConMin) / (dConMax - dConMin)) across and the same of y on
// [dVarMin, dVarMax] down, as the view maps its pixels; a 3D view projects with
// its context (perspective included) about the picture's centre; a bifurcation
// view's column c sweeps its constant at ((dConMax - dConMin) / (W*S)) * c +
// dConMin and counts the recorded coordinate's row. Points outside the cells, not
// finite, or behind the 3D eye count nowhere; an orbit that stops being finite
// ends there (its remaining steps count as done).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/colorby.h"
#include "formula/formel.h"
#include "formula/stepper.h"
#include "model/wglobal.h"
#include "engine/splat.h"
#include "engine/tonemap.h"
#include "view/viewstate.h"

struct ColorMap;
struct DepthCell;
struct DepthLayer;
class SharedCells;

// How a step adds to the cells: one hit at its point, or its segment from the
// step before, anti-aliased and weighted by length (engine/splat.h), which
// draws a flow's sheets as smooth ribbons, or the segment weighted by time (each
// step one unit's worth, so where the flow is slow is brighter). The default:
// lines for flows, points for maps; a bifurcation view always counts points.
enum class DensitySplat : uint8_t { kDefault, kPoint, kLine, kLineTime };

// What a density run is asked for besides the view.
struct DensitySettings {
  uint16_t width = 640, height = 480;  // the picture, in pixels
  int supersample = 1;                 // cells per pixel along each axis, 1..4
  uint64_t steps = 100000000;          // counted steps in all; 0: until stopped
  uint32_t orbits = 0;                 // 2D and 3D orbits; 0: kDefaultDensityOrbits
  unsigned threads = 0;                // workers; 0: one per core
  uint32_t transient = 1000;           // uncounted steps of each orbit first
  double jitter = 1e-9;                // of the orbits beyond one per start point
  DensitySplat splat = DensitySplat::kDefault;
  // 3D views only: also keep the depth layer (engine/shade.h), and turn the view
  // by this many radians about its vertical axis (one eye of a stereo pair).
  bool depth = false;
  double eyeTurn = 0;
  // The quantity whose per-pixel mean gives the hue (engine/colorby.h); 2D and
  // 3D views of a whole run only (not a part), a letter one of the system's.
  ColorByChoice colorBy;
  // Part `part` of `parts` of the run (tarvol-cli render --part): only its share
  // (engine/share.h) of the orbits (2D, 3D) or of the cell columns (bifurcation),
  // each counted exactly as in the whole run, so that the parts' counts sum to
  // the whole run's.
  uint32_t part = 0, parts = 1;
};

// Orbits of one run at most (each holds a point's state of about a kilobyte).
inline constexpr uint32_t kMaxDensityOrbits = 4096;
// The most cells a run counts (width * S x height * S): a worker's 32-bit cells
// stay within 1 GiB.
inline constexpr uint64_t kMaxDensityCells = uint64_t(1) << 28;
// Orbits of a run that names none: fixed, so that a picture is the same on every
// machine, whatever its threads or the number of parts, and enough to keep the
// cores of a large node busy with whole batches of lanes (16 workers of 16).
inline constexpr uint32_t kDefaultDensityOrbits = 256;

// A private copy of everything a run reads.
struct DensityJob {
  // The step, as AttractorSource gives it but on copies of the trees and list.
  int count = 0;
  bool flow = false;
  double dt = 0.1;
  Integrator integrator = Integrator::kEuler;
  double tolerance = kDefaultTolerance;
  bool hasTree[kMaxFormulas] = {};
  node trees[kMaxFormulas][kNodeCells] = {};
  char letters[kMaxFormulas] = {};
  value list[kListCells] = {};
  // Where the orbits start: start point p at start[p * kCoords + i].
  int starts = 1;
  double start[kMaxStarts * kCoords] = {};
  // The mapping.
  uint16_t type = kView2D;
  int coordX = 0, coordY = 1, coordZ = 2;
  double xLo = 0, xHi = 1, yLo = 0, yHi = 1;  // 2D region; bifurcation: constant, rows
  double projection[16] = {};                 // 3D: the context's prepared matrix
  int laneCell = -1;                          // bifurcation: the swept constant's cell
  // Steps add their segments (fixed-point lengths, kLineUnit a cell) rather than
  // one hit each; weighted by length, or by time (kLineUnit a step).
  bool lines = false;
  // Each counted point's depth goes into the depth layer (engine/shade.h).
  bool depth = false;
  // Colour by: the quantity summed beside the counts (kDensity: none), the
  // variable's index for kCoord, and the sums' fixed point.
  ColorBy colorBy = ColorBy::kDensity;
  int colorCoord = 0;
  ValueScale valueScale;
  SplatWeight weight = SplatWeight::kLength;
  // The cells and the work.
  int supersample = 1;
  uint16_t width = 0, height = 0;  // pixels
  int cellsWide = 0, cellsHigh = 0;
  uint32_t orbits = 0;       // 2D, 3D (resolved: at least 1)
  uint32_t transient = 0;    // per orbit, or the view's UF per column
  uint64_t stepsPerTask = 0; // counted steps per orbit or per column; 0: no end
  uint64_t extraSteps = 0;   // orbits 0..extraSteps-1 take one more (N not divisible)
  // The orbits, or the cell columns of a bifurcation view, this run counts: all
  // of them, or a part's share.
  uint64_t firstTask = 0, endTask = 0;
  unsigned threads = 1;
  // Hits a worker's 32-bit cells take before they are folded into 64-bit ones
  // (a test lowers it to see the fold).
  uint64_t foldAt = 0xffffffffu;
  // Every worker counts into one set of cells (engine/sharedcells.h) rather than
  // cells of its own: a large picture, whose cells a worker would not keep in
  // its caches anyway, with every worker for the memory of one.
  bool sharedCells = false;

  StepSource Source() const;  // points into this job: keep it alive and unmoved
  uint64_t TotalSteps() const;  // counted steps of the run (its share); 0: no end
};

// Copies attractor a's system into job: its formulas, constants and cells,
// integrator, tolerance and the program's step (dIteration). The caller holds a
// locked; views, start points and the run's settings are left as they are.
void CopySystem(const attraktor& a, DensityJob& job);

// Copies view v of its attractor and the settings into job; an idle attractor
// is locked for the copy (LockAttractor) and unlocked after, one a drawing view
// holds locked stays so. False, with a reason, when the view cannot be drawn this way (no formulas,
// a 3D view without its context, a size of 0, supersampling outside 1..4, more
// than kMaxDensityOrbits orbits, line splats asked of a bifurcation view, colour
// by other than density for a bifurcation view or a part, or by a letter that is
// no variable of the system, depth or an eye's turn asked of a view that is not
// 3D, depth of a part or with colour by). A colour-by job probes a few thousand
// steps of its first orbit for the quantity's range (its fixed point).
bool MakeDensityJob(const ViewState& v, const DensitySettings& s, DensityJob& job,
                    std::string& why);

// Whether colour-by choice c names a variable of view v's system (a letter
// does); false with the reason.
bool ColorByFits(const ViewState& v, const ColorByChoice& c, std::string& why);

// One thread controls an engine: Start, Pause, Resume, Stop and Wait are called
// from it (a window's GUI thread, the command line's main thread). Snapshot may
// also come from one other thread (one that tone-maps for a window) at any time
// but during Start and the destructor.
class DensityEngine {
 public:
  DensityEngine();
  ~DensityEngine();  // stops and joins
  DensityEngine(const DensityEngine&) = delete;
  DensityEngine& operator=(const DensityEngine&) = delete;

  // Starts the workers on a copy of job, the counts at zero; a run in progress is
  // stopped first.
  void Start(const DensityJob& job);
  // Workers finish their chunk (a millisecond or so) and wait; Resume goes on.
  void Pause();
  void Resume();
  bool Paused() const { return paused_.load(); }
  // Ends the run and joins the workers; the counts stay for Snapshot. Unlike the
  // others it may also come from several threads at once (a window's restart
  // and its closing, each on a pool thread): one joins, the others wait for it.
  void Stop();
  // Whether every worker is done: the budget spent, or stopped.
  bool Finished() const;
  // Waits for the end, calling poll (if any) at once and about every 50 ms; when
  // poll returns true the run is stopped. When the system gave no worker thread
  // at all, the calling thread counts the run here, polled only at its start. Returns whether the run spent its whole
  // budget. A run without a budget, or a paused one, ends only through poll.
  bool Wait(const std::function<bool()>& poll = {});
  // Whether the system gave the run no worker thread at all, so that its caller
  // counts it: with Wait, or in slices from a window's timer.
  bool CountsHere() const { return countHere_; }
  // Counts chunk by chunk on the calling thread until about `budget` has passed
  // (a chunk takes a millisecond or so), when CountsHere(). Returns whether more
  // is to come later (false once the run has ended, or when it has no such
  // share); a paused run counts nothing and comes back at once.
  bool CountSlice(std::chrono::nanoseconds budget);

  // Whether a worker found no memory for its cells and ended the run short (Start
  // itself throws std::bad_alloc when the cells cannot be had).
  bool MemoryShort() const { return memoryShort_.load(); }

  // Counted steps so far, and of the whole run (0: no end).
  uint64_t StepsDone() const { return done_.load(std::memory_order_relaxed); }
  uint64_t StepsTotal() const { return job_ ? job_->TotalSteps() : 0; }
  const DensityJob* Job() const { return job_.get(); }

  // The counts so far, cellsWide * cellsHigh cells, row-major, into counts (its
  // room reused). Safe while the run goes on: it waits for each worker's chunk in
  // hand, one worker at a time, so every step counted before the call is in it.
  // It adds up every worker's cells: workers x cells additions, some milliseconds
  // for a window of a million cells on 15 threads.
  void Snapshot(std::vector<uint64_t>& counts) const;
  // The depth layer so far (width x height pixels), as Snapshot gathers the
  // counts; empty for a run without one.
  void SnapshotDepth(DepthLayer& depth) const;
  // And, in the same pass, a colour-by run's value layers (engine/colorby.h:
  // ValueLayers of its quantity, each cellsWide * cellsHigh sums); empty for a
  // plain run.
  void Snapshot(std::vector<uint64_t>& counts, std::vector<int64_t>& values) const;
  // The counts of a run that has ended (Wait returned), as Snapshot gives them,
  // taken out of the engine: shared cells give their memory back as their counts
  // come out, so that a large picture's cells and counts are never whole at
  // once (a Snapshot after gives them as zero).
  void TakeCounts(std::vector<uint64_t>& counts);

 private:
  struct Task;
  struct Worker;
  // A counting thread's own step state.
  struct Counter {
    explicit Counter(const DensityJob& j);
    Stepper st;
    std::vector<double> record;
    bool pieces = false;  // orbits step in pieces of whole points (RunPoints)
    bool lanes = false;   // and side by side in the lanes (the step has lane code)
  };
  void Snapshot(std::vector<uint64_t>& counts, std::vector<int64_t>* values) const;
  void Work(Worker& w);
  // Tasks a counting thread takes at once.
  size_t Batch(const Counter& counter) const;
  void CountChunk(Worker& w, Counter& counter, Task** taken, size_t m);
  template <class Sink>
  // depth: the worker's depth layer, or null.
  uint64_t CountSteps(Sink& cells, Counter& counter, Task** taken, size_t m, uint64_t n,
                      uint64_t& units, uint64_t* values, DepthCell* depth);
  // Up to `most` tasks from the queue (m of them), all in their transient or all
  // past it; false when the run is over.
  bool NextTasks(Task** out, size_t most, size_t& m);
  size_t TakeTasks(Task** out, size_t most);  // queueMutex_ held, the queue not empty
  void ReturnTasks(Task** tasks, size_t m);
  // The counted steps an orbit runs next, and the bookkeeping after them (the
  // steps done, those of an orbit that left the numbers included).
  static uint64_t ChunkOf(const Task& t);
  static uint64_t Counted(Task& t, uint64_t n, bool alive);

  std::unique_ptr<DensityJob> job_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<SharedCells> shared_;  // the cells of a run on shared cells
  std::vector<std::thread> threads_;
  bool countHere_ = false;  // no thread could start: the caller counts the run
  std::unique_ptr<Counter> here_;  // CountSlice's step state, made at its first slice
  // The tasks waiting for a worker, in turn.
  std::mutex queueMutex_;
  std::condition_variable queueWake_;
  std::vector<Task*> queue_;
  size_t queueHead_ = 0;
  unsigned inFlight_ = 0;
  std::atomic<bool> stop_{false}, paused_{false}, memoryShort_{false};
  std::atomic<unsigned> running_{0};
  std::atomic<uint64_t> done_{0};
  std::mutex joinMutex_;  // held by the Stop that joins the workers
  std::mutex endMutex_;
  std::condition_variable endWake_;
};
