#include "tools/cli/output.h"

#include <QCryptographicHash>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>

#include "model/atomicfile.h"
#include "tools/cli/guiapp.h"
#include "tools/cli/options.h"
#include "tools/cli/png.h"
#include "tools/cli/threads.h"

namespace {

// Where the extension of the file name begins ("." included), or npos. A name
// that begins with its only dot (".hidden") has none.
size_t ExtensionStart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
  return dot;
}

// Encodes the picture in format into device: PNG by our own encoder straight
// from the picture, the rest by Qt's. Qt's JPEG, BMP and PPM writers take a
// 32-bit RGB picture row by row into the same bytes as its 8-bit RGB copy, so
// only other formats are copied first.
bool Encode(const QImage& image, const QByteArray& format, PngRows rows, QIODevice& device,
            std::string& reason) {
  if (format == "png") {
    QByteArray bytes;
    if (!EncodePng(image, bytes, reason, rows, CliThreads())) return false;
    if (device.write(bytes) == bytes.size()) return true;
    reason = device.errorString().toStdString();
    return false;
  }
  NeedGuiApplication();
  const bool direct = image.format() == QImage::Format_RGB32;
  const QImage rgb = direct ? image : image.convertToFormat(QImage::Format_RGB888);
  QImageWriter writer(&device, format);
  if (writer.write(rgb)) return true;
  reason = writer.errorString().toStdString();
  return false;
}

}  // namespace

std::string NumberedTarget(const std::string& out, size_t index, bool numbered) {
  return numbered ? SuffixedTarget(out, '-' + std::to_string(index)) : out;
}

std::string SuffixedTarget(const std::string& out, const std::string& suffix) {
  const size_t dot = ExtensionStart(out);
  std::string target = out;
  target.insert(dot == std::string::npos ? target.size() : dot, suffix);
  return target;
}

bool IsInputFile(const Input& in, const std::string& path) {
  if (!in.known || path == "-") return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == in.device && st.st_ino == in.inode;
}

std::string DefaultPictureName(const std::string& path, const std::string& suffix) {
  const size_t n = path.size();
  const bool spz =
      n >= 4 && (path.compare(n - 4, 4, ".spz") == 0 || path.compare(n - 4, 4, ".SPZ") == 0);
  return (spz ? path.substr(0, n - 4) : path) + suffix + ".png";
}

int PictureTarget(const CommandLine& line, const std::string& path, const std::string& suffix,
                  std::string& out) {
  if (line.isSet("out") && line.value("out").empty()) return line.usage("empty --out");
  if (!line.isSet("out") && path == "-")
    return line.usage("--out is needed when the file comes from standard input");
  out = line.isSet("out") ? line.value("out") : DefaultPictureName(path, suffix);
  return 0;
}

int RefuseUnknownPictureFormat(const CommandLine& line, const std::string& out) {
  if (!ImageFormatFor(out).isEmpty()) return 0;
  return line.usage("unknown picture format of '%s' (the formats are %s)", out.c_str(),
                    kImageFormats);
}

QByteArray ImageFormatFor(const std::string& path) {
  const size_t dot = path == "-" ? std::string::npos : ExtensionStart(path);
  if (dot == std::string::npos) return "png";
  QByteArray ext = QByteArray::fromStdString(path.substr(dot + 1)).toLower();
  if (ext == "jpeg") ext = "jpg";
  if (ext != "png" && ext != "jpg" && ext != "bmp" && ext != "ppm") return {};
  if (ext != "png") NeedGuiApplication();  // Qt's writers
  return ext == "png" || QImageWriter::supportedImageFormats().contains(ext) ? ext : QByteArray();
}

bool WriteImage(const QImage& image, const std::string& path, std::string& reason,
                PngRows rows) {
  // Encoded straight into the file, the one way every save is written: a device
  // or FIFO directly, a file through a temporary file that replaces it when
  // complete, so that no encoded copy of a big picture is held in memory.
  const QByteArray format = ImageFormatFor(path);
  reason.clear();
  auto encode = [&](int fd) {
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      reason = out.errorString().toStdString();
      return false;
    }
    if (!Encode(image, format, rows, out, reason)) return false;
    if (!out.flush()) {
      reason = out.errorString().toStdString();
      return false;
    }
    return true;
  };
  if (path == "-") return encode(STDOUT_FILENO);
  if (!ReplaceFileAtomically(path, encode)) {
    if (reason.empty()) reason = std::strerror(errno);
    return false;
  }
  return true;
}

std::string PixelHash(const QImage& image) {
  const QImage rgb = image.format() == QImage::Format_RGB888
                         ? image
                         : image.convertToFormat(QImage::Format_RGB888);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const qsizetype rowBytes = qsizetype(rgb.width()) * 3;  // without the row padding
  for (int y = 0; y < rgb.height(); ++y)
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rowBytes));
  return hash.result().toHex().toStdString();
}
