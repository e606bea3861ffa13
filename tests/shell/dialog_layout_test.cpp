// The attractor, formula, settings and error dialogs at the desktop's font and at
// larger ones: every text fits its control, no two controls overlap, all lie
// inside the dialog.
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "modal_driver.h"
#include "shell/dialogs.h"

namespace {

struct Entry {
  const char* name;
  int (*open)(QWidget*);
};
const Entry kDialogs[] = {{"Attraktor", AttractorDialog},
                          {"Formeldialog", FormulaDialog},
                          {"Settings", SettingsDialog},
                          {"ErrorDlg", ErrorDialog}};

class DialogLayoutTest : public DialogTest {};

// The visible text a control shows, empty when it shows none.
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

// The shades: frames and lines that may lie over other controls.
bool IsDecoration(QWidget* w) { return w->metaObject() == &QFrame::staticMetaObject; }

// Controls that share more than the one pixel line that rounding the template's
// units can give two neighbours.
bool Overlap(const QRect& a, const QRect& b) {
  const QRect common = a.intersected(b);
  return common.width() > 1 && common.height() > 1;
}

TEST_F(DialogLayoutTest, TextsFitAndControlsDoNotOverlap) {
  NewAttractor(1);
  std::snprintf(Attractor[ActAttraktor].formel[0], kFormulaField, "x=y+1-a*x^2");
  Attractor[ActAttraktor].wDimension = 1;
  std::strcpy(error_dlg_text, "Error(s) in:\n-> Points!\n");
  const QFont desktop = QApplication::font();
  for (const qreal points : {desktop.pointSizeF(), 12.0, 16.0})
  for (const Entry& e : kDialogs) {
    QFont font = desktop;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    std::vector<std::string> faults;
    DriveModal([&] { return e.open(owner()); }, [&](Dialog& d) {
      std::vector<QWidget*> controls;
      for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) controls.push_back(w);
      const QRect inside = d.rect();
      for (QWidget* w : controls) {
        const QString text = TextOf(w);
        const QString where = text.isEmpty() ? QString(w->metaObject()->className()) : text;
        if (!inside.contains(w->geometry()) && !IsDecoration(w))
          faults.push_back("outside the dialog: " + where.toStdString());
        if (!text.isEmpty()) {
          const QFontMetrics fm(w->font());
          const QSize need = fm.size(0, text);
          if (need.width() > w->width() || need.height() > w->height())
            faults.push_back("cut: " + text.toStdString());
        }
      }
      for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
          if (!IsDecoration(controls[i]) && !IsDecoration(controls[j]) &&
              Overlap(controls[i]->geometry(), controls[j]->geometry()))
            faults.push_back("overlap: " + TextOf(controls[i]).toStdString() + " / " +
                             TextOf(controls[j]).toStdString() + " (" +
                             controls[i]->metaObject()->className() + ", " +
                             controls[j]->metaObject()->className() + ")");
      d.end(1);
    });
    QApplication::setFont(desktop);
    EXPECT_TRUE(faults.empty()) << e.name << " at " << points << " points:\n  " << [&] {
      std::string all;
      for (const std::string& f : faults) all += f + "\n  ";
      return all;
    }();
  }
}

}  // namespace
