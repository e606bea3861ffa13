/*
 * Builds colour bars and sets a picture, with its axes and bar, on a larger white canvas. A bar is
 * 256 pixel words plus labels placed by entry number, made by the density or the hue function and
 * handed to Decorate in its Decoration. Decorate measures the texts first, sizes the margins from
 * them, copies the picture in and then draws around it. The drawing repeats the sums of the
 * margins, so a change to one needs the same change in the other.
 */
#include "platform/picturedecor.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/colorby.h"
#include "engine/colormap.h"
#include "engine/tonescale.h"

namespace {

// fonts-dejavu-core's file: the family by name could be any of several.
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QFont TextFont(int pixels) {
  // The file is registered once, on the first call; if that fails, the family is asked for by
  // name.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
  }();
  QFont f(family);
  f.setPixelSize(pixels);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

int DecorationTextPixels(const QImage& picture) {
  // A fortieth of the height: 1000 rows give 25 pixels, while 300 rows would give 8 and are raised
  // to 11.
  return std::clamp(int(std::lround(picture.height() / 40.0)), 11, 64);
}

int ColourBarLabelGap(int rows, int textPixels) {
  // Entries differ by 255 at most, so a gap of 256 leaves room for one label; it also keeps rows -
  // 1 from being zero below.
  if (rows <= 1) return 256;
  // A label's line and a little more, in entries of a bar of `rows` pixels.
  return int(std::ceil(1.6 * textPixels * 255.0 / (rows - 1)));
}

ColourBarScale DensityColourBar(const ToneSettings& tone, const ToneExtent& extent,
                                const CountScale& counts, int rows, int textPixels) {
  ColourBarScale bar;
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  for (int i = 0; i < 256; ++i) bar.entries.push_back(ColorMapPixel(map, i));
  const int gap = ColourBarLabelGap(rows, textPixels);
  // Each value is formatted as a list of its own, so its text does not depend on the other labels.
  for (const BarLabel& l : ColourBarLabels(extent, tone, counts.unit, gap))
    bar.labels.push_back({l.entry, TickLabels({l.value}).front()});
  bar.caption = counts.caption;
  return bar;
}

ColourBarScale HueColourBar(const ColorMap& map, ColorBy by, const std::string& quantity,
                            double lo, double hi, int rows, int textPixels) {
  ColourBarScale bar;
  for (int i = 0; i < 256; ++i) bar.entries.push_back(ColorMapPixel(map, i));
  const bool angle = by == ColorBy::kDirection;
  // Directions come in radians; scaling the limits before the ticks are chosen puts the ticks at
  // round degrees.
  const double k = angle ? 180 / 3.14159265358979323846 : 1;
  lo *= k;
  hi *= k;
  // An empty or reversed range, or a NaN limit, leaves the bar its colours and caption but no
  // labels, and avoids dividing by zero.
  if (hi > lo) {
    const int gap = ColourBarLabelGap(rows, textPixels);
    const std::vector<double> ticks = NiceTicks(lo, hi);
    const std::vector<std::string> labels = TickLabels(ticks);
    // Starting one gap below zero lets a label at entry 0 pass the spacing test.
    int last = -gap;
    for (size_t i = 0; i < ticks.size(); ++i) {
      // With lo 0 and hi 10, a tick at 4 lands on entry 102.
      const int entry = int(std::lround(255 * (ticks[i] - lo) / (hi - lo)));
      if (entry < 0 || entry > 255 || entry - last < gap) continue;
      bar.labels.push_back({entry, labels[i]});
      last = entry;
    }
  }
  bar.caption = angle                  ? "mean direction, degrees"
                : by == ColorBy::kAge   ? "mean age, steps"
                : by == ColorBy::kSpeed ? "mean speed, length a step"
                                        : "mean " + quantity;
  return bar;
}

Decorated Decorate(const QImage& source, const Decoration& d) {
  // Axes are drawn as a pair: with either one unset, neither appears.
  const bool axes = d.across && d.down;
  if (!axes && !d.bar) return {source.convertToFormat(QImage::Format_RGB32), QPoint(0, 0)};
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const int w = picture.width(), h = picture.height();
  const int s = d.textPixels > 0 ? d.textPixels : DecorationTextPixels(picture);
  const QFont font = TextFont(s);
  const QFontMetrics fm(font);
  const int line = std::max(1, s / 12), tick = std::max(3, s / 2), pad = std::max(2, s / 3);
  const int textHigh = fm.height();
  auto wide = [&](const std::string& t) { return fm.horizontalAdvance(Text(t)); };

  int left = pad, top = pad, right = pad, bottom = pad;
  int downWidest = 0;
  if (axes) {
    for (const Tick& t : d.down->ticks) downWidest = std::max(downWidest, wide(t.text));
    const int name = wide(d.down->name);
    // From the canvas edge inwards: the axis name, written level, then the widest number, the tick
    // and the frame.
    left = pad + name + (name ? pad : 0) + downWidest + pad + tick + line;
    bottom = line + tick + pad + textHigh + pad + textHigh + pad;
    top = std::max(top, textHigh / 2 + pad);
    // A number is centred on its tick, so half of the last one may stand out past the picture.
    if (!d.across->ticks.empty()) right = std::max(right, wide(d.across->ticks.back().text) / 2 + pad);
  }
  const int barGap = s, barWide = std::max(10, s + s / 4);
  int barWidest = 0, barLeft = 0;
  if (d.bar) {
    for (const auto& l : d.bar->labels) barWidest = std::max(barWidest, wide(l.text));
    barLeft = w + (axes ? line : 0) + barGap;  // from the picture's left edge
    // barLeft counts from the picture's left edge, so w is taken off to get the margin beyond its
    // right edge.
    right = barLeft - w + line + barWide + line + tick + pad + barWidest + pad;
    if (!d.bar->caption.empty()) {
      top = std::max(top, textHigh + textHigh / 2 + 2 * pad);  // above the top label's half
      right = std::max(right, barLeft - w + wide(d.bar->caption) + pad);
    }
    bottom = std::max(bottom, textHigh / 2 + pad);
  }

  QImage canvas(left + w + right, top + h + bottom, QImage::Format_RGB32);
  // A canvas that cannot be allocated is null; the caller gets a null image.
  if (canvas.isNull()) return {QImage(), QPoint()};
  canvas.fill(Qt::white);
  // Both images are RGB32, four bytes a pixel, so whole rows are copied and the picture's pixels
  // stay exact.
  for (int y = 0; y < h; ++y)
    std::memcpy(canvas.scanLine(top + y) + size_t(left) * 4, picture.constScanLine(y),
                size_t(w) * 4);
  const QRect inside(left, top, w, h);

  if (d.bar) {
    // Row r of the bar shows entry round(255 * (h - 1 - r) / (h - 1)): 255 at the top.
    const int x0 = left + barLeft + line;
    for (int r = 0; r < h; ++r) {
      const int e = h > 1 ? int(std::lround(255.0 * (h - 1 - r) / (h - 1))) : 255;
      // A bar without exactly 256 entries is painted black rather than indexed out of range.
      const uint32_t c = d.bar->entries.size() == 256 ? d.bar->entries[size_t(e)] : 0xff000000u;
      auto* row = reinterpret_cast<uint32_t*>(canvas.scanLine(top + r));
      std::fill(row + x0, row + x0 + barWide, c);
    }
  }

  QPainter p(&canvas);
  // Nothing the painter draws from here on can touch the picture's own pixels.
  p.setClipRegion(QRegion(canvas.rect()).subtracted(QRegion(inside)));
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(Qt::black);
  const QColor ink(Qt::black);
  // The top and bottom strips include the corners, so the side strips span only the height of r.
  auto frame = [&](const QRect& r) {  // a line's width around r, outside it
    p.fillRect(QRect(r.left() - line, r.top() - line, r.width() + 2 * line, line), ink);
    p.fillRect(QRect(r.left() - line, r.bottom() + 1, r.width() + 2 * line, line), ink);
    p.fillRect(QRect(r.left() - line, r.top(), line, r.height()), ink);
    p.fillRect(QRect(r.right() + 1, r.top(), line, r.height()), ink);
  };
  // Added to a row, middle gives the baseline that centres text on it: ascent 22 and descent 6
  // give 8, so the text reaches 14 pixels either way.
  const int ascent = fm.ascent(), middle = (fm.ascent() - fm.descent()) / 2;

  if (axes) {
    frame(inside);
    const int below = top + h + line;
    int lastRight = -1 << 30;
    for (const Tick& t : d.across->ticks) {
      const int x = left + t.pixel;
      // The tick is drawn before the spacing test, so a number left out still keeps its mark.
      p.fillRect(QRect(x, below, line, tick), ink);
      const int tw = wide(t.text), tx = x + line / 2 - tw / 2;
      if (tx < lastRight + pad) continue;  // numbers never run into each other
      p.drawText(tx, below + tick + pad + ascent, Text(t.text));
      lastRight = tx + tw;
    }
    const int nameBase = below + tick + pad + textHigh + pad + ascent;
    p.drawText(left + w / 2 - wide(d.across->name) / 2, nameBase, Text(d.across->name));
    int lastTop = 1 << 30;
    for (const Tick& t : d.down->ticks) {
      const int y = top + t.pixel;
      p.fillRect(QRect(left - line - tick, y, tick, line), ink);
      const int base = y + line / 2 + middle;
      if (base > lastTop - pad) continue;  // rows from the top: pixel ascending
      p.drawText(left - line - tick - pad - wide(t.text), base, Text(t.text));
      lastTop = base - ascent;
    }
    p.drawText(pad, top + h / 2 + middle, Text(d.down->name));
  }
  if (d.bar) {
    const int x0 = left + barLeft + line;
    frame(QRect(x0, top, barWide, h));
    for (const auto& l : d.bar->labels) {
      const int e = std::clamp(l.entry, 0, 255);
      // The inverse of the row formula above: with h 101, entry 51 goes to row 80, and row 80
      // shows entry 51.
      const int r = h > 1 ? (h - 1) - int(std::lround(e * (h - 1) / 255.0)) : 0;
      const int x = x0 + barWide + line;
      p.fillRect(QRect(x, top + r, tick, line), ink);
      p.drawText(x + tick + pad, top + r + line / 2 + middle, Text(l.text));
    }
    // The caption stands clear of the upper half of a label at entry 255, in the room added to top
    // for it.
    if (!d.bar->caption.empty())
      p.drawText(x0 - line, top - line - textHigh / 2 - pad - fm.descent(), Text(d.bar->caption));
  }
  p.end();
  return {canvas, inside.topLeft()};
}
