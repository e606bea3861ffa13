/*
 * Answers front end calls without any window: views live in a map keyed by made-up handles, which
 * createView fills and closeWindow erases from, and dialogs take preset answers or queued names.
 */
#include "view/headless.h"

#include <cstdio>

#include "model/extern.h"

int HeadlessFrontend::messageBox(HWND, const char* text, const char* caption, unsigned) {
  report(text, caption);
  return messageAnswer;
}

void HeadlessFrontend::report(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

HWND HeadlessFrontend::createView(const char*, uint16_t wType, uint16_t slot,
                                  bool bifurcationStart) {
  HWND h = nextHandle_++;
  if (nextHandle_ == kIdle) ++nextHandle_;  // 255 is the idle sentinel, never a handle
  auto v = std::make_unique<ViewState>();
  InitViewState(*v, wType, slot, h, viewWidth, viewHeight, bifurcationStart);
  views_[h] = std::move(v);
  // A new view becomes the active view of its attractor.
  if (ActAttraktor >= 0 && ActAttraktor < kMaxAttractors)
    Attractor[ActAttraktor].wActWindow = int16_t(slot);
  return h;
}

// The map keeps ownership: the pointer is valid until closeWindow erases the handle, and an
// unknown handle gives null.
ViewState* HeadlessFrontend::viewState(HWND view) {
  auto it = views_.find(view);
  return it == views_.end() ? nullptr : it->second.get();
}

void HeadlessFrontend::closeWindow(HWND window) {
  auto it = views_.find(window);
  if (it == views_.end()) return;
  // Runs before the erase, because the slot numbers are read from the record that the erase
  // destroys.
  Close_Window(it->second->wAttr, it->second->wWin);
  views_.erase(it);
}

static std::string Next(std::deque<std::string>& names) {
  if (names.empty()) return {};
  // Copied before pop_front, which destroys the queued string.
  std::string name = names.front();
  names.pop_front();
  return name;
}

std::string HeadlessFrontend::openFileName(HWND, const FileDialog&) { return Next(openNames); }
std::string HeadlessFrontend::saveFileName(HWND, const FileDialog&) { return Next(saveNames); }
