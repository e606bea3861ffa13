/*
 * Shows an attractor's constants and the coordinates of its active start point as rows of a slider
 * and number fields, and restarts the view as they change. A timer calls follow(), which refreshes
 * the rows or, when the set of values has changed, rebuilds them from keysNow(). User input goes
 * through change(), which records it for undo, and on to apply(), which writes the model; undo()
 * and redo() call apply() directly. Ranges and changes are stored by Key rather than by row, so
 * they outlive a rebuild. The view is held as a handle and looked up when needed.
 */
#include "shell/constantswnd.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "formula/formel.h"
#include "formula/samebits.h"
#include "model/changes.h"
#include "model/extern.h"
#include "model/fieldnumber.h"
#include "model/lifecycle.h"
#include "platform/handles.h"
#include "shell/dialogs.h"
#include "shell/viewwnd.h"

namespace {

// Follows the model this often, for what changed elsewhere.
constexpr int kFollowMs = 250;
constexpr int kNumberChars = 99;  // a field reads as much as a dialog's number field

std::string Text(const QLineEdit* e) { return e->text().left(kNumberChars).toLatin1().toStdString(); }

QString Number(double v) { return QString::fromLatin1(FormatFieldNumber(v)); }

// A slider's end to six significant digits: 2.1, not the 2.0999999999999996 that
// 1.4 + 0.7 gives.
double Rounded(double v) {
  // 2.0999999999999996 prints as 2.1 and is read back as the double nearest to 2.1. r starts as v,
  // so a text that did not read would leave the value unrounded.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  double r = v;
  ReadFieldNumber(text, r);
  return r;
}

// A new row's range: its value +/- 50 %, -1..1 about 0 (or a value that is not finite).
std::pair<double, double> RangeAbout(double v) {
  if (!std::isfinite(v) || v == 0) return {-1, 1};
  // 1.4 gives 0.7 to 2.1; the absolute value keeps the order for negatives, so -1.4 gives -2.1 to
  // -0.7. If rounding makes the ends meet, the unrounded ones are used.
  const double half = std::fabs(v) / 2;
  const double lo = Rounded(v - half), hi = Rounded(v + half);
  if (!(lo < hi)) return {v - half, v + half};
  return {lo, hi};
}

}  // namespace

// Constants sort before start coordinates. A start key compares by point and coordinate, not by
// letter, so its range and undo steps stay attached when the formula's letter changes.
bool ConstantsWindow::Key::operator<(const Key& o) const {
  if (start != o.start) return !start;
  if (start) return point != o.point ? point < o.point : coord < o.coord;
  return letter < o.letter;
}

bool ConstantsWindow::Key::operator==(const Key& o) const { return !(*this < o) && !(o < *this); }

ConstantsWindow* ConstantsWindow::Of(const ViewWindow* view) {
  if (!view || !view->handle()) return nullptr;
  QWidget* frame = WindowFromHandle(hwndFrame);
  if (!frame) return nullptr;
  // A closed window is hidden at once but deleted later, so the visibility test keeps it from
  // being found again.
  for (ConstantsWindow* w : frame->findChildren<ConstantsWindow*>(Qt::FindDirectChildrenOnly))
    if (w->view_ == view->handle() && w->isVisible()) return w;
  return nullptr;
}

ConstantsWindow* ConstantsWindow::Open(ViewWindow* view) {
  if (!view || !view->handle() || !WindowFromHandle(hwndFrame)) return nullptr;
  ConstantsWindow* w = Of(view);
  if (!w) {
    w = new ConstantsWindow(view);
    // It closes with its view, whose slot may serve another view next.
    connect(view, &ViewWindow::closing, w, &QWidget::close);
    w->show();
  }
  w->raise();
  w->activateWindow();
  return w;
}

ConstantsWindow::ConstantsWindow(ViewWindow* view)
    : QWidget(WindowFromHandle(hwndFrame), Qt::Tool), view_(view->handle()) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  auto* rows = new QWidget(this);
  grid_ = new QGridLayout(rows);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setColumnStretch(2, 1);
  outer->addWidget(rows);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->hide();
  outer->addWidget(message_);
  outer->addStretch(1);
  connect(&follow_, &QTimer::timeout, this, &ConstantsWindow::follow);
  follow_.start(kFollowMs);
  // Fills the rows now rather than at the first tick, so that the size hint below counts them.
  follow();
  resize(sizeHint().expandedTo(QSize(560, 0)));
}

// Looked up anew on each call: null once the view is gone or its attractor's slot is no longer in
// use.
attraktor* ConstantsWindow::attractor() const {
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return nullptr;
  const uint16_t wAttr = view->state().wAttr;
  return AttractorInUse(wAttr) ? &Attractor[wAttr] : nullptr;
}

std::vector<ConstantsWindow::Key> ConstantsWindow::keysNow() const {
  std::vector<Key> keys;
  const attraktor* a = attractor();
  if (!a) return keys;
  for (int n = 0;; ++n) {
    const char c = GETCONSTANT(a->hVarConstList, n);
    if (!c) break;
    Key k;
    k.letter = c;
    keys.push_back(k);
  }
  const uint16_t point = a->wActStart < kMaxStarts ? a->wActStart : 0;
  const int dims = std::min<int>(a->wDimension, kCoords);
  for (int i = 0; i < dims; ++i) {
    Key k;
    k.start = true;
    k.coord = i;
    k.point = point;
    k.letter = a->formel[i][0];
    keys.push_back(k);
  }
  return keys;
}

// False, with v untouched, when the attractor is gone or the start cell lies outside the table;
// addRow() relies on that for its default of 0.
bool ConstantsWindow::read(const Key& key, double& v) const {
  const attraktor* a = attractor();
  if (!a) return false;
  if (key.start) {
    if (key.point >= kMaxStarts || key.coord >= kCoords) return false;
    v = a->dStart[key.point * kCoords + key.coord];
  } else {
    v = GETVALUE(a->hVarConstList, key.letter);
  }
  return true;
}

void ConstantsWindow::follow() {
  followTitle();
  const std::vector<Key> keys = keysNow();
  // Key equality ignores the letter of a start coordinate, but the row's label shows it, so the
  // letters are compared as well.
  bool same = keys.size() == rows_.size();
  for (size_t i = 0; same && i < keys.size(); ++i)
    same = keys[i] == rows_[i].key && keys[i].letter == rows_[i].key.letter;
  if (!same) return rebuild(keys);
  for (int r = 0; r < rowCount(); ++r) showRow(r);
}

void ConstantsWindow::followTitle() {
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return;
  const QString title = TitleAfterView(*view, QStringLiteral("Constants of"));
  if (windowTitle() != title) setWindowTitle(title);
}

// Rows are replaced together, never singly, because the connections made in addRow() hold row
// indexes. ranges_ and changes_ are left alone.
void ConstantsWindow::rebuild(const std::vector<Key>& keys) {
  for (Row& row : rows_) {
    for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.low),
                       static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.high),
                       static_cast<QWidget*>(row.value)}) {
      w->blockSignals(true);  // a field losing the focus says nothing now
      delete w;
    }
  }
  rows_.clear();
  delete startHeading_;
  startHeading_ = nullptr;
  for (const Key& k : keys) addRow(k);
  for (int r = 0; r < rowCount(); ++r) showRow(r);
}

void ConstantsWindow::addRow(const Key& key) {
  int line = rowCount() + (startHeading_ ? 1 : 0);
  if (key.start && !startHeading_) {
    startHeading_ = new QLabel(QStringLiteral("Start Point #%1").arg(key.point), this);
    grid_->addWidget(startHeading_, line++, 0, 1, 5);
  }
  Row row;
  row.key = key;
  const QString letter = QString(QLatin1Char(key.letter));
  const QString name = key.start ? QStringLiteral("start ") + letter : letter;
  row.label = new QLabel(letter, this);
  row.label->setAccessibleName(name);
  row.slider = new QSlider(Qt::Horizontal, this);
  row.slider->setRange(0, kSliderSteps);
  row.slider->setAccessibleName(name);
  row.slider->installEventFilter(this);
  row.label->setBuddy(row.slider);
  // The fields as wide as their numbers ("%lf", or the shortest exact text of
  // 17 digits); the slider takes the rest.
  auto edit = [&](const QString& what, const char* widest) {
    auto* e = new QLineEdit(this);
    e->setAccessibleName(name + QLatin1Char(' ') + what);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 16);
    e->installEventFilter(this);
    return e;
  };
  row.low = edit(QStringLiteral("from"), "-00.000000");
  row.high = edit(QStringLiteral("to"), "-00.000000");
  row.value = edit(QStringLiteral("value"), "-0.12345678901234567");
  row.slider->setMinimumWidth(160);
  row.low->setToolTip(QStringLiteral("The slider's left end"));
  row.high->setToolTip(QStringLiteral("The slider's right end"));
  // Tab goes along the row as it reads, then on to the next row.
  if (!rows_.empty()) QWidget::setTabOrder(rows_.back().value, row.low);
  QWidget::setTabOrder(row.low, row.slider);
  QWidget::setTabOrder(row.slider, row.high);
  QWidget::setTabOrder(row.high, row.value);
  grid_->addWidget(row.label, line, 0);
  grid_->addWidget(row.low, line, 1);
  grid_->addWidget(row.slider, line, 2);
  grid_->addWidget(row.high, line, 3);
  grid_->addWidget(row.value, line, 4);
  // A range is made only for a key that has none yet, so one the user has set survives a rebuild.
  if (!ranges_.count(key)) {
    double v = 0;
    read(key, v);
    ranges_[key] = RangeAbout(v);
  }
  const int r = rowCount();
  rows_.push_back(row);
  connect(row.slider, &QSlider::valueChanged, this, [this, r](int p) { sliderMoved(r, p); });
  connect(row.slider, &QSlider::sliderReleased, this, [this] {
    // The drag is over: its change is complete, the next one is a new step.
    if (done_ > 0) changes_[done_ - 1].dragging = false;
  });
  connect(row.value, &QLineEdit::editingFinished, this, [this, r] { valueTyped(r); });
  connect(row.low, &QLineEdit::editingFinished, this, [this, r] { rangeTyped(r, false); });
  connect(row.high, &QLineEdit::editingFinished, this, [this, r] { rangeTyped(r, true); });
}

int ConstantsWindow::rowOf(const Key& key) const {
  for (int r = 0; r < rowCount(); ++r)
    if (rows_[size_t(r)].key == key) return r;
  return -1;
}

// The ends are returned as they are, not computed, so rounding cannot make the last step miss hi.
// Halfway along 0.7 to 2.1 lies 1.4.
double ConstantsWindow::valueAt(int r, int p) const {
  const auto [lo, hi] = ranges_.at(rows_[size_t(r)].key);
  if (p >= kSliderSteps) return hi;
  if (p <= 0) return lo;
  return lo + (hi - lo) * p / kSliderSteps;
}

void ConstantsWindow::showRow(int r) {
  Row& row = rows_[size_t(r)];
  double v;
  if (!read(row.key, v)) return;
  const auto [lo, hi] = ranges_[row.key];
  // setValue() below emits valueChanged at once; with showing_ set, sliderMoved() ignores it, and
  // the model's exact value is not replaced by that of the nearest slider step.
  showing_ = true;
  // A field being typed in keeps what the user has typed.
  const auto set = [](QLineEdit* e, double x) {
    const QString text = Number(x);
    if (!e->hasFocus() && e->text() != text) {
      e->setText(text);
      e->setCursorPosition(0);
    }
  };
  set(row.value, v);
  set(row.low, lo);
  set(row.high, hi);
  // A slider being dragged is left to the user. Otherwise v = 1.4 in 0.7 to 2.1 gives t = 0.5, the
  // middle; a value outside the range sits at the nearer end, and a t that is not finite goes to
  // the left end.
  if (!row.slider->isSliderDown()) {
    const double t = (v - lo) / (hi - lo);
    const int p = std::isfinite(t) ? int(std::lround(std::clamp(t, 0.0, 1.0) * kSliderSteps)) : 0;
    // The value a position stands for stays with the slider where it is.
    if (!SameBits(valueAt(r, row.slider->value()), v)) row.slider->setValue(p);
  }
  showing_ = false;
}

void ConstantsWindow::sliderMoved(int r, int p) {
  if (showing_ || r >= rowCount()) return;
  change(r, valueAt(r, p), rows_[size_t(r)].slider->isSliderDown());
}

void ConstantsWindow::valueTyped(int r) {
  if (r >= rowCount()) return;
  Row& row = rows_[size_t(r)];
  double v;
  if (!ReadFieldNumber(Text(row.value), v)) {
    say(QStringLiteral("\"%1\" is not a number: %2 keeps its value.")
            .arg(row.value->text().left(40), QString(QLatin1Char(row.key.letter))));
    // showRow() does not touch a focused field, so the focus goes first and the old value can
    // return.
    row.value->clearFocus();
    showRow(r);
    return;
  }
  say(QString());
  // A value beyond the range widens it.
  auto& range = ranges_[row.key];
  range.first = std::min(range.first, v);
  range.second = std::max(range.second, v);
  double now;
  if (read(row.key, now) && SameBits(now, v)) return showRow(r);
  change(r, v, false);
}

void ConstantsWindow::rangeTyped(int r, bool high) {
  if (r >= rowCount()) return;
  Row& row = rows_[size_t(r)];
  QLineEdit* field = high ? row.high : row.low;
  auto& range = ranges_[row.key];
  double v;
  const bool read = ReadFieldNumber(Text(field), v);
  const double lo = high ? range.first : v, hi = high ? v : range.second;
  // Written as !(lo < hi) so that NaN is refused too. The width must be finite because valueAt()
  // and showRow() compute with it. A left end of 2.5 against a right end of 2.1 is refused and the
  // old end shown again.
  if (!read || !(lo < hi) || !std::isfinite(hi - lo)) {
    say(QStringLiteral("The slider of %1 needs a left end below its right end, both numbers.")
            .arg(QLatin1Char(row.key.letter)));
    field->setText(Number(high ? range.second : range.first));
    return;
  }
  say(QString());
  (high ? range.second : range.first) = v;
  field->setText(Number(v));
  field->setCursorPosition(0);
  showRow(r);
}

void ConstantsWindow::say(const QString& text) {
  message_->setText(text);
  message_->setVisible(!text.isEmpty());
}

QString ConstantsWindow::message() const { return message_->text(); }

// changes_ holds the applied changes first, done_ of them, and then those undone. A drag is folded
// into one entry, which keeps its first before and its latest after: 1.4 to 1.5 to 1.6 undoes
// straight to 1.4.
void ConstantsWindow::change(int r, double v, bool dragging) {
  const Key key = rows_[size_t(r)].key;
  double before;
  if (!read(key, before) || SameBits(before, v)) return;
  changes_.resize(done_);  // a new change ends the way forward
  if (dragging && done_ > 0 && changes_[done_ - 1].dragging && changes_[done_ - 1].key == key) {
    changes_[done_ - 1].after = v;
  } else {
    changes_.push_back({key, before, v, dragging});
    done_ = changes_.size();
  }
  apply(key, v);
}

void ConstantsWindow::undo() {
  if (!canUndo()) return;
  const Change& c = changes_[--done_];
  apply(c.key, c.before);
}

void ConstantsWindow::redo() {
  if (!canRedo()) return;
  const Change& c = changes_[done_++];
  apply(c.key, c.after);
}

void ConstantsWindow::apply(const Key& key, double v) {
  ViewWindow* view = ViewFromHandle(view_);
  attraktor* a = attractor();
  if (!view || !a) return;
  const uint16_t wAttr = view->state().wAttr;
  // The run of the attractor stops before its list changes under it.
  if (a->bStatus != kIdle) {
    // bStatus is the handle of the view that is drawing, which may be another view of the same
    // attractor.
    if (ViewWindow* drawing = ViewFromHandle(HWND(a->bStatus))) drawing->drawStop();
  }
  if (key.start) {
    if (key.point >= kMaxStarts || key.coord >= kCoords) return;
    a->dStart[key.point * kCoords + key.coord] = v;
  } else {
    SETVALUE(a->hVarConstList, key.letter, v);
  }
  // The value must be in the model before the command dialog is refreshed and the view restarted.
  NoteModelChange();
  RefreshCommandValues(wAttr);
  view->restartLive();
  // Undo may reach a value that has no row now, such as a coordinate of start point 0 while point
  // 1 is shown; it is written all the same.
  const int r = rowOf(key);
  if (r >= 0) showRow(r);
}

bool ConstantsWindow::stepKey(QKeyEvent* k) {
  const QKeyCombination combo = k->keyCombination();
  if (combo == QKeyCombination(Qt::CTRL, Qt::Key_Z)) {
    undo();
  } else if (combo == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
    redo();
  } else {
    return false;
  }
  return true;
}

bool ConstantsWindow::eventFilter(QObject* watched, QEvent* e) {
  // The fields' own undo gives way to the window's: Ctrl+Z steps through its
  // changes wherever the focus is in it.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QKeyCombination combo = k->keyCombination();
    if (combo == QKeyCombination(Qt::CTRL, Qt::Key_Z) ||
        combo == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
      // Accepting the ShortcutOverride makes Qt deliver the keys as a KeyPress instead of a
      // shortcut. Only the KeyPress acts, so one press makes one step.
      if (e->type() == QEvent::KeyPress) stepKey(k);
      e->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void ConstantsWindow::keyPressEvent(QKeyEvent* e) {
  if (!stepKey(e)) QWidget::keyPressEvent(e);
}
