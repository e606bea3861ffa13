// The inside of a Dialog, shared by its three parts: building it from a template
// (dialogbuild.cpp), the control classes by name (dialogcontrols.cpp) and the
// operations on its controls by id (dialog.cpp). For platform/ alone.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace dialog_internal {

inline QString ToQt(const char* s) { return s ? QString::fromLatin1(s) : QString(); }
inline QString ToQt(const std::string& s) {
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
inline std::string FromQt(const QString& s) { return s.toLatin1().toStdString(); }

// A program's text shows from its beginning, as the old edit control showed it.
inline void ShowText(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

inline int Selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item && item->isSelected() ? list->currentRow() : -1;
}

// Control kinds the dialog tells apart.
enum class Kind {
  PushButton,
  CheckBox,
  Radio,
  GroupBox,
  Shade,
  Picture,
  Edit,
  Static,
  ListBox,
  ComboSimple,  // edit above a list that is always shown
  ComboDrop,    // QComboBox, editable or not
  ScrollBar,
  Custom,
};

// One control of a dialog.
struct DialogControl {
  int id;
  Kind kind;
  uint32_t style;
  QWidget* widget;
  QAbstractButton* button = nullptr;
  QLabel* label = nullptr;
  QLineEdit* edit = nullptr;
  QListWidget* list = nullptr;
  QComboBox* combo = nullptr;
  QButtonGroup* group = nullptr;
  bool sorted = false;
  QRect dlu;  // the template's place, in dialog units
};

// An edit field above a permanently shown list: the simple combo box.
class SimpleCombo : public QWidget {
 public:
  explicit SimpleCombo(QWidget* parent);
  // Up and Down in the edit step through the list, as the old combo box did.
  bool eventFilter(QObject* watched, QEvent* e) override;

  QLineEdit* edit;
  QListWidget* list;
};

// Tells while the application handles its Quit event, in which Qt closes every
// window and gives up quitting if one refuses.
class QuitWatch : public QObject {
 public:
  static inline bool quitting = false;

  static void Install();
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// What a template entry makes, told by its class name and style.
enum class ControlClass {
  Picture,      // "BorBtn" with BS_BWCC_BITMAP
  BorlandButton,  // "BorBtn": OK, Cancel and Help with their standard looks
  PushButton,
  CheckBox,
  Radio,
  GroupBox,
  Shade,        // "BorShade": a sunken frame or line
  Frame,        // "Static" rectangles and frames
  Label,
  Edit,
  ListBox,
  SimpleCombo,
  DropCombo,
  ScrollBar,
  Registered,   // a class registered at run time through Qt's meta-types
};

ControlClass ClassOf(const ControlTemplate& c);

// A control of a class registered at run time as "<name>*", made with
// (parent, id, text, style); null when no such class is registered.
QWidget* MakeRegisteredControl(const ControlTemplate& c, QWidget* parent);

}  // namespace dialog_internal

struct Dialog::Impl {
  using Control = dialog_internal::DialogControl;
  using Kind = dialog_internal::Kind;

  std::vector<Control> controls;  // template order
  QSize units;                    // average character width and height
  bool hasCancel = false;
  bool ended = false;
  int result = 0;
  bool released = false;
  int quiet = 0;  // >0 while the dialog itself changes a list: no notifications
  int pendingFocus = 0;
  bool hasPendingFocus = false;

  // The control an id names: the first in template order, a drawing-only one
  // (a shade sharing a button's id) only when nothing else has the id.
  const Control* find(int id) const {
    const Control* shade = nullptr;
    for (const Control& c : controls) {
      if (c.id != id) continue;
      if (c.kind != Kind::Shade && c.kind != Kind::Picture) return &c;
      if (!shade) shade = &c;
    }
    return shade;
  }
  const Control* findByWidget(const QObject* w) const {
    for (const Control& c : controls)
      if (c.widget == w) return &c;
    return nullptr;
  }
};
