// A headless front end that records what the model asks of the user interface.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "view/headless.h"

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

  // View windows asked for, "<title>|<type>|<slot>|<bifurcationStart>", in order;
  // refuseViews makes every request fail.
  std::vector<std::string> createdViews;
  bool refuseViews = false;
  HWND createView(const char* title, uint16_t type, uint16_t slot, bool bifu) override {
    createdViews.push_back(std::string(title) + "|" + std::to_string(type) + "|" +
                           std::to_string(slot) + "|" + (bifu ? "1" : "0"));
    return refuseViews ? HWND(0) : HeadlessFrontend::createView(title, type, slot, bifu);
  }
  // Check boxes that read as checked, by (dialog, id).
  std::map<std::pair<HWND, int>, bool> checkedButtons;
  bool isDialogButtonChecked(HWND d, int id) override {
    auto it = checkedButtons.find({d, id});
    return it != checkedButtons.end() && it->second;
  }

  // File name dialogs in order, "open|save <owner>|<title>|<filter>|<pattern>|<flags>".
  std::vector<std::string> fileDialogs;
  std::string openFileName(HWND owner, const FileDialog& d) override {
    fileDialogs.push_back("open " + FileDialogText(owner, d));
    return HeadlessFrontend::openFileName(owner, d);
  }
  std::string saveFileName(HWND owner, const FileDialog& d) override {
    fileDialogs.push_back("save " + FileDialogText(owner, d));
    return HeadlessFrontend::saveFileName(owner, d);
  }
  static std::string FileDialogText(HWND owner, const FileDialog& d) {
    return std::to_string(owner) + "|" + d.title + "|" + d.filterName + "|" + d.pattern + "|" +
           std::to_string(d.flags);
  }
  // The owner of every message box, parallel to messages.
  std::vector<HWND> messageOwners;
  int messageBox(HWND owner, const char* text, const char* caption, unsigned flags) override {
    messageOwners.push_back(owner);
    return HeadlessFrontend::messageBox(owner, text, caption, flags);
  }
  // List operations in order: "reset <dlg> <id>", "add <dlg> <id> <text>",
  // "select <dlg> <id> <index>".
  std::vector<std::string> listCalls;
  void listReset(HWND d, int id) override {
    listCalls.push_back("reset " + std::to_string(d) + " " + std::to_string(id));
  }
  void listAdd(HWND d, int id, const char* t) override {
    listCalls.push_back("add " + std::to_string(d) + " " + std::to_string(id) + " " + t);
  }
  void listSelect(HWND d, int id, int index) override {
    listCalls.push_back("select " + std::to_string(d) + " " + std::to_string(id) + " " +
                        std::to_string(index));
  }

  // The handle the test gave the frame (hwndFrame).
  HWND hwndFrameHandle = 0;

 protected:
  void report(const char* text, const char* caption) override {
    messages.push_back({text, caption});
  }
};

// The attractor entries of the menu as the recorded operations leave them, in menu
// order: "550 Attractor: 0 *" (a star marks the check). An operation on an entry
// that is not there, or a second entry of one command, fails the test; unless
// !strict, when such an operation changes nothing, as on a real menu.
inline std::vector<std::string> MenuEntries(const std::vector<std::string>& ops,
                                            bool strict = true) {
  struct Entry {
    int command;
    std::string text;
    bool checked;
  };
  std::vector<Entry> entries;
  auto find = [&](int c) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->command == c) return it;
    return entries.end();
  };
  for (const std::string& op : ops) {
    std::istringstream in(op);
    std::string verb;
    int command = 0;
    in >> verb >> command;
    std::string rest;
    std::getline(in >> std::ws, rest);
    auto it = find(command);
    if (verb == "append") {
      if (strict) {
        EXPECT_EQ(it, entries.end()) << "entry appended twice: " << op;
      }
      entries.push_back({command, rest, false});
    } else {
      if (strict) {
        EXPECT_NE(it, entries.end()) << "no such entry: " << op;
      }
      if (it == entries.end()) continue;
      if (verb == "text") it->text = rest;
      if (verb == "check") it->checked = rest == "1";
      if (verb == "delete") entries.erase(it);
    }
  }
  std::vector<std::string> out;
  for (const Entry& e : entries)
    out.push_back(std::to_string(e.command) + " " + e.text + (e.checked ? " *" : ""));
  return out;
}
