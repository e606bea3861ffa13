/*
 * Asks for a name, encodes the picture to PNG in memory and only then replaces the file, so a
 * failed encoding never reaches the disk.
 */
#include "shell/picturefile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <span>
#include <string>

#include "model/atomicfile.h"
#include "platform/messagebox.h"

bool SavePicture(QWidget* owner, const QImage& image) {
  const std::string path = GetSaveFileName(
      owner, FileDialog{"Save Picture", "PNG picture", "*.png", OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST});
  if (path.empty()) return false;
  // Encoded whole first, then the one way every save is written.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  const bool encoded = writer.write(image.convertToFormat(QImage::Format_RGB888));
  // Fetched after the writer has finished, because the array's storage can move while it grows.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  if (!encoded || !ReplaceFileAtomically(path, std::span<const uint8_t>(data, size_t(bytes.size())))) {
    MessageBox(owner, "Unable to save file!", "Error", MB_OK);
    return false;
  }
  return true;
}
