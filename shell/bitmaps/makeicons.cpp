// Draws the installed icon files of Tarvol from the program's own icon:
//   tarvol_makeicons DIR
// writes DIR/hicolor/NxN/apps/tarvol.png for N in 16 32 48 64 128 256 and
// DIR/hicolor/scalable/apps/tarvol.svg.
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <cstdio>

#include "shell/icon.h"

// Works through the PNG sizes in ascending order, then the SVG, making each folder just before its
// file. The first failure returns 1 and leaves the files already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarvol_makeicons DIR\n", stderr);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Gives the path without its extension, "16x16" becoming DIR/hicolor/16x16/apps/tarvol, or a
  // null string if the folder can't be made.
  const auto place = [&](const QString& folder) {
    const QString dir = out.filePath(QStringLiteral("hicolor/%1/apps").arg(folder));
    return QDir().mkpath(dir) ? dir + QStringLiteral("/tarvol") : QString();
  };
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString base = place(QStringLiteral("%1x%1").arg(size));
    QImageWriter writer(base + QStringLiteral(".png"), "png");
    // The empty test comes first, or a failed folder would put ".png" into the current directory.
    if (base.isEmpty() || !writer.write(TarvolIconImage(size))) {
      std::fprintf(stderr, "tarvol_makeicons: cannot write the %dx%d icon\n", size, size);
      return 1;
    }
  }
  QFile svg(place(QStringLiteral("scalable")) + QStringLiteral(".svg"));
  // QFile buffers, so a full disk may show only at the flush.
  if (!svg.open(QIODevice::WriteOnly) || svg.write(TarvolIconSvg()) < 0 || !svg.flush()) {
    std::fputs("tarvol_makeicons: cannot write the scalable icon\n", stderr);
    return 1;
  }
  return 0;
}
