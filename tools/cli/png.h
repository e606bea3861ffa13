// PNG encoding tuned for the pictures drawn here: large, mostly white, a few
// colours. Qt's encoder tries every filter on every row, which costs a render of
// several million pixels more than the rest of its writing; rows filtered
// against the row above and run-length deflated encode several times faster and
// still small. The pixels read back are the same.
#pragma once

#include <QByteArray>
#include <string>

class QImage;

// Appends the PNG of image (Format_RGB32 and Format_RGB888 read as they lie,
// any other format through an RGB888 copy) to out: 8-bit RGB, its dots per metre kept, like Qt's own.
// False with the reason (out then holds nothing usable).
bool EncodePng(const QImage& image, QByteArray& out, std::string& reason);
