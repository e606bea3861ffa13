/*
 * Carries out the model's user interface requests with Qt widgets. Windows arrive as HWND handles,
 * which are looked up here as a view, a dialog or a plain widget; menu entries and new views go to
 * the frame. Most requests whose handle finds no window do nothing, or return null or false.
 */
#include "shell/qtfrontend.h"

#include <QMdiSubWindow>

#include "platform/dialog.h"
#include "platform/handles.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"

int QtFrontend::messageBox(HWND owner, const char* text, const char* caption, unsigned flags) {
  return MessageBox(WindowFromHandle(owner), text, caption, flags);
}

// The text is read as Latin-1, so each byte becomes one character.
void QtFrontend::setTitle(HWND window, const char* text) {
  QWidget* w = WindowFromHandle(window);
  if (!w) return;
  const QString title = QString::fromLatin1(text);
  w->setWindowTitle(title);
  // A view's title is shown by its document window.
  if (auto* view = qobject_cast<ViewWindow*>(w))
    if (QMdiSubWindow* sub = view->subWindow()) sub->setWindowTitle(title);
}

void QtFrontend::appendAttractorEntry(int command, const char* text) {
  frame_.appendAttractorEntry(command, text);
}
void QtFrontend::setAttractorEntryText(int command, const char* text) {
  frame_.setAttractorEntryText(command, text);
}
void QtFrontend::checkAttractorEntry(int command, bool checked) {
  frame_.checkAttractorEntry(command, checked);
}
void QtFrontend::deleteAttractorEntry(int command) { frame_.deleteAttractorEntry(command); }
void QtFrontend::showDocumentArea(bool visible) { frame_.showDocumentArea(visible); }

// Tries the most specific kind first: a view, then a dialog, then any other widget. A view must
// not fall through to the last case, which would close it without its document window.
void QtFrontend::closeWindow(HWND window) {
  if (ViewWindow* view = ViewFromHandle(window)) {
    // The document window closes its view first, which runs Close_Window now.
    if (QMdiSubWindow* sub = view->subWindow())
      sub->close();
    else
      view->close();
    return;
  }
  if (Dialog* dialog = DialogFromHandle(window)) {
    // Goes through the dialog's own sysClose, so a dialog that overrides it to do nothing, as the
    // error dialog does, stays open.
    dialog->sysClose();
    return;
  }
  if (QWidget* w = WindowFromHandle(window)) w->close();
}

void QtFrontend::dialogCommand(HWND dialog, int id) {
  // Runs the dialog's handler directly, as if the button with this id had been clicked; the
  // handler has finished when this returns.
  if (Dialog* d = DialogFromHandle(dialog)) d->command(id, BN_CLICKED);
}

void QtFrontend::setDialogItemText(HWND dialog, int id, const char* text) {
  if (Dialog* d = DialogFromHandle(dialog)) d->setItemText(id, text);
}

bool QtFrontend::isDialogButtonChecked(HWND dialog, int id) {
  Dialog* d = DialogFromHandle(dialog);
  return d && d->isChecked(id);
}

void QtFrontend::updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr,
                                     uint16_t wWin) {
  UpdateCommandDialog(dialog, wType, wAttr, wWin);
}

int QtFrontend::runAttractorDialog() {
  // A dialog that could not be built (-1) is no OK.
  return AttractorDialog(&frame_) == 1 ? 1 : 0;
}

HWND QtFrontend::createView(const char* title, uint16_t wType, uint16_t slot,
                            bool bifurcationStart) {
  ViewWindow* view = frame_.createView(title, wType, slot, bifurcationStart);
  // The model keeps only the handle; 0 tells it that no view was made.
  return view ? view->handle() : 0;
}

ViewState* QtFrontend::viewState(HWND view) {
  ViewWindow* v = ViewFromHandle(view);
  // Points at the state itself, not a copy, so what the caller writes through it changes the
  // view's state.
  return v ? &v->state() : nullptr;
}

namespace {

// A name from a file dialog, or none when it is no regular file.
std::string RegularFileOnly(HWND owner, const std::string& name) {
  // An empty name stays empty whichever way the check goes, so callers need to test only for an
  // empty result.
  return RegularFileOrNew(WindowFromHandle(owner), name) ? name : std::string();
}

}  // namespace

std::string QtFrontend::openFileName(HWND owner, const FileDialog& dialog) {
  // The check follows the dialog, so a refused name looks to the caller just like an empty one
  // from the dialog.
  return RegularFileOnly(owner, GetOpenFileName(WindowFromHandle(owner), dialog));
}

std::string QtFrontend::saveFileName(HWND owner, const FileDialog& dialog) {
  return RegularFileOnly(owner, GetSaveFileName(WindowFromHandle(owner), dialog));
}

void QtFrontend::listReset(HWND dialog, int id) {
  if (Dialog* d = DialogFromHandle(dialog)) d->listReset(id);
}

void QtFrontend::listAdd(HWND dialog, int id, const char* text) {
  if (Dialog* d = DialogFromHandle(dialog)) d->listAdd(id, text);
}

void QtFrontend::listSelect(HWND dialog, int id, int index) {
  if (Dialog* d = DialogFromHandle(dialog)) d->listSelect(id, index);
}
