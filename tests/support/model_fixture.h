// Base fixture for tests of the model and the views: a fresh table, default
// settings, and a recording front end that is removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include "model/extern.h"
#include "model/lifecycle.h"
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
    hCentralDlg = hJustifyDlg = 0;
    InitAlleFormeln();
    ResetSettings();
  }
  void TearDown() override {
    hCentralDlg = hJustifyDlg = 0;
    for (int i = 0; i < kMaxAttractors; ++i)
      if (Attractor[i].bUsed) CloseAttractor(i);
    SetFrontend(nullptr);
  }
};
