// Bitmap 1101, the sphere behind the 3D justify dialog's rotation buttons: its size
// and where the sphere lies in it, in pixels. makesphere draws it; the dialog puts
// the sphere's centre under the middle of its rotation buttons.
#pragma once

namespace sphere {
inline constexpr int kWidth = 115, kHeight = 136;
inline constexpr double kCx = 44.5, kCy = 56.5, kR = 41.0;
}  // namespace sphere
