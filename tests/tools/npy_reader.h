// A reader of NumPy's .npy files, written from the format's description, for
// the tests of what tarvol-cli writes.
#pragma once

#include <QRegularExpression>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli_fixture.h"

// A .npy file as numpy reads it: magic, version 1.0, a header dict, the data.
struct Npy {
  std::string descr;
  bool fortran = true;
  std::vector<size_t> shape;
  std::vector<uint64_t> words;  // the data's 8-byte words, little-endian
  // Copies the bits without converting them, so it has a meaning only when descr is "<f8"; i must
  // be below words.size().
  double Double(size_t i) const {
    double d;
    std::memcpy(&d, &words[i], sizeof d);
    return d;
  }
};

// On failure returns false with the reason in why, and out may be partly filled. shape and words
// are appended to, so pass a fresh Npy.
inline bool ReadNpy(const spz::Bytes& b, Npy& out, std::string& why) {
  if (b.size() < 10 || b[0] != 0x93 || std::string(b.begin() + 1, b.begin() + 6) != "NUMPY")
    return why = "no magic", false;
  if (b[6] != 1 || b[7] != 0) return why = "not version 1.0", false;
  // Low byte first: 118 and 0 give 118, and 10 + 118 = 128 is a multiple of 64.
  const size_t len = size_t(b[8]) | size_t(b[9]) << 8;
  if ((10 + len) % 64 != 0) return why = "data not aligned on 64 bytes", false;
  if (b.size() < 10 + len) return why = "short header", false;
  const std::string h(b.begin() + 10, b.begin() + 10 + std::ptrdiff_t(len));
  if (h.back() != '\n') return why = "header not ended by a newline", false;
  const QRegularExpression dict(
      "^\\{'descr': '([<>|][a-z][0-9]+)', 'fortran_order': (True|False), 'shape': "
      "\\(([0-9, ]*)\\), \\} *\n$");
  const QRegularExpressionMatch m = dict.match(QString::fromStdString(h));
  if (!m.hasMatch()) return why = "header: " + h, false;
  out.descr = m.captured(1).toStdString();
  out.fortran = m.captured(2) == "True";
  // Starting at 1 gives the empty shape () its single cell.
  size_t cells = 1;
  // Skipping empty parts handles the trailing comma of a one-dimensional shape such as (5,).
  for (const QString& n : m.captured(3).split(',', Qt::SkipEmptyParts)) {
    out.shape.push_back(n.trimmed().toULongLong());
    cells *= out.shape.back();
  }
  if (out.descr != "<u8" && out.descr != "<f8") return why = "dtype " + out.descr, false;
  if (b.size() != 10 + len + 8 * cells) return why = "data of the wrong length", false;
  for (size_t i = 0; i < cells; ++i) {
    uint64_t v = 0;
    // Goes from the highest byte down, so the result does not depend on the host's byte order.
    for (int k = 7; k >= 0; --k) v = v << 8 | b[10 + len + 8 * i + size_t(k)];
    out.words.push_back(v);
  }
  return true;
}

