// The records and limits of the attractor model. The tables themselves are
// declared in model/extern.h.
#pragma once

#include <cstdint>

#include "formula/formel.h"
#include "model/context3d.h"

// A window as the model knows it: a small nonzero number issued by the front end
// (never 255, which is the "idle" sentinel); 0 means none.
using HWND = uint16_t;

// --- Limits ---------------------------------------------------------------------
inline constexpr int kMaxAttractors = 10;
// Whether w indexes the attractor table (the slot may be free).
inline constexpr bool ValidAttractorIndex(int w) { return w >= 0 && w < kMaxAttractors; }
inline constexpr int kMaxViews = 5;        // view slots 0..4
inline constexpr int kViewArrays = 6;      // per-view arrays; the sixth entry is unused
inline constexpr int kMaxFormulas = 10;    // formulas per attractor
inline constexpr int kFormulaField = 128;  // 127 characters and the terminator
inline constexpr int kMaxStarts = 8;       // start points 0..7
inline constexpr int kCoords = 10;         // coordinates per point
inline constexpr int kCollectionSize = 41; // formulas in the collection
inline constexpr int kNameField = 20;      // attractor name: 19 characters
// The file path is not stored in any file; in memory it is kept whole.
inline constexpr int kPathField = 4096;
inline constexpr int kErrorTextField = 256;

inline constexpr int16_t kIdle = 255;  // bStatus / wRun: no view draws
inline constexpr int kAttractorMenuBase = 550;  // menu command of attractor i: 550 + i

// View types, also the index of every table by view type.
enum : uint16_t { kViewBifurcation = 0, kView2D = 1, kView3D = 2 };
// Drawing modes, stored as the ids of their radio buttons.
enum : uint16_t { kModePoints = 594, kModeLines = 595, kModePolygons = 596, kModeCube = 597 };

// Slot states (attraktor::bUsed).
enum : uint8_t { kSlotFree = 0, kSlotInUse = 1, kSlotCreated = 2 };

// Per view slot: the display region and the 3D context of a 3D view.
struct representation {
  LPTHREE lpThree;         // the 3D view's context; null for other views and free slots
  H3DCONTEXT h3DContext;   // its handle; 0 when there is none
  double dVarMin, dVarMax; // vertical range
  double dConMin, dConMax; // horizontal range
};

// One attractor slot.
struct attraktor {
  uint8_t bUsed;                           // kSlotFree, kSlotCreated or kSlotInUse
  int16_t bStatus;                         // kIdle, or the handle of the view that draws
  char formel[kMaxFormulas][kFormulaField];
  uint16_t wDimension;                     // number of formulas and coordinates, 1..10
  HVARCONSTLIST hVarConstList;
  LPVARCONSTLIST lpVarConstList;           // set while locked, else null
  HNODEBUFFER hNodeBuffer[kMaxFormulas];   // a buffer exactly while the slot has a formula
  LPNODE lpNodeBuffer[kMaxFormulas];       // set while locked, else null
  uint16_t wNumStart;                      // index of the last start point, 0..7
  uint16_t wActStart;                      // start point shown in the dialogs
  double dStart[kMaxStarts * kCoords];     // coordinate i of point p at 10p + i
  char name[kNameField];
  char FileName[kPathField];               // the .spz it was loaded from, or empty
  int16_t wActWindow;                      // active view slot, -1 for none
  HWND hWindowHandle[kViewArrays];         // view windows by slot; 0 = free
  representation repr[kViewArrays];
  int16_t k1pix[kMaxStarts];               // per orbit: last pixel drawn
  int16_t y1pix[kMaxStarts];
  bool bNoPixel[kMaxStarts];               // per orbit: k1pix/y1pix hold no drawn pixel
  double dPoint[kMaxStarts * kCoords];     // per orbit: the current point
};

// A kept screen position of a dialog: left, top, width, height; all 0 = none kept.
struct RECT16 {
  int16_t left, top, width, height;
};
