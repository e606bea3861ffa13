// The 3D view context's record, which a 3D view's slot in the attractor holds and
// .spz files store byte for byte: 39 doubles, no padding. What it means and the
// operations on it are in view/3d.h.
#pragma once

struct three {
  double Matrix[16];
  double PMatrix[16];
  double transx, transy, transz;  // sum of the TRANSLATION shifts since the reset
  double zoom;                    // product of the ZOOM factors since the reset
  double x, y, z;                 // sum of the ROTATION angles (radians) per axis
};
static_assert(sizeof(three) == 312);

using THREE = three;
using LPTHREE = three*;
using H3DCONTEXT = three*;  // owning handle; 0 = none

inline constexpr int kThreeBytes = 312;

class ByteWriter;
// The context's fields in the order a .spz stores them (kThreeBytes in all).
void WriteThree(ByteWriter& w, const three& t);

inline H3DCONTEXT CREATE3DCONTEXT() { return new three{}; }  // all 312 bytes zero
inline void DELETE3DCONTEXT(H3DCONTEXT h) { delete h; }       // accepts 0
inline LPTHREE ThreeCells(H3DCONTEXT h) { return h; }         // direct address of the record
