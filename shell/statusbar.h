// The frame's status bar: what the active document window (a view or a density
// window) is drawing and how far it has come, with its pace in steps per second.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>

class QMdiArea;
class QStatusBar;
class QWidget;

// What a document window is doing now.
struct DrawingProgress {
  bool drawing = false;   // a run in progress (a density window: accumulating)
  const char* state = "idle";  // said instead of the progress while not drawing
  uint64_t done = 0;      // units done of total; total 0 counts without an end
  uint64_t total = 0;
  const char* unit = "";  // "points", "columns", "steps"
  uint64_t steps = 0;     // steps computed so far in this run; the pace follows it
};

// A document window that reports its progress.
class ProgressSource {
 public:
  virtual ~ProgressSource() = default;
  virtual DrawingProgress progress() const = 0;
  // While this window does not draw, the document window whose run the status bar
  // shows instead, if that one draws (a paused density window: its view); null
  // for none.
  virtual const QWidget* drawingInstead() const { return nullptr; }
};

// "title: drawing, 1,200 of 5,000 points, 3.40 M steps/s", "title: paused, 5,000 steps"
// (a run that stands still says how far it came), or "title: idle".
// A pace below 0 is not known yet and left out.
QString StatusText(const QString& title, const DrawingProgress& p, double stepsPerSecond);

// Reads the active document window of area a few times a second and shows its
// progress (or that of the window it names while it does not draw and that one
// does); nothing while none is active or it reports none.
class DrawingStatus : public QObject {
  Q_OBJECT

 public:
  DrawingStatus(QStatusBar* bar, QMdiArea* area);

  // One reading, as the timer takes it.
  void refresh();
  QString text() const;

 private:
  struct Sample {
    qint64 ms;
    uint64_t steps;
  };
  double pace(const QWidget* source, uint64_t steps);

  QStatusBar* bar_;
  QMdiArea* area_;
  QTimer timer_;
  QElapsedTimer clock_;
  QPointer<const QWidget> source_;  // whose samples these are
  std::deque<Sample> samples_;      // the last second or so of them
};
