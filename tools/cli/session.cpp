/*
 * Prints the tool's errors and the model's message boxes as single lines on stderr, and sets up
 * and tears down one run of the model. The Session constructor creates the front end in gCli and
 * installs it before it resets the tables. The destructor closes the attractors while that front
 * end is still installed, then unhooks and deletes it. Cli() is therefore valid only while a
 * Session lives. A message box arrives at report, is flattened by OneLine and leaves through Error
 * or FileError.
 */
#include "tools/cli/session.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/diagnose.h"

namespace {

CliFrontend* gCli = nullptr;

// A message box's text on one line: a line break and the blanks after it become
// one blank.
std::string OneLine(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '\n') {
      out += *p;
      continue;
    }
    while (p[1] == ' ') ++p;
    // The blanks are skipped first and leave p on the last of them, so "a\n  b" gives "a b". Two
    // breaks in a row give two blanks.
    out += ' ';
  }
  return out;
}

}  // namespace

std::string Formatted(const char* format, va_list args) {
  // vsnprintf uses up its va_list, so the measuring pass works on a copy and the writing pass
  // still finds args unread.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (n <= 0) return {};
  // One byte more than the text, for the terminator vsnprintf writes; the resize below cuts it off
  // again.
  std::string text(size_t(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(n));
  return text;
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  std::fprintf(stderr, "tarvol-cli: %s\n", PrintableText(text).c_str());
}

void FileError(const std::string& file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  std::fprintf(stderr, "tarvol-cli: %s: %s\n", PrintableText(file).c_str(),
               PrintableText(text).c_str());
}

bool CliFrontend::isDialogButtonChecked(HWND dialog, int id) {
  return axis && dialog == kAxisDialog && id == kCmdAxisBox;
}
// The stand-in dialog has no controls, no list and no close to pass on.
void CliFrontend::dialogCommand(HWND dialog, int id) {
  if (dialog != kAxisDialog) HeadlessFrontend::dialogCommand(dialog, id);
}
void CliFrontend::setDialogItemText(HWND dialog, int id, const char* text) {
  if (dialog != kAxisDialog) HeadlessFrontend::setDialogItemText(dialog, id, text);
}
void CliFrontend::updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr,
                                      uint16_t wWin) {
  if (dialog != kAxisDialog) HeadlessFrontend::updateCommandDialog(dialog, wType, wAttr, wWin);
}
void CliFrontend::setTitle(HWND window, const char* text) {
  if (window != kAxisDialog) HeadlessFrontend::setTitle(window, text);
}

void CliFrontend::report(const char* text, const char* /*caption*/) {
  // Taken before anything else here can change errno, and put back at the end, because printing
  // may overwrite it and the code that raised the box may still read it.
  lastErrno = errno;
  // The formula loader greets a good file; that box is the program's, not news.
  if (std::strcmp(text, "Now I could load some data!") == 0) return;
  ++reports;
  const std::string line = OneLine(text);
  // The box's text goes in as an argument of "%s", so a percent sign in it is printed, not read as
  // a format.
  if (file.empty())
    Error("%s", line.c_str());
  else
    FileError(file, "%s", line.c_str());
  errno = lastErrno;
}

CliFrontend& Cli() { return *gCli; }

Session::Session() {
  gCli = new CliFrontend;
  SetFrontend(gCli);
  hwndFrame = kFrame;
  hwndMDIClient = kClient;
  ResetModel();
}

Session::~Session() {
  CloseAll();
  SetFrontend(nullptr);
  delete gCli;
  gCli = nullptr;
}

void CloseAll() {
  hCentralDlg = 0;
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed != kSlotFree) CloseAttractor(i);
}

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
