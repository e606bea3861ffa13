// A dialog's life (modal or modeless, its end), its controls by id, its place on
// the desktop and its events. Building one from its template is dialogbuild.cpp.
#include "platform/dialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <cmath>

#include "model/formulasort.h"
#include "model/frontend.h"  // IDOK, IDCANCEL
#include "platform/dialogparts.h"
#include "platform/handles.h"

using namespace dialog_internal;

namespace {

struct Quiet {
  explicit Quiet(int& n) : n(n) { ++n; }
  ~Quiet() { --n; }
  int& n;
};

// Where a text goes in a sorted list: after every item that does not sort after it.
int SortedPosition(const QStringList& items, const QString& text) {
  const std::string t = FromQt(text);
  int pos = 0;
  for (const QString& item : items) {
    if (CompareFormulas(FromQt(item).c_str(), t.c_str()) > 0) break;
    ++pos;
  }
  return pos;
}

QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// What the user sees of a combo box's edit while the program changes its list:
// the text, and where they are typing in it.
struct KeptEdit {
  explicit KeptEdit(QComboBox* combo)
      : combo(combo->isEditable() ? combo : nullptr),
        text(combo->currentText()),
        cursor(combo->isEditable() ? combo->lineEdit()->cursorPosition() : 0) {}
  ~KeptEdit() {
    if (!combo || combo->currentText() == text) return;
    combo->setEditText(text);
    combo->lineEdit()->setCursorPosition(cursor);
  }
  QComboBox* combo;
  QString text;
  int cursor;
};

}  // namespace

Dialog::~Dialog() {
  // The controls die after this part of the dialog; nothing they send on the way
  // may reach a procedure that no longer exists.
  for (QObject* o : findChildren<QObject*>()) QObject::disconnect(o, nullptr, this, nullptr);
  if (!d_->released && WindowFromHandle(handle_) == this) ReleaseHandle(handle_);
  delete d_;
}

int Dialog::runModal(intptr_t param) {
  if (!ok_) return -1;
  modal_ = true;
  d_->ended = false;
  // Modal to its owner's windows, not to the whole program: the help window
  // stays usable while a dialog waits.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  initDialog(param);
  // A procedure may end the dialog while it initialises: it then never shows.
  if (d_->ended) return d_->result;
  exec();
  return d_->result;
}

bool Dialog::openModeless(intptr_t param) {
  if (!ok_) return false;
  modal_ = false;
  d_->ended = false;
  setModal(false);
  initDialog(param);
  if (d_->ended) return true;
  show();
  raise();
  activateWindow();
  return true;
}

void Dialog::end(int result) {
  d_->ended = true;
  d_->result = result;
  if (modal_) {
    done(result);
    return;
  }
  hide();
  if (!d_->released && WindowFromHandle(handle_) == this) ReleaseHandle(handle_);
  d_->released = true;
  deleteLater();
}

void Dialog::initDialog(intptr_t) {}

void Dialog::command(int id, int) {
  if (id == IDOK) end(1);
  if (id == IDCANCEL) end(0);
}

void Dialog::scroll(int, int) {}
void Dialog::activated(bool) {}
void Dialog::moved() {}
void Dialog::sysClose() { command(IDCANCEL, BN_CLICKED); }

QWidget* Dialog::item(int id) const {
  const Impl::Control* c = d_->find(id);
  return c ? c->widget : nullptr;
}

QLineEdit* Dialog::itemEdit(int id) const {
  const Impl::Control* c = d_->find(id);
  return c ? c->edit : nullptr;
}

void Dialog::setItemText(int id, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  const QString t = ToQt(text);
  if (c->edit) {
    ShowText(c->edit, t);
  } else if (c->kind == Kind::ComboDrop) {
    // A list without an edit shows the item of that text, if it has one.
    c->combo->setCurrentIndex(c->combo->findText(t, Qt::MatchFixedString));
  } else if (c->label) {
    c->label->setText(t);
  } else if (c->button) {
    c->button->setText(t);
  } else if (auto* box = qobject_cast<QGroupBox*>(c->widget)) {
    box->setTitle(t);
  } else if (c->widget->metaObject()->indexOfProperty("text") >= 0) {
    c->widget->setProperty("text", t);
  }
}

namespace {

// The text of a control, whatever its kind (a template: the control record is private).
template <class Control>
QString ControlText(const Control* c) {
  if (c->edit) return c->edit->text();
  if (c->kind == Kind::ComboDrop) return c->combo->currentText();
  if (c->label) return c->label->text();
  if (c->button) return c->button->text();
  if (auto* box = qobject_cast<QGroupBox*>(c->widget)) return box->title();
  if (c->widget->metaObject()->indexOfProperty("text") >= 0)
    return c->widget->property("text").toString();
  return {};
}

}  // namespace

std::string Dialog::itemText(int id, int maxChars) const {
  const Impl::Control* c = d_->find(id);
  if (!c || maxChars <= 0) return {};
  return FromQt(ControlText(c).left(maxChars));
}

bool Dialog::itemTextBelow(int id, char32_t limit) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return true;
  for (char32_t u : ControlText(c).toUcs4())
    if (u >= limit) return false;
  return true;
}

void Dialog::setChecked(int id, bool checked) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  if (c->button) {
    if (c->group && !checked && c->button->isChecked()) {
      // An exclusive group keeps one button checked unless told otherwise.
      c->group->setExclusive(false);
      c->button->setChecked(false);
      c->group->setExclusive(true);
    } else {
      c->button->setChecked(checked);
    }
  } else if (c->widget->metaObject()->indexOfProperty("checked") >= 0) {
    c->widget->setProperty("checked", checked);
  }
}

bool Dialog::isChecked(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return false;
  if (c->button) return c->button->isChecked();
  return c->widget->property("checked").toBool();
}

void Dialog::enableItem(int id, bool enabled) {
  if (QWidget* w = item(id)) w->setEnabled(enabled);
}

bool Dialog::isItemEnabled(int id) const {
  QWidget* w = item(id);
  return w && !w->testAttribute(Qt::WA_Disabled);
}

void Dialog::focusItem(int id) {
  QWidget* w = item(id);
  if (!w) return;
  if (isVisible()) {
    w->setFocus(Qt::OtherFocusReason);
  } else {
    d_->pendingFocus = id;
    d_->hasPendingFocus = true;
  }
}

void Dialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (d_->hasPendingFocus) {
    d_->hasPendingFocus = false;
    if (QWidget* w = item(d_->pendingFocus)) w->setFocus(Qt::OtherFocusReason);
  }
}

// --- Lists ---------------------------------------------------------------------------
// A drop-down combo box must not select or show an item by itself when one is
// added or removed, as QComboBox does; these operations keep its selection and
// its edit text as they were.

int Dialog::listAdd(int id, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  int pos = -1;
  if (c->list)
    pos = c->sorted ? SortedPosition(Items(c->list), ToQt(text)) : c->list->count();
  else if (c->combo)
    pos = c->sorted ? SortedPosition(Items(c->combo), ToQt(text)) : c->combo->count();
  else
    return -1;
  return listInsert(id, pos, text);
}

int Dialog::listInsert(int id, int index, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c || (!c->list && !c->combo)) return -1;
  const int count = listCount(id);
  if (index < 0) index = count;
  if (index > count) return -1;
  Quiet quiet(d_->quiet);
  if (c->list) {
    c->list->insertItem(index, ToQt(text));
  } else {
    const int selected = c->combo->currentIndex();
    const KeptEdit kept(c->combo);
    c->combo->insertItem(index, ToQt(text));
    c->combo->setCurrentIndex(selected < 0 ? -1 : selected + (index <= selected ? 1 : 0));
  }
  return index;
}

void Dialog::listDelete(int id, int index) {
  const Impl::Control* c = d_->find(id);
  if (!c || index < 0 || index >= listCount(id)) return;
  Quiet quiet(d_->quiet);
  if (c->list) {
    const int selected = Selected(c->list);
    delete c->list->takeItem(index);
    // The selection stays on its item; a deleted selected item leaves none.
    c->list->clearSelection();
    c->list->setCurrentRow(-1);
    if (selected >= 0 && selected != index) c->list->setCurrentRow(selected - (index < selected));
  } else {
    const int selected = c->combo->currentIndex();
    const KeptEdit kept(c->combo);
    c->combo->removeItem(index);
    c->combo->setCurrentIndex(selected < 0 || selected == index ? -1
                                                                : selected - (index < selected));
  }
}

int Dialog::listFindPrefix(int id, int start, const std::string& prefix) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  const int count = listCount(id);
  if (count <= 0) return -1;
  if (start < 0 || start >= count) start = -1;
  const QString p = ToQt(prefix);
  for (int k = 1; k <= count; ++k) {
    const int i = (start + k) % count;
    if (ToQt(listText(id, i)).startsWith(p, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

int Dialog::listCount(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  if (c->list) return c->list->count();
  if (c->combo) return c->combo->count();
  return -1;
}

std::string Dialog::listText(int id, int index) const {
  const Impl::Control* c = d_->find(id);
  if (!c || index < 0) return {};
  if (c->list)
    return index < c->list->count() ? FromQt(c->list->item(index)->text()) : std::string();
  if (c->combo)
    return index < c->combo->count() ? FromQt(c->combo->itemText(index)) : std::string();
  return {};
}

void Dialog::listReset(int id) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  Quiet quiet(d_->quiet);
  // As CB_RESETCONTENT did, a combo box loses the text of its edit field too.
  if (c->list) c->list->clear();
  if (c->combo) c->combo->clear();
  if (c->edit) c->edit->clear();
}

int Dialog::listSelection(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  if (c->list) return Selected(c->list);
  if (c->combo) return c->combo->currentIndex();
  return -1;
}

void Dialog::listSelect(int id, int index) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  Quiet quiet(d_->quiet);
  const int count = listCount(id);
  if (index >= count) return;
  if (c->list) {
    if (index < 0) {
      c->list->clearSelection();
      c->list->setCurrentRow(-1);
    } else {
      c->list->setCurrentRow(index);
      c->list->scrollToItem(c->list->item(index));
    }
    // A combo box shows the selected item in its edit field.
    if (c->edit) ShowText(c->edit, index < 0 ? QString() : c->list->item(index)->text());
  } else if (c->combo) {
    c->combo->setCurrentIndex(index < 0 ? -1 : index);
    if (c->edit) c->edit->setCursorPosition(0);
  }
}

// --- Place -------------------------------------------------------------------------

QRect Dialog::frameRect() const { return frameGeometry(); }

QPoint Dialog::clientOrigin() const { return mapToGlobal(QPoint(0, 0)); }

void Dialog::moveFrameTo(QPoint topLeft) { move(topLeft); }

void Dialog::setFrameRect(const QRect& r) {
  const QSize frame = frameGeometry().size() - geometry().size();
  move(r.topLeft());
  const QSize client = r.size() - frame;
  if (client.isValid() && !client.isEmpty()) setFixedSize(client);
}

QPoint Dialog::toPixels(int x, int y) const {
  // Rounded to the nearest pixel, halves away from zero, as MulDiv rounds.
  const auto scale = [](int v, int base, int div) {
    return int(std::lround(double(v) * base / div));
  };
  return QPoint(scale(x, d_->units.width(), 4), scale(y, d_->units.height(), 8));
}

QSize Dialog::baseUnits() const { return d_->units; }

// --- Events ------------------------------------------------------------------------

void Dialog::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::ActivationChange) activated(isActiveWindow());
}

void Dialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  moved();
}

void Dialog::closeEvent(QCloseEvent* e) {
  // The program quitting closes every window, and a dialog gives way. Otherwise
  // the close box asks the procedure, which decides whether to end.
  if (QuitWatch::quitting) {
    e->accept();
    return;
  }
  e->ignore();
  sysClose();
  // A dialog that ended has closed, and says so (close() returns true).
  if (d_->ended) e->accept();
}

void Dialog::reject() {
  if (d_->hasCancel) command(IDCANCEL, BN_CLICKED);
}

void Dialog::controlNotify(int id, int lParam) {
  const Impl::Control* c = d_->findByWidget(sender());
  command(c ? c->id : id, int((unsigned(lParam) >> 16) & 0xffff));
}

Dialog* DialogFromHandle(HWND h) { return WindowAs<Dialog>(h); }
