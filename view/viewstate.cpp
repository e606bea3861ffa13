#include "view/viewstate.h"

#include "model/changes.h"
#include "model/extern.h"
#include "model/frontend.h"
#include "model/lifecycle.h"
#include "view/3d.h"
#include "view/dc.h"

namespace {

struct Region {
  double conMin, conMax, varMin, varMax;
};
// Display region of a new view, by view type. The mapping puts dVarMin on the top
// row, so the larger vertical value goes there: every new plot draws y up.
constexpr Region kDefaultRegion[3] = {
    {1.9, 3.0, 1.35, 0.15},
    {-0.4, 1.3, 1.2, -0.5},
    {-1.0, 1.0, -1.0, 1.0},
};

// Takes the slot's 3D context away, if it has one.
void Release3DContext(representation& r) {
  if (r.h3DContext) DELETE3DCONTEXT(r.h3DContext);
  r.h3DContext = nullptr;
  r.lpThree = nullptr;
}

void CaptionDrawButtons(const char* caption) {
  if (hCentralDlg) UI().setDialogItemText(hCentralDlg, kCmdDrawButton, caption);
  if (hJustifyDlg) UI().setDialogItemText(hJustifyDlg, kJustifyDrawButton, caption);
}

}  // namespace

void InitViewState(ViewState& v, uint16_t wType, uint16_t wWin, HWND hwnd, uint16_t width,
                   uint16_t height, bool bifurcationStart) {
  v = ViewState{};
  v.wType = wType;
  v.wWin = wWin;
  v.wAttr = uint16_t(ActAttraktor);
  v.hwnd = hwnd;
  v.dwNumPoints = 1000;
  v.widthpix = width;
  v.heightpix = height;
  v.wMode = kModePoints;
  v.wRun = uint16_t(kIdle);

  switch (wType) {
    case kViewBifurcation:
      v.wCoor1 = 0;
      v.dwUF = 100;
      v.wProgress = 0;
      break;
    case kView2D:
      v.wCoor1 = 0;
      v.wCoor2 = 1;
      break;
    case kView3D:
      v.wCoor1 = 0;
      v.wCoor2 = 1;
      v.wCoor3 = 2;
      break;
    default:
      break;
  }

  // The attractor's side: only for a real attractor and slot.
  if (!ValidAttractorIndex(ActAttraktor) || wWin >= kMaxViews) return;
  attraktor& a = Attractor[ActAttraktor];
  a.hWindowHandle[wWin] = hwnd;
  representation& r = a.repr[wWin];
  if (wType < 3) {
    const Region& d = kDefaultRegion[wType];
    r.dConMin = d.conMin;
    r.dConMax = d.conMax;
    r.dVarMin = d.varMin;
    r.dVarMax = d.varMax;
  }
  // A context left in the slot would leak; every view starts without one.
  Release3DContext(r);

  if (wType == kViewBifurcation) {
    v.wCon = a.hVarConstList ? uint16_t(uint8_t(GETCONSTANT(a.hVarConstList, 0))) : 0;
    // A view re-created from a file keeps the start point the file gave.
    if (bifurcationStart) a.dStart[0] = 0.1;
  } else if (wType == kView3D) {
    r.h3DContext = CREATE3DCONTEXT();
    if (r.h3DContext) {
      r.lpThree = ThreeCells(r.h3DContext);
      RESET3DCONTEXT(r.h3DContext, 4);
    }
  }
}

bool StartRun(ViewState& v, DC& dc) {
  if (!ValidAttractorIndex(v.wAttr)) return false;
  attraktor& a = Attractor[v.wAttr];
  if (a.bStatus != kIdle) return false;
  LockAttractor(v.wAttr);
  v.wProgress = 0;
  v.qwColumnStep = 0;
  v.dwActPoint = 0;
  a.bStatus = int16_t(v.hwnd);
  v.wRun = v.hwnd;
  dc.FillWhite();
  CaptionDrawButtons("STOP");
  return true;
}

void StopRun(ViewState& v) {
  // Only the view that draws can stop: an idle view must not unlock the list that
  // another view of its attractor is computing with.
  if (v.wRun == uint16_t(kIdle) || !ValidAttractorIndex(v.wAttr)) return;
  attraktor& a = Attractor[v.wAttr];
  if (a.bStatus == int16_t(v.hwnd)) {
    UnlockAttractor(v.wAttr);
    a.bStatus = kIdle;
  }
  v.wRun = uint16_t(kIdle);
  if (v.wAttr == ActAttraktor && a.wActWindow == int16_t(v.wWin)) CaptionDrawButtons("Draw");
}

void Close_Window(uint16_t wAttr, uint16_t wWin) {
  if (!ValidAttractorIndex(wAttr) || wWin >= kMaxViews) return;
  NoteModelChange();
  attraktor& a = Attractor[wAttr];
  if (ViewState* v = SlotView(wAttr, wWin); v && v->wRun != uint16_t(kIdle)) StopRun(*v);
  // Only 3D views hold a context; a slot of another view has none to release.
  Release3DContext(a.repr[wWin]);
  if (hCentralDlg) UI().dialogCommand(hCentralDlg, kCmdCloseButton);
  a.hWindowHandle[wWin] = 0;
}
