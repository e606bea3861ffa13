// The style dialog (template 100, "Bit Button Style") and the editor's style call.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "trvbtn/trvbtn.h"

namespace {

using namespace trvbtn;

enum Kind { Edit, Radio, Check, OkButton, CancelButton, Label, Frame, VBar };

// The id becomes the widget's object name, by which item() finds it again; -1 marks decoration
// that is never looked up.
struct Item {
  int id;
  Kind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
};

// Frames first, so that they lie beneath; then the controls in tab order.
const Item kStyleDialog[] = {
    {-1, Frame, "", 2, 4, 123, 35},
    {-1, Frame, "", 2, 52, 67, 28},
    {-1, Frame, "", 76, 52, 49, 42},
    {-1, VBar, "", 133, 1, 2, 98},
    {100, Edit, "", 42, 8, 78, 12},
    {101, Edit, "", 42, 24, 78, 12},
    {105, Radio, "D&efault Button", 5, 54, 58, 10},
    {106, Radio, "&Push Button", 5, 68, 50, 10},
    {102, Check, "&Tab Stop", 78, 54, 43, 10},
    {103, Check, "&Disabled", 78, 68, 42, 10},
    {104, Check, "&Group", 78, 82, 32, 10},
    {1, OkButton, "OK", 141, 4, 32, 20},
    {2, CancelButton, "Cancel", 141, 37, 32, 20},
    {-1, Label, "Caption:", 4, 8, 32, 8},
    {-1, Label, "Control id:", 4, 24, 36, 8},
    {-1, Label, "Attributes", 76, 44, 49, 8},
    {-1, Label, "Button type", 2, 44, 67, 8},
};
// The dialog's size in dialog units, scaled by du() like the items.
const int kWidth = 183, kHeight = 99;
const int kTitleChars = CTLTITLE - 1;  // without the terminator
const int kIdChars = 80;

// An id that is missing or isn't a button counts as unchecked.
bool Checked(const BITBTNSTYLEDLG* d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d->item(id));
  return b && b->isChecked();
}

void SetChecked(BITBTNSTYLEDLG* d, int id, bool on) {
  if (auto* b = qobject_cast<QAbstractButton*>(d->item(id))) b->setChecked(on);
}

QLineEdit* EditOf(const BITBTNSTYLEDLG* d, int id) { return qobject_cast<QLineEdit*>(d->item(id)); }

}  // namespace

// Works in three passes: create the widgets, derive the scale from the font and their size hints,
// then place them. The scale needs the finished widgets, so nothing can be placed in the first
// pass.
BITBTNSTYLEDLG::BITBTNSTYLEDLG(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Bit Button Style"));
  setFont(QFont(QStringLiteral("Helvetica"), 8));
  std::vector<std::pair<QWidget*, const Item*>> placed;
  for (const Item& it : kStyleDialog) {
    const QString text = QString::fromLatin1(it.text);
    QWidget* w = nullptr;
    switch (it.kind) {
      case Edit: {
        auto* e = new QLineEdit(this);
        e->setMaxLength(it.id == 100 ? kTitleChars : kIdChars);
        w = e;
        break;
      }
      case Radio: w = new QRadioButton(text, this); break;
      case Check: w = new QCheckBox(text, this); break;
      case OkButton:
      case CancelButton: {
        auto* b = new QPushButton(text, this);
        b->setIcon(style()->standardIcon(it.kind == OkButton ? QStyle::SP_DialogOkButton
                                                             : QStyle::SP_DialogCancelButton));
        b->setDefault(it.kind == OkButton);
        // An auto-default button would become the default on getting focus; with this off, OK
        // stays the default.
        b->setAutoDefault(false);
        const int id = it.id;
        connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
        w = b;
        break;
      }
      case Label: w = new QLabel(text, this); break;
      case Frame:
      case VBar: {
        auto* f = new QFrame(this);
        f->setFrameStyle(it.kind == Frame ? (QFrame::Panel | QFrame::Sunken)
                                          : (QFrame::VLine | QFrame::Sunken));
        w = f;
        break;
      }
    }
    if (it.id != -1) w->setObjectName(QString::number(it.id));
    placed.push_back({w, &it});
  }
  // Dialog units from the font's average character, widened where this font's
  // texts (and the style's check marks) would not fit the old metrics.
  const QFontMetrics fm(font());
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters' width over 26 is twice the average, so adding 1 and halving rounds it; a
  // horizontal unit is a quarter of that. A width of 312 gives 12, then 6, then 1.5 pixels per
  // unit.
  unitX_ = (fm.horizontalAdvance(sample) / 26 + 1) / 2 / 4.0;
  unitY_ = fm.height() / 8.0;
  // One scale serves the whole dialog, so the widest need sets it and the layout keeps its
  // proportions. An OK button that wants 64 pixels for its 32 units raises it to 2.
  for (const auto& [w, it] : placed)
    if (it->kind != Edit && it->kind != Frame && it->kind != VBar && !QString(it->text).isEmpty())
      unitX_ = std::max(unitX_, w->sizeHint().width() / double(it->cx));
  for (const auto& [w, it] : placed) {
    // Both corners are scaled, not the size, so that items sharing an edge still meet after
    // rounding. QRect includes its bottom right point, hence the 1 taken off: at 1.5 pixels per
    // unit OK runs from 212 to 259.
    const QPoint a = du(it->x, it->y), b = du(it->x + it->cx, it->y + it->cy);
    w->setGeometry(QRect(a, b - QPoint(1, 1)));
  }
  const QPoint size = du(kWidth, kHeight);
  setFixedSize(size.x(), size.y());
}

QPoint BITBTNSTYLEDLG::du(int x, int y) const {
  return QPoint(int(std::lround(x * unitX_)), int(std::lround(y * unitY_)));
}

// Searches direct children only, so widgets nested inside a control can't match.
QWidget* BITBTNSTYLEDLG::item(int id) const {
  return id == -1 ? nullptr : findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Keeps the pointer for command(), so param and its CtlStyle must outlive the dialog's run. If
// either is null the controls stay as they were created.
void BITBTNSTYLEDLG::initDialog(PARAMREC* param) {
  param_ = param;
  if (!param || !param->CtlStyle) return;
  const CTLSTYLE& s = *param->CtlStyle;
  // strnlen stops at the end of the array if the title has no terminator.
  EditOf(this, 100)->setText(QString::fromLatin1(s.szTitle, int(strnlen(s.szTitle, CTLTITLE))));
  char id[kIdChars + 1] = {};
  // The callback's return value is ignored. The zeroed buffer and the forced last byte below keep
  // the text terminated whatever it writes.
  if (param->IdToStr) param->IdToStr(s.wId, id, sizeof id);
  else std::snprintf(id, sizeof id, "%u", unsigned(s.wId));
  id[kIdChars] = '\0';
  EditOf(this, 101)->setText(QString::fromLatin1(id));
  // The radio buttons share a parent, so checking one unchecks the other; any type but the default
  // push button shows as 106.
  SetChecked(this, (s.dwStyle & 0xf) == BS_DEFPUSHBUTTON ? 105 : 106, true);
  SetChecked(this, 102, s.dwStyle & WS_TABSTOP);
  SetChecked(this, 103, s.dwStyle & WS_DISABLED);
  SetChecked(this, 104, s.dwStyle & WS_GROUP);
}

// Cancel ends with 0 and leaves the caller's style untouched, OK writes the controls back and ends
// with 1, and other ids do nothing.
void BITBTNSTYLEDLG::command(int id) {
  if (id == 2) return done(0);
  if (id != 1) return;
  if (param_ && param_->CtlStyle) {
    CTLSTYLE& s = *param_->CtlStyle;
    const QByteArray title = EditOf(this, 100)->text().toLatin1().left(kTitleChars);
    // Clearing the whole array removes the rest of a longer old title and supplies the terminator,
    // as at most kTitleChars bytes are copied.
    std::memset(s.szTitle, 0, sizeof s.szTitle);
    std::memcpy(s.szTitle, title.constData(), size_t(title.size()));
    // Without a callback, text that isn't a number gives id 0.
    const QByteArray idText = EditOf(this, 101)->text().toLatin1().left(kIdChars);
    // The high word is the id; whether the text was understood (low word) is not asked.
    if (param_->StrToId) s.wId = uint16_t(param_->StrToId(idText.constData()) >> 16);
    else s.wId = uint16_t(idText.toUInt());
    // The style is built afresh from the controls, not merged into the old one: WS_VISIBLE is
    // always set, and bits with no control here are dropped.
    uint32_t style = WS_VISIBLE | (Checked(this, 105) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (Checked(this, 102)) style |= WS_TABSTOP;
    if (Checked(this, 103)) style |= WS_DISABLED;
    if (Checked(this, 104)) style |= WS_GROUP;
    s.dwStyle = style;
  }
  done(1);
}

// Escape and closing the window arrive here, and so end the same way as the Cancel button.
void BITBTNSTYLEDLG::reject() { command(2); }

// Returns 1 for OK, 0 for Cancel or a null style, and -1 when there is no QApplication to show
// widgets with. The style is changed in place, and only on OK.
extern "C" int BITBTNSTYLE(QWidget* hWnd, CTLSTYLE* hCtlStyle, LPFNSTRTOID StrToId,
                           LPFNIDTOSTR IdToStr) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  if (!hCtlStyle) return 0;
  PARAMREC param{hCtlStyle, StrToId, IdToStr};
  // Other code can run while the dialog is open and may delete the focused widget; the QPointer
  // then turns null and the focus isn't restored.
  QPointer<QWidget> focus = QApplication::focusWidget();
  BITBTNSTYLEDLG dlg(hWnd);
  dlg.initDialog(&param);
  const int result = dlg.exec();
  if (focus) focus->setFocus();
  return result;
}
