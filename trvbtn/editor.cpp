// The button's description for a dialog editor: the class list, the class info, the
// style text, the editor test and the edited project's bitmaps.
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdlib>
#include <cstring>

#include "trvbtn/trvbtn.h"

namespace {

using namespace trvbtn;

// The editor's resource loader, remembered by LISTCLASSES.
LPFNLOADRES LoadResRW = nullptr;

const char kClass[] = "ZuzOzizor";

// Copies at most size - 1 bytes and always terminates: "Trv Button" into 4 bytes becomes "Trv".
// With size 0 not even the terminator is written.
void CopyText(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  const size_t n = std::min(std::strlen(src), size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The records hand out this pointer, so the image must be static; whoever frees a record must
// leave the image alone.
HBITMAP ToolBitmap() {
  static const QImage tool(QStringLiteral(":/trvbtn/102.png"));
  return tool.isNull() ? nullptr : &tool;
}

HCURSOR DropCursor() {
  // Made once and kept: a cursor must not outlive the application's windowing.
  static const QCursor* cursor = [] () -> const QCursor* {
    const QImage img(QStringLiteral(":/trvbtn/101.png"));
    // The first call decides for good, because a null result is kept as well. The application
    // object must therefore exist before the first BITBTNINFO call if a cursor is wanted.
    if (!qGuiApp || img.isNull()) return nullptr;
    return new QCursor(QPixmap::fromImage(img), 0, 0);
  }();
  return cursor;
}

// Reading byte by byte works at any alignment and on any host byte order.
uint32_t Le32(const uchar* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uchar* p) { return uint16_t(p[0] | p[1] << 8); }

// A packed device-independent bitmap: BITMAPINFOHEADER, colour table, pixel rows
// (bottom-up unless the height is negative, each padded to four bytes).
QImage DecodeDib(const QByteArray& bytes) {
  // This limit also keeps the negation of height and the size sums below from overflowing.
  constexpr int kMaxSide = 32767;
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  const uint64_t size = uint64_t(bytes.size());
  // The length is tested first, so an empty array is never read.
  if (size < 40 || Le32(b) != 40) return {};
  const int32_t width = int32_t(Le32(b + 4)), height = int32_t(Le32(b + 8));
  const uint16_t planes = Le16(b + 12), bpp = Le16(b + 14);
  const uint32_t compression = Le32(b + 16), clrUsed = Le32(b + 32);
  if (planes != 1 || compression != 0) return {};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return {};
  if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide)
    return {};
  // A count of zero means a full table, such as 16 entries at 4 bits per pixel. A 24-bit image may
  // still carry a table, which is counted here only to find where the pixels start.
  const uint64_t colors = clrUsed ? clrUsed : (bpp <= 8 ? (1u << bpp) : 0);
  if (colors > 256) return {};
  const int rows = height < 0 ? -height : height;
  // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, and 271 / 32 * 4
  // gives 32 bytes.
  const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
  const uint64_t bitsAt = 40 + colors * 4;
  // After this test no table or pixel read can pass the end. A 16 x 16 image at 4 bits needs 40 +
  // 64 + 128 = 232 bytes.
  if (bitsAt + stride * uint64_t(rows) > size) return {};

  QRgb table[256] = {};  // indexes past the colour table read black
  for (uint64_t i = 0; i < colors && bpp <= 8; ++i) {
    const uchar* q = b + 40 + i * 4;  // blue, green, red, reserved
    table[i] = qRgb(q[2], q[1], q[0]);
  }
  QImage img(width, rows, QImage::Format_RGB32);
  if (img.isNull()) return {};
  const QRgb black = qRgb(0, 0, 0);
  for (int r = 0; r < rows; ++r) {
    const uchar* row = b + bitsAt + uint64_t(r) * stride;
    QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(height < 0 ? r : rows - 1 - r));
    for (int x = 0; x < width; ++x) {
      uint32_t index;
      switch (bpp) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        // The left pixel of each pair sits in the high four bits, just as the leftmost of eight
        // sits in the top bit above.
        case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xf; break;
        case 8: index = row[x]; break;
        default: {
          const uchar* px = row + x * 3;
          out[x] = qRgb(px[2], px[1], px[0]);
          // Goes on to the next pixel, since a 24-bit pixel has no table index.
          continue;
        }
      }
      out[x] = index < colors ? table[index] : black;
    }
  }
  return img;
}

}  // namespace

extern "C" {

CTLCLASSLIST* LISTCLASSES(const char*, uint16_t, LPFNLOADRES fnLoad, LPFNEDITRES) {
  // Each call replaces the loader, and a null one turns LoadBitmapRW off. It is stored before the
  // allocation, so it holds even if the list can't be made and after the caller frees the list.
  LoadResRW = fnLoad;
  auto* list = static_cast<CTLCLASSLIST*>(std::calloc(1, sizeof(CTLCLASSLIST)));
  if (!list) return nullptr;
  list->nClasses = 1;
  RWCTLCLASS& c = list->Classes[0];
  c.fnRWInfo = BITBTNINFO;
  c.fnRWStyle = BITBTNSTYLE;
  c.fnFlags = BITBTNFLAG;
  CopyText(c.szClass, sizeof c.szClass, kClass);
  return list;
}

// Each call makes a new zeroed record that the caller must release with free. The bitmap and
// cursor in it are shared between records and stay with the library.
void* BITBTNINFO() {
  auto* info = static_cast<RWCTLINFO*>(std::calloc(1, sizeof(RWCTLINFO)));
  if (!info) return nullptr;
  info->wVersion = 0x0100;
  info->wCtlTypes = 1;
  CopyText(info->szClass, sizeof info->szClass, kClass);
  CopyText(info->szTitle, sizeof info->szTitle, kClass);
  RWCTLTYPE& t = info->Type[0];
  t.wType = 0;
  t.wWidth = 0x8010;  // 16 pixels
  t.wHeight = 0x8010;
  t.dwStyle = WS_TABSTOP;
  CopyText(t.szDescr, sizeof t.szDescr, "Trv Button");
  t.hToolBit = ToolBitmap();
  t.hDropCurs = DropCursor();
  return info;
}

// The button type is the low four bits of the style; any type but the default push button is
// reported as a plain one. Buff may be null.
uint16_t BITBTNFLAG(uint32_t dwStyle, char* Buff, uint16_t BuffLength) {
  if (Buff)
    CopyText(Buff, BuffLength,
             (dwStyle & 0xf) == BS_DEFPUSHBUTTON ? "BS_DEFPUSHBUTTON" : "BS_PUSHBUTTON");
  return 0;
}

}  // extern "C"

// True if the widget or an ancestor is a Designer form window, subclasses included. Otherwise the
// topmost ancestor's class name decides, compared without regard to case.
bool IsWorkshopWindow(const QWidget* w) {
  if (!w) return false;
  const QWidget* top = w;
  for (const QWidget* a = w; a; a = a->parentWidget()) {
    if (a->inherits("QDesignerFormWindowInterface")) return true;
    top = a;
  }
  return qstricmp(top->metaObject()->className(), "rwswnd") == 0;
}

// Every failure, from a missing loader to a malformed bitmap, comes back as a null image.
QImage LoadBitmapRW(const char* name) {
  if (!LoadResRW || !name) return {};
  return DecodeDib(LoadResRW("BITMAP", name));
}
