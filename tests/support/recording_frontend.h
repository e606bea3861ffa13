// A headless front end that records what the model asks of the user interface.
#pragma once

#include <string>
#include <vector>

#include "model/headless.h"

struct RecordedMessage {
  std::string text, caption;
};

// One change of the attractor menu: "append 550 Attractor: 0", "check 550 1",
// "text 550 name", "delete 550".
class RecordingFrontend : public HeadlessFrontend {
 public:
  std::vector<RecordedMessage> messages;
  std::vector<std::string> menu;        // menu operations in order
  std::vector<std::string> titles;      // "<hwnd>: <title>" in order
  std::vector<std::string> dialogCalls; // "command <dlg> <id>", "item <dlg> <id> <text>", ...
  std::string frameTitle;
  int documentAreaHides = 0;
  std::vector<HWND> closed;  // close requests in order

  void setTitle(HWND w, const char* text) override {
    if (w == hwndFrameHandle) frameTitle = text;
    titles.push_back(std::to_string(w) + ": " + text);
  }
  void appendAttractorEntry(int c, const char* t) override {
    menu.push_back("append " + std::to_string(c) + " " + t);
  }
  void setAttractorEntryText(int c, const char* t) override {
    menu.push_back("text " + std::to_string(c) + " " + t);
  }
  void checkAttractorEntry(int c, bool on) override {
    menu.push_back("check " + std::to_string(c) + " " + (on ? "1" : "0"));
  }
  void deleteAttractorEntry(int c) override { menu.push_back("delete " + std::to_string(c)); }
  void showDocumentArea(bool visible) override {
    if (!visible) ++documentAreaHides;
  }
  void closeWindow(HWND w) override {
    closed.push_back(w);
    HeadlessFrontend::closeWindow(w);
  }
  void dialogCommand(HWND d, int id) override {
    dialogCalls.push_back("command " + std::to_string(d) + " " + std::to_string(id));
  }
  void setDialogItemText(HWND d, int id, const char* t) override {
    dialogCalls.push_back("item " + std::to_string(d) + " " + std::to_string(id) + " " + t);
  }
  void updateCommandDialog(HWND d, uint16_t type, uint16_t attr, uint16_t win) override {
    dialogCalls.push_back("update " + std::to_string(d) + " " + std::to_string(type) + " " +
                          std::to_string(attr) + " " + std::to_string(win));
  }

  // The handle the test gave the frame (hwndFrame).
  HWND hwndFrameHandle = 0;

 protected:
  void report(const char* text, const char* caption) override {
    messages.push_back({text, caption});
  }
};
