// Draws the button library's pictures pixel by pixel and writes them as PNG files
// into the folder given on the command line. The committed trvbtn/pictures/ were made
// by it; trvbtn.qrc maps the picture numbers onto these files.
//
//   trvbtn_makepictures DIR
//
// A normal face: light grey, a one-pixel white edge at top and left, a two-pixel
// dark grey edge at bottom and right, a black glyph. A pressed face: dark grey, a
// two-pixel black edge at top and left, a one-pixel light grey edge at bottom and
// right, the glyph one pixel right and down. A focused face: the normal one with a
// dotted ring one pixel inside its edges, every other pixel of it black where the
// face is light (the focus mark).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kLight = qRgb(192, 192, 192);
const QRgb kDark = qRgb(128, 128, 128);
const QRgb kBlack = qRgb(0, 0, 0);

struct Pixel {
  int x, y;
};
using Glyph = std::vector<Pixel>;

QImage Face(int w, int h, bool pressed) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      QRgb c;
      if (!pressed) {
        // The bottom and right edge win at the two far corners.
        if (x >= w - 2 || y >= h - 2) c = kDark;
        else if (x == 0 || y == 0) c = kWhite;
        else c = kLight;
      } else {
        if (x == w - 1 || y == h - 1) c = kLight;
        else if (x <= 1 || y <= 1) c = kBlack;
        else c = kDark;
      }
      img.setPixel(x, y, c);
    }
  return img;
}

void Put(QImage& img, const Glyph& g, int dx, int dy, QRgb c = kBlack) {
  for (const Pixel& p : g) {
    const int x = p.x + dx, y = p.y + dy;
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.setPixel(x, y, c);
  }
}

// Glyphs on the 16x16 face, centred on pixel (7, 7) of the normal look.
Glyph ArrowRight() {
  Glyph g;
  for (int x = 2; x <= 7; ++x)
    for (int y = 6; y <= 8; ++y) g.push_back({x, y});
  for (int i = 0; i <= 4; ++i)  // head: columns 8..12, narrowing to the tip
    for (int y = 3 + i; y <= 11 - i; ++y) g.push_back({8 + i, y});
  return g;
}

Glyph Mirror(const Glyph& g) {  // left for right
  Glyph r;
  for (const Pixel& p : g) r.push_back({14 - p.x, p.y});
  return r;
}

Glyph Transpose(const Glyph& g) {  // down for right
  Glyph r;
  for (const Pixel& p : g) r.push_back({p.y, p.x});
  return r;
}

Glyph Cross() {
  Glyph g;
  for (int d = -4; d <= 4; ++d) {
    g.push_back({7 + d, 7 + d});
    if (d != 0) g.push_back({7 + d, 7 - d});
  }
  return g;
}

Glyph Bar(bool vertical) {
  Glyph g;
  for (int a = 3; a <= 11; ++a)
    for (int b = 6; b <= 8; ++b) g.push_back(vertical ? Pixel{b, a} : Pixel{a, b});
  return g;
}

Glyph Plus() {
  Glyph g = Bar(false);
  for (const Pixel& p : Bar(true))
    if (p.y < 6 || p.y > 8) g.push_back(p);
  return g;
}

// Three quarters of a ring of radius 4, open at the top right, with an arrow head
// at its upper end pointing right.
Glyph Turn() {
  Glyph g;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = x - 7, dy = y - 7;
      const double r = std::sqrt(double(dx * dx + dy * dy));
      if (r >= 3.5 && r < 4.6 && !(dx >= 1 && dy <= -1)) g.push_back({x, y});
    }
  for (int i = 0; i <= 2; ++i)
    for (int y = 1 + i; y <= 5 - i; ++y) g.push_back({8 + i, y});
  return g;
}

// "TRV" in a five-pixel-high font, filling the face's width.
Glyph Trv() {
  static const char* rows[5] = {
      "### ##  #   #",
      " #  # # #   #",
      " #  ##   # # ",
      " #  # #  # # ",
      " #  # #   #  ",
  };
  Glyph g;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; rows[y][x]; ++x)
      if (rows[y][x] == '#') g.push_back({1 + x, 5 + y});
  return g;
}

QImage Button(const Glyph& g, bool pressed) {
  QImage img = Face(16, 16, pressed);
  Put(img, g, pressed ? 1 : 0, pressed ? 1 : 0);
  return img;
}

// The focus mark on a normal face of w x h: the ring `inset` pixels inside the
// top-left edge and inset + 1 inside the bottom-right one (whose edge is two wide),
// dotted, over the light face only.
QImage Focused(QImage img, int inset) {
  const int w = img.width(), h = img.height();
  const int left = inset, top = inset, right = w - 2 - inset, bottom = h - 2 - inset;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const bool ring = x == left || x == right || y == top || y == bottom;
      if (ring && (x + y) % 2 == 0 && img.pixel(x, y) == kLight) img.setPixel(x, y, kBlack);
    }
  return img;
}

// A shaded blue globe with two parallels and two meridians on a 150x150 face.
QImage Globe(bool pressed) {
  QImage img = Face(150, 150, pressed);
  const int off = pressed ? 1 : 0;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPointF c(74 + off, 74 + off);
  const double r = 62;
  QRadialGradient shade(c + QPointF(-22, -22), 2 * r - 20);
  shade.setColorAt(0.0, QColor(224, 240, 255));
  shade.setColorAt(0.45, QColor(64, 128, 224));
  shade.setColorAt(1.0, QColor(0, 0, 96));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 128), 1));
  p.drawEllipse(c, r, r);
  p.drawEllipse(c, r * 0.45, r);            // meridians
  p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
  p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));  // equator
  for (double lat : {-0.55, 0.55}) {        // parallels
    const double y = r * lat, half = std::sqrt(r * r - y * y);
    p.drawLine(c + QPointF(-half, y), c + QPointF(half, y));
  }
  p.end();
  return img;
}

// The dialog editor's toolbox picture: a 24x24 button carrying the right arrow.
QImage Toolbox() {
  QImage img = Face(24, 24, false);
  Put(img, ArrowRight(), 4, 4);
  return img;
}

// The drop cursor: a pointer (hot spot 0,0) dragging a small button.
QImage DropCursor() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int y = 0; y <= 11; ++y)
    for (int x = 0; x <= y; ++x)
      img.setPixel(x, y, (x == 0 || x == y || y == 11) ? kBlack : kWhite);
  QImage button = Face(12, 12, false);
  Put(button, {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {6, 4}, {6, 6}}, 0, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) img.setPixel(16 + x, 16 + y, button.pixel(x, y));
  return img;
}

// The 8x8 pattern of the disabled look: every other pixel white.
QImage Pattern() {
  QImage img(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) img.setPixel(x, y, (x + y) % 2 ? kBlack : kWhite);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trvbtn_makepictures DIR\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists() && !QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "trvbtn_makepictures: cannot make %s\n", argv[1]);
    return 1;
  }
  const Glyph right = ArrowRight(), down = Transpose(right);
  struct Out {
    std::string name;
    QImage image;
  };
  std::vector<Out> out;
  auto both = [&](const char* name, const char* pressedName, const Glyph& g) {
    out.push_back({name, Button(g, false)});
    out.push_back({pressedName, Button(g, true)});
    out.push_back({std::string(name) + "-focused", Focused(Button(g, false), 1)});
  };
  both("face", "face-pressed", Trv());
  both("cross", "cross-pressed", Cross());
  both("arrow-right", "arrow-right-pressed", right);
  both("arrow-left", "arrow-left-pressed", Mirror(right));
  both("arrow-down", "arrow-down-pressed", down);
  Glyph up;
  for (const Pixel& p : down) up.push_back({p.x, 14 - p.y});
  both("arrow-up", "arrow-up-pressed", up);
  both("turn", "turn-pressed", Turn());  // clockwise
  both("turn-back", "turn-back-pressed", Mirror(Turn()));  // anticlockwise
  both("plus", "plus-pressed", Plus());
  both("minus", "minus-pressed", Bar(false));
  out.push_back({"globe", Globe(false)});
  out.push_back({"globe-pressed", Globe(true)});
  out.push_back({"globe-focused", Focused(Globe(false), 3)});
  out.push_back({"toolbox", Toolbox()});
  out.push_back({"dropcursor", DropCursor()});
  out.push_back({"pattern", Pattern()});

  int status = 0;
  for (const Out& o : out) {
    const QString path = dir.filePath(QString::fromStdString(o.name) + ".png");
    if (!o.image.save(path, "PNG")) {
      std::fprintf(stderr, "trvbtn_makepictures: cannot write %s\n", qPrintable(path));
      status = 1;
    }
  }
  return status;
}
