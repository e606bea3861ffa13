// What the dialogs ask of a view window, reached by its handle: start and stop
// its run, draw on its picture, remember a step for Zoom Back. The view window implements it, so the dialogs
// call the views without knowing their window class and the calls go one way:
// the frame and the views call the dialogs, never the other way round.
#pragma once

#include <functional>

#include "model/viewrecord.h"
#include "platform/handles.h"
#include "view/regionhistory.h"

class DC;

class ViewControl {
 public:
  virtual ViewState& state() = 0;
  // WM_DRAWSTART: starts a run unless a view of the attractor draws.
  virtual void drawStart() = 0;
  // WM_DRAWSTOP: ends the run (the view that draws only).
  virtual void drawStop() = 0;
  // Draws on the picture from outside a run and shows what changed.
  virtual void paint(const std::function<void(DC&)>& draw) = 0;
  // A justify step has just moved the view's region (or 3D context) away from
  // before: the view's Zoom Back can return to it.
  virtual void regionStepped(const ViewRegion& before) = 0;

 protected:
  ~ViewControl() = default;
};

// The view behind a handle, or null.
inline ViewControl* ViewControlFromHandle(HWND h) {
  return dynamic_cast<ViewControl*>(WindowFromHandle(h));
}
