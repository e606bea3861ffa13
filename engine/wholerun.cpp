/*
 * Takes a view through one complete run: starts it, draws the sweep's columns or the orbits in
 * bulk, then ticks until the run ends, is interrupted or reaches the tick limit, and stops it.
 * Progress lives in the view itself, which the bulk drawing, the ticks and the poll share. Each
 * stage gets its own device context, released before the next is requested.
 */
#include "engine/wholerun.h"

#include "engine/orbits.h"
#include "engine/section.h"
#include "engine/sweep.h"
#include "model/extern.h"
#include "view/drawing.h"
#include "view/iterate.h"

// For example, 640 points give a limit of 642, one above the 641 ticks such a run can take, so the
// limit does not cut it short.
uint64_t WholeRunTickLimit(const ViewState& v) {
  return v.wType == kViewBifurcation ? uint64_t(v.widthpix) + 2 : uint64_t(v.dwNumPoints) + 2;
}

namespace {

// How far the ticks have come: columns, points, or ticks of a run that counts none.
bool PollTicks(const RunPoll& poll, const ViewState& v, uint64_t ticks, uint64_t limit) {
  if (!poll) return false;
  if (v.wType == kViewBifurcation) return poll(v.wProgress, v.widthpix);
  if (v.wMode == kModePoints || v.wMode == kModeLines || v.wMode == kModePolygons)
    return poll(v.dwActPoint, v.dwNumPoints);
  return poll(ticks, limit);
}

}  // namespace

RunEnd RunWholeView(ViewState& v, const std::function<std::unique_ptr<DC>()>& newDC,
                    unsigned threads, const RunPoll& poll, const FlowRecord* record) {
  bool started;
  {
    const std::unique_ptr<DC> dc = newDC();
    started = StartRun(v, *dc);
  }
  if (!started) return RunEnd::kNotStarted;
  if (v.wType == kViewBifurcation) {
    const std::unique_ptr<DC> dc = newDC();
    auto columns = [&](unsigned done) { return poll && poll(done, v.widthpix); };
    if (record && record->kind != FlowRecord::Kind::kEvery) {
      if (!DrawRecordedSweep(v, *dc, *record, threads, columns)) {
        // This return skips the StopRun after the ticks, so the run is stopped here.
        StopRun(v);
        return RunEnd::kInterrupted;
      }
    } else {
      DrawWholeSweep(v, *dc, threads, columns);
    }
  } else {
    const std::unique_ptr<DC> dc = newDC();
    DrawWholeOrbits(v, *dc, threads, [&] { return poll && poll(v.dwActPoint, v.dwNumPoints); });
  }
  // Stays kCut when the loop below uses up its limit without a break.
  RunEnd end = RunEnd::kCut;
  const uint64_t limit = WholeRunTickLimit(v);
  {
    const EngineHold hold(v.wAttr);
    for (uint64_t ticks = 0; ticks < limit; ++ticks) {
      // Asked first: a stop during the whole sweep above leaves its run unfinished too.
      if (PollTicks(poll, v, ticks, limit)) {
        end = RunEnd::kInterrupted;
        break;
      }
      const std::unique_ptr<DC> dc = newDC();  // every tick draws on a fresh device context
      if (DrawTick(v, *dc)) {
        end = RunEnd::kEnded;
        break;
      }
    }
    StopRun(v);
  }
  return end;
}
