#include "tools/cli/session.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/extern.h"
#include "model/lifecycle.h"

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
    out += ' ';
  }
  return out;
}

}  // namespace

void Error(const char* format, ...) {
  std::fputs("tarvol-cli: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void FileError(const std::string& file, const char* format, ...) {
  std::fprintf(stderr, "tarvol-cli: %s: ", file.c_str());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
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
  lastErrno = errno;
  // The formula loader greets a good file; that box is the program's, not news.
  if (std::strcmp(text, "Now I could load some data!") == 0) return;
  ++reports;
  const std::string line = OneLine(text);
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
