#include "tools/cli/png.h"

#include <zlib.h>

#include <QImage>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/pool.h"

namespace {

// Uncompressed bytes of a band, about: large enough that deflate's window and
// each band's closing bytes cost nothing, small enough that a picture of a
// few million pixels spreads over every core.
constexpr size_t kBandBytes = size_t(1) << 18;

void Put32(QByteArray& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

// A chunk: length, type, data, CRC of type and data.
void Chunk(QByteArray& out, const char* type, const char* data, size_t n) {
  Put32(out, uint32_t(n));
  const qsizetype at = out.size();
  out.append(type, 4);
  out.append(data, qsizetype(n));
  const auto* p = reinterpret_cast<const Bytef*>(out.constData() + at);
  Put32(out, uint32_t(crc32(0, p, uInt(n + 4))));
}

// One band of rows: filtered, raw-deflated on its own, closed byte-aligned
// (the last band ends the stream).
struct Band {
  std::vector<unsigned char> data;
  uLong adler = 1;
  size_t raw = 0;
  bool ok = true;
};

class Encoder {
 public:
  Encoder(const QImage& image, PngRows rows)
      : image_(image), rows_(rows), w_(size_t(image.width())), h_(image.height()),
        rgb32_(image.format() == QImage::Format_RGB32),
        deep_(image.format() == QImage::Format_RGBX64), pixel_(deep_ ? 6 : 3) {}

  // Bits a sample: 16 for a 64-bit picture, else 8.
  int Depth() const { return deep_ ? 16 : 8; }

  int BandRows() const {
    return int(std::clamp<size_t>(kBandBytes / (pixel_ * w_ + 1), 1, size_t(h_)));
  }

  // Band b (rows b * BandRows() on), on any thread.
  void Deflate(int b, Band& band) const {
    const int first = b * BandRows(), end = std::min(h_, first + BandRows());
    std::vector<unsigned char> line(pixel_ * w_ + 1), above(pixel_ * w_), here(pixel_ * w_);
    z_stream z{};
    // Raw deflate, the zlib wrapper is the file's. Rows against the row above are
    // mostly runs of zeros, which run-length deflate is for; unfiltered rows
    // repeat whole pixels (3 bytes apart), which it cannot see: those take
    // zlib's fastest full search.
    const bool up = rows_ == PngRows::kUp;
    if (deflateInit2(&z, up ? Z_DEFAULT_COMPRESSION : 1, Z_DEFLATED, -15, 8,
                     up ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
      band.ok = false;
      return;
    }
    band.data.resize(deflateBound(&z, uLong(line.size()) * uLong(end - first)) + 16);
    z.next_out = band.data.data();
    z.avail_out = uInt(band.data.size());
    if (rows_ == PngRows::kUp && first > 0) Rgb(first - 1, above.data());
    for (int y = first; y < end; ++y) {
      Rgb(y, here.data());
      if (rows_ == PngRows::kUp) {
        line[0] = 2;  // Up
        for (size_t i = 0; i < here.size(); ++i)
          line[i + 1] = static_cast<unsigned char>(here[i] - (y > 0 ? above[i] : 0));
        std::swap(above, here);
      } else {
        line[0] = 0;
        std::memcpy(line.data() + 1, here.data(), here.size());
      }
      band.adler = adler32(band.adler, line.data(), uInt(line.size()));
      band.raw += line.size();
      z.next_in = line.data();
      z.avail_in = uInt(line.size());
      const int flush = y + 1 < end ? Z_NO_FLUSH : end == h_ ? Z_FINISH : Z_SYNC_FLUSH;
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR || z.avail_in != 0 || (flush == Z_FINISH && r != Z_STREAM_END)) {
        band.ok = false;
        break;
      }
    }
    band.data.resize(band.data.size() - z.avail_out);
    deflateEnd(&z);
  }

 private:
  // Row y as R, G, B bytes, or 16-bit samples most significant byte first.
  void Rgb(int y, unsigned char* out) const {
    const uchar* s = image_.constScanLine(y);
    if (deep_) {
      // Each pixel one 64-bit word: red, green, blue, alpha from the low bits.
      for (size_t x = 0; x < w_; ++x) {
        uint64_t v;
        std::memcpy(&v, s + 8 * x, 8);
        for (int c = 0; c < 3; ++c) {
          out[6 * x + 2 * size_t(c)] = static_cast<unsigned char>(v >> (16 * c + 8));
          out[6 * x + 2 * size_t(c) + 1] = static_cast<unsigned char>(v >> (16 * c));
        }
      }
      return;
    }
    if (!rgb32_) {
      std::memcpy(out, s, 3 * w_);
      return;
    }
    // The 32-bit words 0xffRRGGBB lie in memory as B, G, R, 0xff.
    for (size_t x = 0; x < w_; ++x) {
      out[3 * x] = s[4 * x + 2];
      out[3 * x + 1] = s[4 * x + 1];
      out[3 * x + 2] = s[4 * x];
    }
  }

  const QImage& image_;
  PngRows rows_;
  size_t w_;
  int h_;
  bool rgb32_, deep_;
  size_t pixel_;  // bytes a pixel in a row
};

bool Encode(const QImage& image, QByteArray& out, PngRows rows, unsigned threads) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  const Encoder enc(image, rows);
  const int bandRows = enc.BandRows();
  const int bands = (image.height() + bandRows - 1) / bandRows;
  std::vector<Band> done(static_cast<size_t>(bands));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int b; (b = next.fetch_add(1)) < bands;) {
      try {
        enc.Deflate(b, done[size_t(b)]);
      } catch (const std::bad_alloc&) {
        done[size_t(b)].ok = false;
      }
    }
  };
  // Threads of its own beside the calling one, not the shared pool: a picture
  // may be written from inside a pool job (a search's hits).
  const unsigned helpers = std::min<unsigned>(PoolThreads(threads), unsigned(bands)) - 1;
  std::vector<std::thread> others;
  for (unsigned i = 0; i < helpers; ++i) try {
      others.push_back(StartWorkerThread(i, work));
    } catch (const std::system_error&) {
      break;  // the system gives fewer: those it gave and this one do every band
    }
  work();
  for (std::thread& t : others) t.join();
  out.append(kSignature, 8);
  char ihdr[13];
  const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = char(w >> (24 - 8 * i));
    ihdr[4 + i] = char(h >> (24 - 8 * i));
  }
  ihdr[8] = char(enc.Depth());  // bits per sample
  ihdr[9] = 2;   // RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
  Chunk(out, "IHDR", ihdr, sizeof ihdr);
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
    QByteArray phys;
    Put32(phys, uint32_t(image.dotsPerMeterX()));
    Put32(phys, uint32_t(image.dotsPerMeterY()));
    phys.append('\1');  // metres
    Chunk(out, "pHYs", phys.constData(), size_t(phys.size()));
  }
  // One zlib stream over the bands: its header, the bands' deflate data in one
  // IDAT each, the Adler-32 of all of it after the last.
  uLong adler = 1;
  for (int b = 0; b < bands; ++b) {
    Band& band = done[size_t(b)];
    if (!band.ok) return false;
    adler = adler32_combine(adler, band.adler, z_off_t(band.raw));
    std::vector<unsigned char>& d = band.data;
    if (b == 0) d.insert(d.begin(), {0x78, 0x01});
    if (b + 1 == bands)
      for (int i = 3; i >= 0; --i) d.push_back(static_cast<unsigned char>(adler >> (8 * i)));
    Chunk(out, "IDAT", reinterpret_cast<const char*>(d.data()), d.size());
    std::vector<unsigned char>().swap(d);
  }
  Chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool EncodePng(const QImage& image, QByteArray& out, std::string& reason, PngRows rows,
               unsigned threads) {
  if (image.isNull()) {
    reason = "no picture to encode";
    return false;
  }
  const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  const bool direct = image.format() == QImage::Format_RGB888 ||
                      (little && (image.format() == QImage::Format_RGB32 ||
                                  image.format() == QImage::Format_RGBX64));
  try {
    if (direct ? Encode(image, out, rows, threads)
               : Encode(image.convertToFormat(QImage::Format_RGB888), out, rows, threads))
      return true;
  } catch (const std::bad_alloc&) {
  }
  reason = "out of memory";
  return false;
}
