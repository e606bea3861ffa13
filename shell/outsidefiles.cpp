/*
 * Opens files handed over from outside, batch by batch. open queues a batch and, unless a call
 * further up the stack is already at work, empties the queue; openOne checks and reads each file,
 * and KindOfFile picks the loader for its bytes. stop empties the queue and ends the loop before
 * its next file.
 */
#include "shell/outsidefiles.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "model/atomicfile.h"
#include "model/extern.h"
#include "model/files.h"
#include "model/frontend.h"
#include "platform/handles.h"
#include "platform/messagebox.h"

namespace {

bool StartsWith(std::span<const uint8_t> bytes, const char* magic) {
  const size_t n = std::strlen(magic);
  // The length is tested first, so that memcmp does not read past a short file: five bytes "WINFO"
  // do not match "WINFOR".
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

// The batch's box names the file above the text.
void CannotOpen(const char* reason) {
  const std::string text = "Unable to open file!\n" + std::string(reason);
  UI().messageBox(hwndFrame, text.c_str(), "Error", MB_OK);
}

}  // namespace

// The suffix outranks the contents: "a.FOR" is taken as formulas whatever it holds, while "a.txt"
// is so only if it begins with one of the two marks.
OutsideKind KindOfFile(const QString& path, std::span<const uint8_t> bytes) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("for")) return OutsideKind::kFormulas;
  if (suffix == QLatin1String("spz")) return OutsideKind::kSpecification;
  return StartsWith(bytes, "WINFOR") || StartsWith(bytes, "TRVFOR") ? OutsideKind::kFormulas
                                                                    : OutsideKind::kSpecification;
}

QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile());
  return files;
}

void OutsideFiles::open(const QStringList& paths) {
  if (stopped_ || paths.isEmpty()) return;
  waiting_.push_back(paths);
  if (busy_) return;  // the loop below, further up the stack, takes them
  busy_ = true;
  while (!waiting_.empty() && !stopped_) {
    const QStringList batch = waiting_.front();
    // Copied and removed before any file is opened, because a nested open may add to the queue and
    // stop may clear it meanwhile.
    waiting_.pop_front();
    MessageBatch boxes;
    for (const QString& given : batch) {
      if (stopped_) break;
      const QString path = QFileInfo(given).absoluteFilePath();
      boxes.about(path.toStdString());
      openOne(path);
    }
    if (!stopped_) boxes.show(WindowFromHandle(hwndFrame));
  }
  busy_ = false;
}

void OutsideFiles::stop() {
  stopped_ = true;
  waiting_.clear();
}

void OutsideFiles::openOne(const QString& given) {
  // Open's dialog gives whole names; so Save later writes where the file came from
  // whatever the working folder.
  const QFileInfo info(given);
  const QString path = info.absoluteFilePath();
  if (!info.exists()) return CannotOpen("No such file.");
  // A FIFO or a device could keep the window waiting for ever.
  if (!info.isFile()) return CannotOpen("Not a regular file.");
  std::vector<uint8_t> bytes;
  const std::string name = path.toStdString();
  // The kind is not yet known, so the larger of the two size limits applies to the read.
  if (!ReadWholeFile(name, bytes, std::max(kSpzLongestBytes, kForLongestBytes)))
    return CannotOpen(std::strerror(errno));
  if (KindOfFile(path, bytes) == OutsideKind::kFormulas)
    LoadFormulaData(hwndFrame, name, bytes);
  else
    LoadSpecificationData(name, bytes);
}
