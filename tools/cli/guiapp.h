// Qt's application object in tarvol-cli. Making it (the platform, its screen,
// the fonts) takes longer than the rest of a small render's start, so a render
// makes it only when the picture needs it: for text (its fonts) and for the
// formats Qt writes. Every picture takes the resolution the object's offscreen
// screen gives it (96 dots per inch), made with or without the object, so the
// files are the same bytes either way.
#pragma once

#include <QImage>

// For main: the arguments Qt is to be given, and whether the object is made now
// (every command that makes pictures but a render, and a render on a platform
// other than the offscreen one, whose screen may have a resolution of its own).
void StartGuiApplication(int& argc, char** argv, bool now);
// Whether it may still be made: StartGuiApplication was called.
bool GuiApplicationPlanned();
// For main, at its end: the object goes, if it was made.
void EndGuiApplication();
// Makes the object if it was planned and is not there yet (main thread only);
// the numbers stay in the C locale after it.
void NeedGuiApplication();

// The dots per metre of every picture: 96 per inch.
inline constexpr int kPictureDotsPerMeter = 3780;
// A w x h picture in format, at the pictures' resolution.
QImage NewPicture(int w, int h, QImage::Format format = QImage::Format_RGB32);
