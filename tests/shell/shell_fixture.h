// Base fixture for tests of the program's windows: a fresh table, the real frame
// with the Qt front end, and message boxes and file dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "platform/messagebox.h"
#include "shell/qtfrontend.h"
#include "shell/resources.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"
#include "support/attractor_builder.h"

class ShellTest : public ::testing::Test {
 protected:
  struct Message {
    std::string text, caption;
    unsigned flags;
  };
  std::vector<Message> messages;
  int messageAnswer = IDOK;
  // Names the file dialogs answer with, in order; none left = cancel.
  std::deque<std::string> fileNames;
  std::vector<std::string> fileDialogs;  // "open <title>" / "save <title>"

  std::unique_ptr<FrameWindow> frame;
  std::unique_ptr<QtFrontend> ui;

  void SetUp() override {
    ResetModel();
    SetMessageBoxHook([this](const char* text, const char* caption, unsigned flags) {
      messages.push_back({text, caption, flags});
      return messageAnswer;
    });
    SetFileDialogHook([this](const FileDialog& d, bool saving) {
      fileDialogs.push_back(std::string(saving ? "save " : "open ") + d.title);
      if (fileNames.empty()) return std::string();
      std::string name = fileNames.front();
      fileNames.pop_front();
      return name;
    });
    frame = std::make_unique<FrameWindow>();
    ui = std::make_unique<QtFrontend>(*frame);
    SetFrontend(ui.get());
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  void TearDown() override {
    frame.reset();  // closes every attractor and its views
    SetFrontend(nullptr);
    ui.reset();
    SetMessageBoxHook({});
    SetFileDialogHook({});
    ResetModel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // An attractor of these formulas (in this order) and constant values, parsed and
  // in service, as the attractor dialog's OK leaves it. Returns its index.
  uint16_t MakeAttractor(const std::vector<const char*>& formulas,
                         const std::vector<std::pair<char, double>>& constants = {}) {
    const int w = BuildAttractor(formulas, constants);
    EXPECT_GE(w, 0);
    return uint16_t(w);
  }
  uint16_t MakeHenon() { return MakeAttractor(kHenon, kHenonConstants); }
  uint16_t MakeLogistic() { return MakeAttractor({"x=x*(1+k*(1-x))"}, {{'k', 2.5}}); }

  // A view of the active attractor through the frame's Visualize command; null
  // when the frame refused it.
  ViewWindow* OpenView(uint16_t wType) {
    const size_t before = messages.size();
    frame->command(kCmdVisualize + wType);
    if (messages.size() != before) return nullptr;
    return frame->activeView();
  }

  // Lets the timers run until the view has stopped drawing (or time is up).
  static bool RunToEnd(ViewWindow* view, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (view->timerRunning() && clock.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !view->timerRunning();
  }

  // Non-white pixels of an image.
  static int Inked(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xffffff) != 0xffffff) ++n;
    return n;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> t;
    for (const Message& m : messages) t.push_back(m.caption + ": " + m.text);
    return t;
  }
};

// A mouse event of this type at p (widget coordinates), sent to w at once.
inline void Mouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button,
                  Qt::MouseButtons held) {
  QMouseEvent e(type, p, w->mapToGlobal(p), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
