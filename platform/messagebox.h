// Message boxes, the beep, and the standard file name dialogs, with a hook that
// lets tests answer them instead of a person.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/frontend.h"  // MB_*, IDOK, IDCANCEL, FileDialog, OFN_*

class QString;
class QWidget;

// The width a window needs for the window manager's title bar to show caption
// whole ("Justify", not "Ju…y"): the text in a bold face of the window's font, and
// room for the frame's icon and buttons.
int TitleBarWidth(const QWidget* window, const QString& caption);

// A modal message box owned by owner (null: none) with the caption, the text,
// the buttons and the icon of flags (MB_OK, MB_OKCANCEL, MB_ICONINFORMATION).
// Returns IDOK or IDCANCEL.
int MessageBox(QWidget* owner, const char* text, const char* caption, unsigned flags);
// The standard warning beep.
void MessageBeep();

// The boxes of one batch of files (those named on the command line, or one drop),
// gathered into one box. While a batch gathers, a box that only informs (OK
// alone) is kept under the file last named by about() instead of shown; boxes
// that ask (OK and Cancel) still show at once. show() then shows what was kept as
// one box: for each text in turn, the files it was said of, one a line (at most
// kListedFiles, the rest counted and listed in the box's details), then the text.
// Its caption is the kept boxes' own when they share one, else "Error". One batch
// gathers at a time: a second one opened meanwhile gathers nothing.
class MessageBatch {
 public:
  static constexpr size_t kListedFiles = 10;

  MessageBatch();
  ~MessageBatch();  // stops gathering; what was kept and not shown is dropped
  MessageBatch(const MessageBatch&) = delete;
  MessageBatch& operator=(const MessageBatch&) = delete;

  void about(const std::string& file);
  // Stops gathering and shows the one box, owned by owner, when anything was kept.
  void show(QWidget* owner);

  // What a box's text would be; and whether the batch gathers (the open one).
  std::string text() const;
  bool gathering() const;
  // The batch that gathers now, or null. MessageBox hands it what it shows.
  static MessageBatch* current();
  void keep(const char* text, const char* caption, unsigned flags);

 private:
  struct Said {
    std::string text, caption;
    unsigned flags;
    std::vector<std::string> files;
  };
  std::vector<Said> said_;
  std::string file_;
  bool gathering_ = false;
};

// The open and save file name dialogs: title, filter ("Attractor (*.spz)") and the
// overwrite / must-exist options of dialog.flags. An empty result means cancelled.
// extra: controls of the caller's shown in a row below the dialog's own (still
// the caller's afterwards), read by the caller once a name is chosen.
std::string GetOpenFileName(QWidget* owner, const FileDialog& dialog);
std::string GetSaveFileName(QWidget* owner, const FileDialog& dialog, QWidget* extra = nullptr);
// The extra controls of the file dialog that runs now, or null (tests answer them).
QWidget* FileDialogExtra();

// The program reads and writes regular files only: open() on a FIFO or a device
// would block the window until a peer came, with nothing to cancel it by. True
// when name is empty, names nothing yet or a regular file; otherwise a message box
// owned by owner says so. (tarvol-cli keeps pipes and devices.)
bool RegularFileOrNew(QWidget* owner, const std::string& name);

// Tests: while a hook is set, it answers instead of a window. The message hook
// gets (text, caption, flags); the file hook (title, saving) and returns the name;
// the beep hook hears each MessageBeep instead of the speaker.
using MessageBoxHook = std::function<int(const char*, const char*, unsigned)>;
using FileDialogHook = std::function<std::string(const FileDialog&, bool saving)>;
using BeepHook = std::function<void()>;
void SetMessageBoxHook(MessageBoxHook hook);  // empty restores the windows
void SetFileDialogHook(FileDialogHook hook);
void SetBeepHook(BeepHook hook);
