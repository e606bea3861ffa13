#include "tools/cli/png.h"

#include <png.h>
#include <zlib.h>

#include <QImage>
#include <QSysInfo>
#include <csetjmp>
#include <cstring>

namespace {

struct Sink {
  QByteArray* out;
  char message[200];
};

void Append(png_structp png, png_bytep data, size_t n) {
  static_cast<Sink*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data),
                                                        qsizetype(n));
}

void Flush(png_structp) {}

// libpng's errors end in a longjmp back into EncodePng; the message is kept.
[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, message ? message : "PNG error", sizeof sink->message - 1);
  sink->message[sizeof sink->message - 1] = '\0';
  png_longjmp(png, 1);
}

void Quiet(png_structp, png_const_charp) {}

// Everything between setjmp and the longjmp is plain data: no destructor is skipped.
bool Encode(const QImage& image, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, Fail, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &sink, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()),
                 png_uint_32(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
  // A white row above a white row filters to zeros; the runs of zeros and of
  // repeated colours are what run-length deflate is for.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  // The 32-bit words 0xffRRGGBB lie in memory as B, G, R, 0xff: libpng takes
  // them as they are, swaps to RGB and drops the fourth byte row by row.
  if (image.format() == QImage::Format_RGB32) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  for (int y = 0; y < image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const QImage& image, QByteArray& out, std::string& reason) {
  if (image.isNull()) {
    reason = "no picture to encode";
    return false;
  }
  Sink sink{&out, {}};
  const bool direct = image.format() == QImage::Format_RGB888 ||
                      (image.format() == QImage::Format_RGB32 &&
                       QSysInfo::ByteOrder == QSysInfo::LittleEndian);
  if (direct ? Encode(image, sink) : Encode(image.convertToFormat(QImage::Format_RGB888), sink))
    return true;
  reason = sink.message[0] ? sink.message : "out of memory";
  return false;
}
