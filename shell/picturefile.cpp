/*
 * Asks for a name, encodes the picture as PNG in memory and hands the finished bytes to the atomic
 * file replacement. Both SavePicture forms end in WritePicture; the second also shows the size and
 * extras, and has the picture made from them.
 */
#include "shell/picturefile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <span>
#include <string>

#include "model/atomicfile.h"
#include "platform/messagebox.h"

namespace {

const FileDialog kDialog{"Save Picture", "PNG picture", "*.png",
                         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST};

bool WritePicture(QWidget* owner, const std::string& path, const QImage& image) {
  // Encoded whole first, then the one way every save is written.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // The conversion to RGB888 drops any alpha channel.
  const bool encoded = writer.write(image.convertToFormat(QImage::Format_RGB888));
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  // A failed encoding skips the replacement, so the file on disk is not touched.
  if (!encoded || !ReplaceFileAtomically(path, std::span<const uint8_t>(data, size_t(bytes.size())))) {
    MessageBox(owner, "Unable to save file!", "Error", MB_OK);
    return false;
  }
  return true;
}

}  // namespace

bool SavePicture(QWidget* owner, const QImage& image) {
  const std::string path = GetSaveFileName(owner, kDialog);
  return !path.empty() && WritePicture(owner, path, image);
}

bool SavePicture(QWidget* owner, const PictureOffer& offer,
                 const std::function<QImage(const PictureChoice&)>& make) {
  PictureOptions options(offer);
  const std::string path = GetSaveFileName(owner, kDialog, &options);
  if (path.empty()) return false;
  // The choice is read once the dialog has returned a name, so cancelling costs no drawing.
  const QImage image = make(options.choice());
  return !image.isNull() && WritePicture(owner, path, image);
}
