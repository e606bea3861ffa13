// Any bytes as a .spz file through the program's loader. A damaged or foreign file
// gets its message and leaves nothing behind; a file that loads saves again, the
// saved file loads again and saves to the same bytes (nothing drifts or is lost),
// and every loaded view draws a few ticks of its run from what the file said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/files.h"
#include "model/files.h"
#include "view/drawing.h"
#include "view/viewstate.h"

namespace {

class NullDC : public DC {
 public:
  void SetPixel(int, int, COLORREF) override {}
  COLORREF SelectPen(COLORREF c) override { return c; }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void TextOut(int, int, const char*) override {}
  int SetROP2(int m) override { return m; }
  void FillWhite() override {}
};

uint16_t Save(uint16_t wAttr, const std::string& path) {
  char name[kPathField] = {};
  path.copy(name, sizeof name - 1);
  return SAVEFILE(fuzzfiles::kClient, kFileSpecification, wAttr, name, 0);
}

void DrawSome(uint16_t wAttr) {
  NullDC dc;
  for (int s = 0; s < kMaxViews; ++s) {
    ViewState* v = SlotView(wAttr, uint16_t(s));
    if (v == nullptr || !StartRun(*v, dc)) continue;
    for (int tick = 0; tick < 3 && !DrawTick(*v, dc); ++tick) {
    }
    StopRun(*v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::Session session;
  const std::string in = session.File(".spz");
  const std::string once = session.File("-1.spz");
  const std::string twice = session.File("-2.spz");
  if (!fuzzfiles::Write(in, data, size)) return 0;

  session.ui.openNames.assign(1, in);
  if (LOADFILE(fuzzfiles::kClient, kFileSpecification) != 1) {
    // Refused: the slot it took is free again.
    for (const attraktor& a : Attractor)
      if (a.bUsed != kSlotFree) std::abort();
    return 0;
  }
  const uint16_t first = uint16_t(ActAttraktor);
  if (Save(first, once) != 1) std::abort();

  session.ui.openNames.assign(1, once);
  if (LOADFILE(fuzzfiles::kClient, kFileSpecification) != 1) std::abort();
  const uint16_t second = uint16_t(ActAttraktor);
  if (Save(second, twice) != 1) std::abort();
  if (fuzzfiles::Read(once) != fuzzfiles::Read(twice)) std::abort();

  DrawSome(first);
  return 0;
}
