// A PNG file read with libpng as it lies, for tests that look at its samples.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <QByteArray>
#include <csetjmp>
#include <cstring>
#include <vector>

// The file read with libpng as it lies (no transformation): bit depth, colour
// type and each row's bytes.
struct RawPng {
  int depth = 0, colour = -1;
  png_uint_32 w = 0, h = 0;
  std::vector<std::vector<unsigned char>> rows;
};

inline RawPng LibpngRaw(const QByteArray& file) {
  RawPng out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Source {
    const QByteArray* bytes;
    size_t at;
  } source{&file, 0};
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > size_t(s->bytes->size())) png_error(p, "short file");
    std::memcpy(data, s->bytes->constData() + s->at, n);
    s->at += n;
  });
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng refused the file";
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
  }
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.w = png_get_image_width(png, info);
  out.h = png_get_image_height(png, info);
  out.depth = png_get_bit_depth(png, info);
  out.colour = png_get_color_type(png, info);
  const png_bytepp rows = png_get_rows(png, info);
  const size_t bytes = png_get_rowbytes(png, info);
  for (png_uint_32 y = 0; y < out.h; ++y) out.rows.emplace_back(rows[y], rows[y] + bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}


