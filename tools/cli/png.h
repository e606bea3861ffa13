// PNG encoding tuned for the pictures drawn here: large, mostly white, a few
// colours. Qt's encoder tries every filter on every row, which costs a render of
// several million pixels more than the rest of its writing; here every row is
// filtered the same way and deflated run-length, in fixed bands of rows on the
// pool's threads. A band is deflated on its own (no history from the band
// before) and the bands join into one zlib stream, so the file's bytes depend on
// the picture and the filter only, never on the number of threads. The pixels
// read back are the same.
#pragma once

#include <QByteArray>
#include <string>

class QImage;

// How the rows are filtered before deflate: against the row above (drawings:
// a white row above a white row filters to zeros), or not at all (density
// pictures, whose neighbouring rows differ in fine shades: smaller and faster).
enum class PngRows { kUp, kNone };

// Appends the PNG of image (Format_RGB32 and Format_RGB888 read as they lie,
// any other format through an RGB888 copy) to out: 8-bit RGB, its dots per metre
// kept, like Qt's own; a Format_RGBX64 picture as 16-bit RGB. threads: the pool's workers to deflate on (0: one per
// core). False with the reason (out then holds nothing usable).
bool EncodePng(const QImage& image, QByteArray& out, std::string& reason,
               PngRows rows = PngRows::kUp, unsigned threads = 0);
