// The constants window of a view ("NAME: Constants of VIEW"): a modeless tool
// window beside the frame with one row per constant of the view's attractor and
// one per coordinate of its active start point. A row has the letter, a slider
// over an editable range (its two ends) and the exact value, written as the
// dialogs write numbers (model/fieldnumber.h).
//
// Moving a slider or typing a value sets it, as the command dialog's transfer
// would and nothing else, then draws the view again at once (a quick threaded
// pass first, the ticks refining it), lets its density window follow at once and
// shows the new values in an open command dialog. Ctrl+Z and Ctrl+Shift+Z step
// back and forth through the window's changes; one slider drag is one change.
//
// A slider has kSliderSteps steps: position p of a range [lo, hi] stands for
// lo + (hi - lo) * p / kSliderSteps, hi itself at the last step. A new row's range
// is its value +/- 50 % (the ends to six digits), or -1..1 at 0; a typed value beyond it widens it. The
// window follows the model four times a second (values changed elsewhere, the
// constants after a new parse, another active start point) and closes with its
// view.
#pragma once

#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

#include "model/wglobal.h"

class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSlider;
class ViewWindow;

class ConstantsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSliderSteps = 1000;

  // The constants window of view: the one it has, or a new one, shown and raised.
  static ConstantsWindow* Open(ViewWindow* view);
  // The constants window view has open, or null.
  static ConstantsWindow* Of(const ViewWindow* view);

  HWND viewHandle() const { return view_; }

  // The rows, constants first in the list's order, then the start coordinates.
  int rowCount() const { return int(rows_.size()); }
  // Row r's letter: a constant's, or the variable of a start coordinate.
  char letter(int r) const { return rows_[size_t(r)].key.letter; }
  bool isStart(int r) const { return rows_[size_t(r)].key.start; }
  QSlider* slider(int r) const { return rows_[size_t(r)].slider; }
  QLineEdit* valueField(int r) const { return rows_[size_t(r)].value; }
  QLineEdit* lowField(int r) const { return rows_[size_t(r)].low; }
  QLineEdit* highField(int r) const { return rows_[size_t(r)].high; }
  // The value slider position p of row r stands for.
  double valueAt(int r, int p) const;
  // What the window last had to say about a field it could not read (empty: all well).
  QString message() const;

  // Ctrl+Z and Ctrl+Shift+Z: the value before the last change, and back again.
  void undo();
  void redo();
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < changes_.size(); }

  // Follows the model: rows for the constants and start point it has now, values
  // changed elsewhere, the title.
  void follow();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  explicit ConstantsWindow(ViewWindow* view);

  // A constant by its letter, or coordinate `coord` (its letter the formula's
  // variable) of start point `start`.
  struct Key {
    bool start = false;
    char letter = 0;
    int coord = 0;
    uint16_t point = 0;
    bool operator<(const Key& o) const;
    bool operator==(const Key& o) const;
  };
  struct Row {
    Key key;
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* value = nullptr;
    QLineEdit* low = nullptr;
    QLineEdit* high = nullptr;
  };
  struct Change {
    Key key;
    double before, after;
    bool dragging;  // made by a slider still held: the drag's next moves join it
  };

  attraktor* attractor() const;
  std::vector<Key> keysNow() const;
  void rebuild(const std::vector<Key>& keys);
  void addRow(const Key& key);
  // The model's value of key; false when the model has no such value now.
  bool read(const Key& key, double& v) const;
  // Sets key to v as the user asked, recorded as a change unless it is the same.
  void change(int r, double v, bool dragging);
  // Puts v into the model and restarts what shows it.
  void apply(const Key& key, double v);
  void showRow(int r);  // the row's fields and slider from the model
  int rowOf(const Key& key) const;
  void sliderMoved(int r, int p);
  void valueTyped(int r);
  void rangeTyped(int r, bool high);
  void say(const QString& text);
  // Ctrl+Z, Ctrl+Shift+Z: true when k was one of them.
  bool stepKey(QKeyEvent* k);
  void followTitle();

  HWND view_ = 0;
  QGridLayout* grid_ = nullptr;
  QLabel* startHeading_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<Row> rows_;
  std::map<Key, std::pair<double, double>> ranges_;  // each row's [lo, hi], kept across rebuilds
  std::vector<Change> changes_;
  size_t done_ = 0;  // changes_[0..done_) are in effect
  bool showing_ = false;  // fields being set by the window, not the user
  QTimer follow_;
};
