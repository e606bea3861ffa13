// Base fixture for tests of the model and the views: a fresh table, default
// settings, and a recording front end that is removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "model/viewrecord.h"
#include "model/viewslot.h"
#include "support/attractor_builder.h"
#include "support/recording_frontend.h"

class ModelTest : public ::testing::Test {
 protected:
  static constexpr HWND kFrame = 60000;
  static constexpr HWND kClient = 60001;
  RecordingFrontend ui;

  void SetUp() override {
    SetFrontend(&ui);
    hwndFrame = kFrame;
    hwndMDIClient = kClient;
    ui.hwndFrameHandle = kFrame;
    ResetModel();
  }
  // A new attractor of these formulas (in this order) and constant values, parsed
  // and in service, as the attractor dialog's OK leaves it. Returns its index.
  uint16_t MakeAttractor(const std::vector<const char*>& formulas,
                         const std::vector<std::pair<char, double>>& constants = {}) {
    const int w = BuildAttractor(formulas, constants);
    EXPECT_GE(w, 0);
    return uint16_t(w);
  }

  uint16_t MakeHenon() { return MakeAttractor(kHenon, kHenonConstants); }

  // A new view of this type on the active attractor, its client area width x
  // height pixels. A view refused fails the test.
  ViewState& OpenView(uint16_t type, uint16_t width, uint16_t height) {
    ui.viewWidth = width;
    ui.viewHeight = height;
    const HWND h = NewView(type);
    ViewState* v = h ? ui.viewState(h) : nullptr;
    if (!v) throw std::runtime_error("NewView opened no view");
    return *v;
  }

  // A view of this type, width x height pixels, of these formulas over [lo, hi]
  // on both axes, start point 0 at (x0, y0).
  ViewState& OpenOver(uint16_t type, const std::vector<const char*>& formulas, double lo,
                      double hi, double x0, double y0, uint16_t width, uint16_t height) {
    const uint16_t w = MakeAttractor(formulas, {{'a', 0.0}});
    Attractor[w].dStart[0] = x0;
    Attractor[w].dStart[1] = y0;
    ViewState& v = OpenView(type, width, height);
    representation& r = Attractor[w].repr[v.wWin];
    r.dConMin = r.dVarMin = lo;
    r.dConMax = r.dVarMax = hi;
    return v;
  }
  // The same as a 2D view of 40 x 40 pixels.
  ViewState& Open2D(std::initializer_list<const char*> formulas, double lo, double hi,
                    double x0, double y0) {
    return OpenOver(kView2D, formulas, lo, hi, x0, y0, 40, 40);
  }

  void TearDown() override {
    ResetModel();
    SetFrontend(nullptr);
  }
};
