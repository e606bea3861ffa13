// A view window's picture as Save Picture writes it: the window's own, or the view
// drawn again by the engine at another size (a modal progress box with Cancel,
// the events served between the engine's pieces), with the axes of its region in
// a margin when asked.
#pragma once

#include <QImage>
#include <functional>

#include "shell/pictureoptions.h"
#include "view/viewstate.h"

class QWidget;

// The picture of choice c of view v, whose window shows `shown`, with over drawn
// over it (what the window shows over its picture) before the margin; a null image
// when there is none: cancelled, or refused after a message box owned by owner
// (the attractor draws, or the memory is short).
QImage ViewPicture(QWidget* owner, const ViewState& v, const QImage& shown, const PictureChoice& c,
                   const std::function<void(QImage&)>& over = {});

// v drawn again on a picture of size, as a window of that size draws it (a 3D view
// zoomed with the size, its context put back afterwards). Null as above.
QImage DrawViewAgain(QWidget* owner, const ViewState& v, QSize size);
