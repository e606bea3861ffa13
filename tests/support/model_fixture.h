// Base fixture for tests of the model and the views: a fresh table, default
// settings, and a recording front end that is removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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

  void TearDown() override {
    ResetModel();
    SetFrontend(nullptr);
  }
};
