/*
 * Picks a view's fit by mode and, for the whole run, by view type; an empty slot and kNone leave
 * the view as it is.
 */
#include "tools/cli/fit.h"

#include "model/viewslot.h"
#include "view/framing.h"

void FitView(uint16_t wAttr, uint16_t wWin, FitMode mode, uint64_t steps) {
  const ViewState* v = SlotView(wAttr, wWin);
  if (v == nullptr) return;
  switch (mode) {
    case FitMode::kNone:
      return;
    case FitMode::kWhole:
      if (v->wType == kViewBifurcation)
        FitBifurcationRange(wAttr, wWin, kWholeRunSweep);
      else
        FitWholeRun(wAttr, wWin, steps);
      return;
    case FitMode::kJustify:
      JustifyFit(wAttr, wWin);
      return;
  }
}
