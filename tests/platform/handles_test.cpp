/*
 * Checks the table of numbers that stand for widgets: IssueHandle gives out a number,
 * WindowFromHandle and WindowAs turn it back into the widget, and the number stops resolving once
 * ReleaseHandle is called or the widget is destroyed.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <set>
#include <vector>

TEST(Handles, ResolveUntilReleasedAndNeverTheIdleSentinel) {
  std::vector<std::unique_ptr<QWidget>> windows;
  std::set<HWND> issued;
  // With 300 windows alive at once, numbers counted up from 1 would reach 255, so the skipped
  // value is really put to the test.
  for (int i = 0; i < 300; ++i) {
    windows.push_back(std::make_unique<QWidget>());
    const HWND h = IssueHandle(windows.back().get());
    ASSERT_NE(h, 0);
    EXPECT_NE(h, 255);
    EXPECT_LE(h, 0x7fff) << "handles must fit the model's signed 16-bit fields";
    EXPECT_TRUE(issued.insert(h).second) << "handle " << h << " issued twice";
    EXPECT_EQ(WindowFromHandle(h), windows.back().get());
  }
  for (HWND h : issued) ReleaseHandle(h);
  for (HWND h : issued) EXPECT_EQ(WindowFromHandle(h), nullptr);
}

TEST(Handles, OneWindowKeepsItsHandleAndReleasedOnesAreNotReusedAtOnce) {
  QWidget a, b;
  const HWND ha = IssueHandle(&a);
  EXPECT_EQ(IssueHandle(&a), ha);
  ReleaseHandle(ha);
  const HWND hb = IssueHandle(&b);
  EXPECT_NE(hb, ha) << "a stale record naming ha would reach the wrong window";
  ReleaseHandle(hb);
}

TEST(Handles, DestroyedWindowResolvesToNullAndCasts) {
  auto label = std::make_unique<QLabel>();
  const HWND h = IssueHandle(label.get());
  EXPECT_EQ(WindowAs<QLabel>(h), label.get());
  EXPECT_EQ(WindowAs<QFrame>(h), label.get());
  // Destroyed without a release first: the lookup must notice it, and the later release must still
  // be accepted.
  label.reset();
  EXPECT_EQ(WindowFromHandle(h), nullptr);
  ReleaseHandle(h);
}

TEST(Handles, NullAndOutOfRange) {
  EXPECT_EQ(IssueHandle(nullptr), 0);
  EXPECT_EQ(WindowFromHandle(0), nullptr);
  EXPECT_EQ(WindowFromHandle(255), nullptr);
  EXPECT_EQ(WindowFromHandle(0xffff), nullptr);
  ReleaseHandle(0xffff);  // harmless
}
