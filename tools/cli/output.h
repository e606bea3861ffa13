// Where the pictures go: the names of several pictures, the refusal to write over
// the input, the format by extension, and a write that never leaves half a file.
#pragma once

#include <QByteArray>
#include <string>

#include "tools/cli/input.h"
#include "tools/cli/png.h"

class QImage;

// The picture of one view: out itself, or for one of several views "-N" before
// the extension of the file name ("pic.jpg" -> "pic-2.jpg", "pic" -> "pic-2").
std::string NumberedTarget(const std::string& out, size_t index, bool numbered);
// suffix before the extension of the file name ("pic.png", "-7" -> "pic-7.png").
std::string SuffixedTarget(const std::string& out, const std::string& suffix);

// The picture named after a .spz when no --out is given: "henon.spz", "-lyapunov"
// -> "henon-lyapunov.png" (any other name keeps its extension: "x.dat.png").
std::string DefaultPictureName(const std::string& path, const std::string& suffix = "");

// Whether a write to path would land on the input file (links followed).
bool IsInputFile(const Input& in, const std::string& path);

// The format Qt writes for the file name's extension, among png, jpg (jpeg), bmp
// and ppm; PNG for a name without an extension and for "-"; empty for any other
// extension (a picture is never written under a name that says another format).
QByteArray ImageFormatFor(const std::string& path);
// What the refusal of such a name lists.
inline constexpr char kImageFormats[] = "png, jpg (jpeg), bmp, ppm";

class CommandLine;
// The picture's name into out: --out's, or DefaultPictureName(path, suffix). 0,
// or the usage error's status for an empty --out, or for standard input
// without --out.
int PictureTarget(const CommandLine& line, const std::string& path, const std::string& suffix,
                  std::string& out);
// 0 when out names a format ImageFormatFor knows, else the usage error's status
// after saying which formats there are.
int RefuseUnknownPictureFormat(const CommandLine& line, const std::string& out);

// Writes the picture as 8-bit RGB in the format of its name: to stdout for "-";
// to a device or FIFO (also through a link) directly; to any other file through a
// temporary file beside it that replaces the file only when complete. False with
// the reason. rows: how a PNG's rows are filtered (density pictures: kNone).
bool WriteImage(const QImage& image, const std::string& path, std::string& reason,
                PngRows rows = PngRows::kUp);

// The SHA-256 of the picture's pixels, in lower-case hex: of its width x height
// x 3 bytes, the rows from the top, each pixel's red, green and blue bytes (the
// 8-bit RGB that every picture is written as, before any file format). The same
// as `convert pic.png -depth 8 rgb:- | sha256sum` of a PNG that was written.
std::string PixelHash(const QImage& image);
