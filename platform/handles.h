// Window handles: the small nonzero numbers by which the model's records name
// windows (never 255, the idle sentinel). Each handle resolves back to its
// window until it is released.
#pragma once

#include <QPointer>
#include <QWidget>

#include "model/wglobal.h"

// A new handle for window; 0 when all are taken.
HWND IssueHandle(QWidget* window);
// The handle no longer names a window.
void ReleaseHandle(HWND h);
// The window a handle names, or null.
QWidget* WindowFromHandle(HWND h);
template <class T>
T* WindowAs(HWND h) { return qobject_cast<T*>(WindowFromHandle(h)); }
