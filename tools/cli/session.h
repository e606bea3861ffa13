// What every command shares: the exit statuses, messages on stderr, and the
// front end and model tables of one run of the tool.
#pragma once

#include <cstdarg>
#include <string>

#include "view/headless.h"

enum Exit : int {
  kExitOk = 0,
  kExitBadInput = 1,      // a bad file or formula, or a failed write
  kExitUsage = 2,         // bad usage, or an option value no view can draw
  kExitInterrupted = 130  // Ctrl+C, as a shell reports SIGINT
};

// Window handles of the tool itself. The front end numbers views from 1 upward,
// so these never name a view.
inline constexpr HWND kFrame = 0xF000;
inline constexpr HWND kClient = 0xF001;
inline constexpr HWND kAxisDialog = 0xF002;     // a command dialog with its Axis box, while asked
inline constexpr HWND kFormulaDialog = 0xF003;  // the owner of a formula file load

// Messages show control characters escaped (PrintableText), so that a crafted file
// name cannot put terminal escapes on the screen.
// A printf format's text.
std::string Formatted(const char* format, va_list args);
// "tarvol-cli: " and the text, on stderr.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "tarvol-cli: FILE: " and the text, on stderr.
void FileError(const std::string& file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Headless, with file names from the arguments. Message boxes become one-line
// messages naming the file in hand. While a render asks for the axes, it answers
// as a command dialog whose Axis box is checked; that dialog exists only as
// kAxisDialog in hCentralDlg, and every other request to it does nothing.
class CliFrontend : public HeadlessFrontend {
 public:
  std::string file;  // what the messages are about, as the user named it; "" for none
  bool axis = false;
  int reports = 0;    // messages shown so far
  int lastErrno = 0;  // errno when the last message came

  bool isDialogButtonChecked(HWND dialog, int id) override;
  void dialogCommand(HWND dialog, int id) override;
  void setDialogItemText(HWND dialog, int id, const char* text) override;
  void updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr, uint16_t wWin) override;
  void setTitle(HWND window, const char* text) override;

 protected:
  void report(const char* text, const char* caption) override;
};

// The front end of this run; Session sets it up.
CliFrontend& Cli();

// One run: the front end in place, the frame's handles, the default collection and
// settings. At the end every attractor is closed and the front end removed.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// Closes every attractor: the tables as after start-up, the collection aside.
void CloseAll();

// A fixed text field of the model: up to size bytes, terminated or not.
std::string Field(const char* text, size_t size);
