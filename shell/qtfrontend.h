// The program's Frontend: the model's requests carried out on the frame, its
// views and the dialogs, through the window handles of platform/handles.h.
#pragma once

#include "model/frontend.h"

class FrameWindow;

// The object carries no state beyond its reference to the frame, so TarvolMain can keep it on the
// stack. SetFrontend(&ui) puts it in place before the frame is shown and the formulas are
// initialised, and SetFrontend(nullptr) takes it out once the frame is gone.
class QtFrontend : public Frontend {
 public:
  explicit QtFrontend(FrameWindow& frame) : frame_(frame) {}

  int messageBox(HWND owner, const char* text, const char* caption, unsigned flags) override;
  void setTitle(HWND window, const char* text) override;
  void appendAttractorEntry(int command, const char* text) override;
  void setAttractorEntryText(int command, const char* text) override;
  void checkAttractorEntry(int command, bool checked) override;
  void deleteAttractorEntry(int command) override;
  void showDocumentArea(bool visible) override;
  void closeWindow(HWND window) override;
  void dialogCommand(HWND dialog, int id) override;
  void setDialogItemText(HWND dialog, int id, const char* text) override;
  bool isDialogButtonChecked(HWND dialog, int id) override;
  void updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr, uint16_t wWin) override;
  int runAttractorDialog() override;
  HWND createView(const char* title, uint16_t wType, uint16_t slot,
                  bool bifurcationStart) override;
  ViewState* viewState(HWND view) override;
  std::string openFileName(HWND owner, const FileDialog& dialog) override;
  std::string saveFileName(HWND owner, const FileDialog& dialog) override;
  void listReset(HWND dialog, int id) override;
  void listAdd(HWND dialog, int id, const char* text) override;
  void listSelect(HWND dialog, int id, int index) override;

 private:
  // Borrowed, not owned. TarvolMain destroys the frame while this object is still registered,
  // because the frame's destructor closes the attractors still in use; after that the reference
  // must not be used.
  FrameWindow& frame_;
};
