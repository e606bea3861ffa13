// Files that come from outside the program: named on its command line or dropped
// on the frame. An attractor file (.spz) opens as Attractor / Open... opens the
// file its dialog returns; a formula file (.for) replaces the collection as the
// collection's Load does; each with the same refusals and messages, but those of
// one batch (the command line's files, or one drop) gathered into one box that
// names each file above its text (MessageBatch). A name that cannot be read
// (missing, a folder, not a regular file, no permission) is listed there too.
// Every file is taken, one after the other, whatever happened to the ones before.
#pragma once

#include <QStringList>
#include <cstdint>
#include <deque>
#include <span>

class QMimeData;

enum class OutsideKind { kSpecification, kFormulas };

// How a file is taken: ".for" (any case) as formulas, ".spz" as an attractor; any
// other name by its first bytes ("WINFOR" or "TRVFOR": formulas), else as an
// attractor, whose load then says what is wrong with it.
OutsideKind KindOfFile(const QString& path, std::span<const uint8_t> bytes);

// The local files among dropped data, in order; empty when there are none.
QStringList DroppedFiles(const QMimeData* data);

// The queue of batches of files to open. A batch that arrives while one is being
// opened (a box runs an event loop) waits its turn.
class OutsideFiles {
 public:
  void open(const QStringList& paths);
  // The program is ending: what waits is dropped, and nothing opens any more.
  void stop();

 private:
  void openOne(const QString& path);

  std::deque<QStringList> waiting_;
  bool busy_ = false;
  bool stopped_ = false;
};
