#include "platform/handles.h"

#include <vector>

namespace {

// Handles fit the model's 16-bit signed fields; 255 is the idle sentinel.
constexpr HWND kFirst = 1;
constexpr HWND kLast = 0x7fff;
constexpr HWND kReserved = 255;

struct Table {
  std::vector<QPointer<QWidget>> windows = std::vector<QPointer<QWidget>>(kLast + 1);
  HWND next = kFirst;  // handles are issued round the table, so a released one
                       // is not handed out again at once
};

Table& table() {
  static Table t;
  return t;
}

HWND Following(HWND h) { return h >= kLast ? kFirst : HWND(h + 1); }

}  // namespace

HWND IssueHandle(QWidget* window) {
  if (!window) return 0;
  Table& t = table();
  for (HWND h = kFirst; h <= kLast; ++h)
    if (t.windows[h] == window) return h;
  HWND h = t.next;
  for (int tries = 0; tries < kLast; ++tries, h = Following(h)) {
    if (h == kReserved || t.windows[h]) continue;
    t.windows[h] = window;
    t.next = Following(h);
    return h;
  }
  return 0;
}

void ReleaseHandle(HWND h) {
  if (h >= kFirst && h <= kLast) table().windows[h] = nullptr;
}

QWidget* WindowFromHandle(HWND h) {
  if (h < kFirst || h > kLast) return nullptr;
  return table().windows[h].data();
}
