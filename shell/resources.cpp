/*
 * Supplies the frame with its menu, shortcuts and icon, and keeps the directory of dialog
 * templates. The menu and accelerator tables are built on first use and shared as constant
 * references afterwards; the frame turns both into the same command ids. Templates enter the
 * directory during static initialisation and are looked up by name when a dialog is opened.
 */
#include "shell/resources.h"

#include <QImage>
#include <QPixmap>
#include <QString>

#include "platform/dialog.h"
#include "shell/icon.h"

// The order of the pop-ups matters: kAttractorPopup and kWindowPopup index them as 0 and 4, so a
// pop-up inserted before &Window must move those constants too.
const std::vector<MenuPopup>& TarvolMenu() {
  static const std::vector<MenuPopup> menu = {
      {"&Attractor",
       {{kCmdNew, "&New"},
        {kCmdOpen, "&Open..."},
        {kCmdClose, "&Close"},
        {kCmdCloseAll, "Clos&e all"},
        {kCmdSave, "&Save"},
        {kCmdSaveAs, "Save &as..."},
        {kCmdSaveAll, "Save a&ll"},
        {0, nullptr},
        {kCmdModify, "&Modify"},
        {0, nullptr},
        {kCmdExit, "E&xit"},
        {0, nullptr}}},
      {"&Edit", {{kCmdSettings, "Settings..."}}},
      {"&Formula", {{kCmdFormula, "&Modify"}}},
      {"&Visualize",
       {{kCmdBifurcation, "&Bifurcation\tCtrl+B"},
        {kCmd2D, "&2D-Attractor"},
        {kCmd3D, "&3D-Attractor"}}},
      {"&Window",
       {{kCmdMaximize, "&Maximize"},
        {kCmdRestore, "&Restore"},
        {kCmdNext, "&Next"},
        {kCmdClose, "C&lose all"},
        {0, nullptr},
        {kCmdTile, "&Tile\tCtrl+T"},
        {kCmdCascade, "&Cascade\tCtrl+C"},
        {kCmdArrangeIcons, "&Arrange icons"}}},
      {"&Help", {{kCmdHelpIndex, "In&dex"}, {kCmdInfo, "&Info"}}},
  };
  return menu;
}

const std::vector<Accelerator>& MDIMenu() {
  static const std::vector<Accelerator> table = {
      {QKeyCombination(Qt::ShiftModifier, Qt::Key_F8), kCmdNew},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_T), kCmdTile},
      {QKeyCombination(Qt::ControlModifier, Qt::Key_C), kCmdCascade},
      // The menu names Ctrl+B as the shortcut of a new bifurcation view.
      {QKeyCombination(Qt::ControlModifier, Qt::Key_B), kCmdBifurcation},
  };
  return table;
}

QIcon TarvolIcon() {
  // QPixmap needs the application object, so this must not be called before it exists.
  QIcon icon;
  // The sizes installed for the desktop too (packaging/), so that a scaled screen
  // takes a picture drawn for its size.
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(TarvolIconImage(size)));
  return icon;
}

namespace {

std::vector<const DialogTemplate*>& Templates() {
  // Local to the function, because the TemplateEntry constructors run in no fixed order between
  // source files; a plain global could be used before it is built.
  static std::vector<const DialogTemplate*> templates;
  return templates;
}

}  // namespace

// Keeps the address, not a copy, so the template has to live as long as lookups are made.
TemplateEntry::TemplateEntry(const DialogTemplate& t) { Templates().push_back(&t); }

const DialogTemplate* FindDialogTemplate(const char* name) {
  if (!name) return nullptr;
  const QString wanted = QString::fromLatin1(name);
  for (const DialogTemplate* t : Templates())
    if (wanted.compare(QString::fromLatin1(t->name), Qt::CaseInsensitive) == 0) return t;
  return nullptr;
}
