// render --lyapunov-map's picture of the exponents, for the map itself and for
// the merge of its parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// The picture of a whole map's values (column-major: values[c * height + r]),
// coloured against the scale of all of them. False with the reason when the
// picture cannot be made.
bool LyapunovMapImage(const std::vector<double>& values, uint16_t width, uint16_t height,
                      QImage& image, std::string& reason);
