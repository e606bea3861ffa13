// Save Picture and the density window's Save PNG: a picture out of the program as
// a PNG file, named through the standard save dialog and written all or nothing.
#pragma once

#include <functional>

#include "shell/pictureoptions.h"

class QImage;
class QWidget;

// Asks for a file name ("Save Picture", PNG pictures) and writes image there as
// 8-bit RGB PNG, replacing an existing file only when complete. A failure shows
// "Unable to save file!" and leaves any old file as it was. Returns true when
// saved, false when cancelled or failed.
bool SavePicture(QWidget* owner, const QImage& image);

// The same with the offer's choices beside the file name (PictureOptions): once
// a name is chosen, make gives the picture of the choice, or a null image when
// there is none to write (cancelled, or make has said why).
bool SavePicture(QWidget* owner, const PictureOffer& offer,
                 const std::function<QImage(const PictureChoice&)>& make);
