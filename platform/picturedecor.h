// A picture with its scales: the picture unchanged inside a white margin that holds
// the axes' ticks, numbers and names, and a colour bar with its labels. Nothing is
// drawn over the picture. The text is DejaVu Sans, loaded from its file, so that the
// same packages give the same bytes on every machine.
#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/ticks.h"

// A colour map's scale: its 256 entries (0xffRRGGBB, entry 0 the fewest hits) from
// the bottom of the bar to the top, and the labels at their entries.
struct ColourBarScale {
  std::vector<uint32_t> entries;  // 256
  struct Label {
    int entry;
    std::string text;
  };
  std::vector<Label> labels;
  std::string caption;  // above the bar ("visits per pixel"), or empty
};

// The bar of a density picture made by tone (engine/tonescale.h), of `rows` pixels
// with text of that height.
struct ToneSettings;
struct ToneExtent;
struct CountScale;
ColourBarScale DensityColourBar(const ToneSettings& tone, const ToneExtent& extent,
                                const CountScale& counts, int rows, int textPixels);

// The bar of a colour-by picture (engine/colorby.h): the map's hues, labelled
// with the mean quantity from lo at entry 0 to hi at 255 (direction's radians in
// degrees, counterclockwise from the right).
struct ColorMap;
enum class ColorBy : uint8_t;
ColourBarScale HueColourBar(const ColorMap& map, ColorBy by, const std::string& quantity,
                            double lo, double hi, int rows, int textPixels);

struct Decoration {
  std::optional<AxisTicks> across, down;  // both or neither
  std::optional<ColourBarScale> bar;
  int textPixels = 0;  // the text's height in pixels; 0: by the picture's size
};

// The text height a picture of this size gets: 12 pixels for 480 rows, in step.
int DecorationTextPixels(const QImage& picture);

// The entries a label of the bar needs between it and the next on a bar of
// `rows` pixels with text of that height.
int ColourBarLabelGap(int rows, int textPixels);

// The decorated picture (RGB32) and where the picture's top left pixel lies in
// it. A decoration with nothing in it gives the picture itself at (0, 0).
struct Decorated {
  QImage image;
  QPoint origin;
};
Decorated Decorate(const QImage& picture, const Decoration& d);
