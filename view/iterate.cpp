#include "view/iterate.h"

#include <cmath>
#include <cstring>

int Calculate(uint16_t wAttr, double* Point) {
  attraktor& a = Attractor[wAttr];
  LPVARCONSTLIST list = a.lpVarConstList;
  const int n = CoordCount(a);
  // Bind every variable before any formula is evaluated: the update is simultaneous.
  // A formula that does not start with a letter (possible from files) binds nothing.
  for (int i = 0; i < n; ++i) {
    const unsigned char letter = static_cast<unsigned char>(a.formel[i][0]);
    if (letter >= 'a' && letter <= 'z') list[letter - 'a'].dValue = Point[i];
  }
  double next[kMaxFormulas];
  for (int i = 0; i < n; ++i) {
    LPNODE tree = a.lpNodeBuffer[i];
    next[i] = tree ? COMPUTE(tree, tree[0].wRight, list) : std::nan("");
  }
  if (a.formel[0][1] == '\'') {
    for (int i = 0; i < n; ++i) Point[i] = Point[i] + dIteration * next[i];
  } else {
    for (int i = 0; i < n; ++i) Point[i] = next[i];
  }
  return 0;
}

void ResetOrbits(uint16_t wAttr) {
  attraktor& a = Attractor[wAttr];
  std::memcpy(a.dPoint, a.dStart, sizeof a.dPoint);
}

double BifuParameter(const representation& r, uint16_t widthpix, uint16_t kpix) {
  return ((r.dConMax - r.dConMin) / unsigned(widthpix)) * int(kpix) + r.dConMin;
}
