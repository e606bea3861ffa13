// The control classes a template names, and the ones registered at run time.
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMetaType>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dialogparts.h"

namespace dialog_internal {

// Sorts template entries into kinds of control and supplies what plain Qt widgets do not. ClassOf
// reads an entry's class name and style; a name it does not know comes back as Registered, the
// case MakeRegisteredControl serves by creating the widget through Qt's meta-types. SimpleCombo
// steers its list from key presses filtered out of its edit, and QuitWatch filters the
// application's events to keep a shared flag raised while Quit is handled.
SimpleCombo::SimpleCombo(QWidget* parent)
    : QWidget(parent), edit(new QLineEdit), list(new QListWidget) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(edit);
  layout->addWidget(list, 1);
  list->setFocusPolicy(Qt::NoFocus);  // one tab stop: the edit; arrows move in the list
  setFocusProxy(edit);
  edit->installEventFilter(this);
}

bool SimpleCombo::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && list->count() > 0) {
      // With nothing selected either arrow picks row 0; otherwise it moves one row and stops at
      // the ends: of 3 rows, Down on row 2 gives 3, clamped back to 2.
      const int row = list->currentItem() && list->currentItem()->isSelected()
                          ? list->currentRow() + (key == Qt::Key_Up ? -1 : 1)
                          : 0;
      list->setCurrentRow(std::clamp(row, 0, list->count() - 1));
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void QuitWatch::Install() {
  static QPointer<QuitWatch> watch;
  QCoreApplication* app = QCoreApplication::instance();
  // The QPointer clears itself when the application deletes its child, so a later application gets
  // a new watch, while a repeated call adds no second filter.
  if (watch || !app) return;
  watch = new QuitWatch;
  watch->setParent(app);
  app->installEventFilter(watch);
}

bool QuitWatch::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::Quit || watched != QCoreApplication::instance() || quitting)
    return false;
  quitting = true;
  // A direct call to event() passes no event filters, so this does not re-enter here; returning
  // true then keeps Qt from delivering the same Quit twice.
  watched->event(e);  // the application's own handling, closing the windows
  quitting = false;
  return true;
}

ControlClass ClassOf(const ControlTemplate& c) {
  const std::string cls = c.className ? c.className : "";
  if (cls == "BorBtn")
    return (c.style & BS_BWCC_BITMAP) ? ControlClass::Picture : ControlClass::BorlandButton;
  if (cls == "BorRadio") return ControlClass::Radio;
  if (cls == "BorCheck") return ControlClass::CheckBox;
  if (cls == "BorShade") return ControlClass::Shade;
  if (cls == "Button") {
    // The button type is a number within the mask, not separate flags, so it is compared whole.
    switch (c.style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
        return ControlClass::CheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return ControlClass::Radio;
      case BS_GROUPBOX:
        return ControlClass::GroupBox;
      default:
        return ControlClass::PushButton;
    }
  }
  if (cls == "Edit") return ControlClass::Edit;
  if (cls == "Static") {
    const uint32_t ss = c.style & SS_TYPEMASK;
    return ss >= SS_BLACKRECT && ss <= SS_WHITEFRAME ? ControlClass::Frame : ControlClass::Label;
  }
  if (cls == "ListBox") return ControlClass::ListBox;
  if (cls == "ComboBox")
    return (c.style & CBS_TYPEMASK) == CBS_SIMPLE ? ControlClass::SimpleCombo
                                                  : ControlClass::DropCombo;
  if (cls == "ScrollBar") return ControlClass::ScrollBar;
  return ControlClass::Registered;
}

QWidget* MakeRegisteredControl(const ControlTemplate& c, QWidget* parent) {
  const std::string cls = c.className ? c.className : "";
  // The lookup is by pointer type: class "Foo" is found as "Foo*", whose meta-object is that of
  // Foo.
  const QMetaType type = QMetaType::fromName(QByteArray::fromStdString(cls) + '*');
  const QMetaObject* meta = type.isValid() ? type.metaObject() : nullptr;
  QObject* made = nullptr;
  // newInstance finds only an invokable constructor with these parameters, and gives null
  // otherwise.
  if (meta && meta->inherits(&QWidget::staticMetaObject))
    made = meta->newInstance(Q_ARG(QWidget*, parent), Q_ARG(int, c.id), Q_ARG(QString, ToQt(c.text)),
                             Q_ARG(uint, uint(c.style)));
  auto* w = qobject_cast<QWidget*>(made);
  if (!w) {
    delete made;
    return nullptr;
  }
  // A constructor may ignore its parent argument; the widget must still belong to the dialog.
  if (w->parentWidget() != parent) w->setParent(parent);
  return w;
}

}  // namespace dialog_internal
