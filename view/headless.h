// A front end without windows: views are plain ViewState records, file names come
// from the caller, message boxes go to report(). tarvol-cli uses it as it is; the
// tests derive a recording front end from it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "model/frontend.h"
#include "view/viewstate.h"

class HeadlessFrontend : public Frontend {
 public:
  // The client size a headless view reports.
  uint16_t viewWidth = 640;
  uint16_t viewHeight = 480;
  // Names the file dialogs answer with, one per dialog; empty or exhausted = cancel.
  std::deque<std::string> openNames;
  std::deque<std::string> saveNames;
  // The answer of every message box and of the attractor dialog.
  int messageAnswer = IDOK;
  int attractorDialogAnswer = 0;

  int messageBox(HWND owner, const char* text, const char* caption, unsigned flags) override;
  void setTitle(HWND, const char*) override {}
  void appendAttractorEntry(int, const char*) override {}
  void setAttractorEntryText(int, const char*) override {}
  void checkAttractorEntry(int, bool) override {}
  void deleteAttractorEntry(int) override {}
  void showDocumentArea(bool) override {}
  void closeWindow(HWND window) override;
  void dialogCommand(HWND, int) override {}
  void setDialogItemText(HWND, int, const char*) override {}
  bool isDialogButtonChecked(HWND, int) override { return false; }
  void updateCommandDialog(HWND, uint16_t, uint16_t, uint16_t) override {}
  int runAttractorDialog() override { return attractorDialogAnswer; }
  HWND createView(const char* title, uint16_t wType, uint16_t slot,
                  bool bifurcationStart) override;
  ViewState* viewState(HWND view) override;
  std::string openFileName(HWND, const FileDialog&) override;
  std::string saveFileName(HWND, const FileDialog&) override;
  void listReset(HWND, int) override {}
  void listAdd(HWND, int, const char*) override {}
  void listSelect(HWND, int, int) override {}

 protected:
  // Where message box texts go; prints "caption: text" to stderr by default.
  virtual void report(const char* text, const char* caption);

 private:
  std::map<HWND, std::unique_ptr<ViewState>> views_;
  HWND nextHandle_ = 1;
};
