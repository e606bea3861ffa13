#include "model/frontend.h"

namespace {

// Answers OK to every message box and Cancel to every dialog; has no windows.
class SilentFrontend : public Frontend {
 public:
  int messageBox(HWND, const char*, const char*, unsigned) override { return IDOK; }
  void setTitle(HWND, const char*) override {}
  void appendAttractorEntry(int, const char*) override {}
  void setAttractorEntryText(int, const char*) override {}
  void checkAttractorEntry(int, bool) override {}
  void deleteAttractorEntry(int) override {}
  void showDocumentArea(bool) override {}
  void closeWindow(HWND) override {}
  void dialogCommand(HWND, int) override {}
  void setDialogItemText(HWND, int, const char*) override {}
  bool isDialogButtonChecked(HWND, int) override { return false; }
  void updateCommandDialog(HWND, uint16_t, uint16_t, uint16_t) override {}
  int runAttractorDialog() override { return 0; }
  HWND createView(const char*, uint16_t, uint16_t, bool) override { return 0; }
  ViewState* viewState(HWND) override { return nullptr; }
  std::string openFileName(HWND, const FileDialog&) override { return {}; }
  std::string saveFileName(HWND, const FileDialog&) override { return {}; }
  void listReset(HWND, int) override {}
  void listAdd(HWND, int, const char*) override {}
  void listSelect(HWND, int, int) override {}
};

SilentFrontend silent;
// Never null, so UI() needs no check. A front end that is set is not owned here and must outlive
// its use.
Frontend* current = &silent;

}  // namespace

Frontend& UI() { return *current; }
void SetFrontend(Frontend* frontend) { current = frontend ? frontend : &silent; }
