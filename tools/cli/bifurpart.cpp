#include "tools/cli/bifurpart.h"

#include <algorithm>

#include "tools/cli/partmerge.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "engine/share.h"
#include "engine/sweep.h"
#include "view/columnpixels.h"
#include "view/dc.h"
#include "view/viewstate.h"

namespace {

// Collects what the sweep draws into one band of columns as bit masks: per column
// BandMaskBytes(rows) bytes, row y in bit y % 8 of byte y / 8. Clipped as a picture
// of the window clips. The sweep only sets pixels in its colour; anything else
// (a line, a text, another colour) cannot be merged and is noted.
class BandMaskDC final : public DC {
 public:
  BandMaskDC(int first, int columns, uint16_t rows)
      : first_(first), columns_(columns), rows_(rows), bytes_(BandMaskBytes(rows)),
        mask_(size_t(columns) * bytes_, 0) {}

  void SetPixel(int x, int y, COLORREF color) override {
    if (color != kBifuColor) foreign_ = true;
    if (x < first_ || x >= first_ + columns_ || y < 0 || y >= rows_) return;
    mask_[size_t(x - first_) * bytes_ + size_t(y) / 8] |= uint8_t(1u << (y % 8));
  }
  COLORREF SelectPen(COLORREF color) override {
    const COLORREF old = pen_;
    pen_ = color;
    return old;
  }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override { foreign_ = true; }
  void TextOut(int, int, const char*) override { foreign_ = true; }
  int SetROP2(int mode) override {
    const int old = rop_;
    rop_ = mode;
    return old;
  }
  void FillWhite() override { std::fill(mask_.begin(), mask_.end(), uint8_t(0)); }
  bool HasColumnWrites() const override { return true; }
  void SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) override {
    for (int y = 0; y < rows; ++y)
      if (mask[y]) SetPixel(x, y, color);
  }

  bool foreign() const { return foreign_; }
  std::vector<uint8_t>& mask() { return mask_; }

 private:
  int first_, columns_;
  uint16_t rows_;
  size_t bytes_;
  std::vector<uint8_t> mask_;
  COLORREF pen_ = kBlack;
  int rop_ = R2_COPYPEN;
  bool foreign_ = false;
};

}  // namespace

bool ComputeBifurcationBand(ViewState& v, const PartSpec& split, Progress& progress,
                            PartFile& out) {
  // Hashed before the run: a run moves the swept constant and the point.
  out.job = ViewJobHash(PartKind::kBifurcation, v, {});
  const Share band = ShareOf(v.widthpix, split.part, split.parts);
  BandMaskDC dc(int(band.begin), int(band.size()), v.heightpix);
  if (!StartRun(v, dc)) return false;
  v.wProgress = uint16_t(band.begin);
  const bool whole =
      DrawSweepBand(v, dc, uint16_t(band.end), CliThreads(), [&](unsigned done) {
        progress.update(done - band.begin, band.size());
        return progress.interrupted();
      });
  StopRun(v);
  if (!whole) return false;
  if (dc.foreign()) {
    // Only a change to the sweep's drawing could do this; a part must not guess.
    Error("the sweep drew what a partial file cannot hold; render it in one process");
    return false;
  }
  out.kind = PartKind::kBifurcation;
  out.width = v.widthpix;
  out.height = v.heightpix;
  out.part = split.part;
  out.parts = split.parts;
  out.settings.clear();
  out.payload = std::move(dc.mask());
  return true;
}

