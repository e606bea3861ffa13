// "TarvolIcon", the program's icon: the Henon attractor in red on white. It is
// drawn, not stored: the program draws it at start-up, tarvol_makeicons draws the
// installed icon files (shell/bitmaps/makeicons.cpp).
#pragma once

#include <QByteArray>
#include <QImage>

// The icon as a size x size picture.
QImage TarvolIconImage(int size);
// The picture of TarvolIconImage(kTarvolIconSvgSize) as SVG, one square per point.
inline constexpr int kTarvolIconSvgSize = 256;
QByteArray TarvolIconSvg();
