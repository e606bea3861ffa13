/*
 * Loads the step state that the orbit and sweep loops run on. EngineStepper reloads a slot's
 * Stepper on each call, unless a live EngineHold has already had it loaded. EngineListChanged
 * sends such a hold back to loading once more.
 */
#include "view/iterate.h"

#include <cmath>
#include <cstring>

StepSource AttractorSource(const attraktor& a) {
  StepSource s;
  s.count = CoordCount(a);
  for (int i = 0; i < s.count; ++i) {
    s.trees[i] = a.lpNodeBuffer[i];
    const unsigned char letter = static_cast<unsigned char>(a.formel[i][0]);
    s.letters[i] = letter >= 'a' && letter <= 'z' ? char(letter) : 0;
  }
  s.flow = a.formel[0][1] == '\'';
  s.list = a.lpVarConstList;
  s.integrator = bIntegrator;
  s.tolerance = dTolerance;
  return s;
}

namespace {

enum class Hold : uint8_t { kNone, kToLoad, kLoaded };
Hold holds[kMaxAttractors];

}  // namespace

Stepper& EngineStepper(uint16_t wAttr) {
  static Stepper engines[kMaxAttractors];
  Stepper& st = engines[wAttr];
  if (holds[wAttr] == Hold::kLoaded) return st;
  st.Load(AttractorSource(Attractor[wAttr]));
  if (holds[wAttr] == Hold::kToLoad) holds[wAttr] = Hold::kLoaded;
  return st;
}

EngineHold::EngineHold(uint16_t wAttr) : wAttr_(wAttr) {
  // An inner hold leaves owner_ false, so its destructor cannot end the outer one.
  if (wAttr_ >= kMaxAttractors || holds[wAttr_] != Hold::kNone) return;
  holds[wAttr_] = Hold::kToLoad;
  owner_ = true;
}

EngineHold::~EngineHold() {
  if (owner_) holds[wAttr_] = Hold::kNone;
}

void EngineListChanged(uint16_t wAttr) {
  if (wAttr < kMaxAttractors && holds[wAttr] == Hold::kLoaded) holds[wAttr] = Hold::kToLoad;
}

int Calculate(uint16_t wAttr, double* Point) {
  Stepper& st = EngineStepper(wAttr);
  st.Step(Point, dIteration);
  if (LPVARCONSTLIST list = Attractor[wAttr].lpVarConstList) st.StoreVariables(list);
  return 0;
}

void ResetOrbits(uint16_t wAttr) {
  attraktor& a = Attractor[wAttr];
  std::memcpy(a.dPoint, a.dStart, sizeof a.dPoint);
}

// With dConMin 2, dConMax 4 and 100 columns, column 50 gives 0.02 * 50 + 2 = 3; the last column,
// 99, gives 3.98, so dConMax itself is not reached.
double BifuParameter(const representation& r, uint16_t widthpix, uint16_t kpix) {
  return ((r.dConMax - r.dConMin) / unsigned(widthpix)) * int(kpix) + r.dConMin;
}
