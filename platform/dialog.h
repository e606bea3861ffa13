// Dialogs built from templates. A template is a table of controls (id, class,
// text, place in dialog units, style) that reads like the resource script it
// replaces; a dialog procedure is a Dialog subclass that overrides the message
// handlers below and reaches its controls by id.
//
// Dialog units convert to pixels from the dialog font's average character size:
// x * w / 4, y * h / 8.
//
// Control classes are made by name. The built-in ones are "BorBtn", "BorRadio",
// "BorCheck", "BorShade", "Button", "Edit", "Static", "ListBox", "ComboBox" and
// "ScrollBar". Any other name is looked up in Qt's meta-type system as
// "<name>*": a QWidget subclass registered with qRegisterMetaType<T*>() that has
//   Q_INVOKABLE T(QWidget* parent, int id, const QString& text, uint style);
// So a library loaded at run time adds a class without linking against us. Its
// commands reach the dialog through a signal
//   void notify(int id, int lParam);   // lParam: handle low, notification code high
// which reaches command(id, the high word of lParam). The dialog places such a
// control at its template rectangle; one whose size policy is Fixed in both
// directions keeps its sizeHint() instead, with its top-left corner where the
// template puts it (a picture button sizes itself to its picture).
// A template naming a class that is neither fails to build (ok() is false).
//
// Texts cross into the model's char fields as Latin-1, one byte a character, so
// that every byte a file holds comes back unchanged; a character beyond Latin-1
// that the user types becomes '?'.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "model/wglobal.h"  // HWND, RECT16

class QLineEdit;

// Notification codes command() receives with a control's id.
enum : int {
  BN_CLICKED = 0,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  CBN_SELCHANGE = 1,
  CBN_EDITCHANGE = 5,
  EN_CHANGE = 0x300,
};

// Scroll bar actions scroll() receives: the upper arrow, the lower arrow, and a
// click on the bar above or below the thumb.
enum : int { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3 };

// Standard button ids.
enum : int { IDHELP = 998 };

// Style bits of the templates.
enum : uint32_t {
  WS_TABSTOP = 0x00010000,
  WS_GROUP = 0x00020000,
  WS_VSCROLL = 0x00200000,
  WS_SYSMENU = 0x00080000,  // DialogTemplate::style: the dialog has a close box
  WS_DISABLED = 0x08000000,
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_GROUPBOX = 0x7,
  BS_AUTORADIOBUTTON = 0x9,
  BS_TYPEMASK = 0xf,
  BS_BWCC_BITMAP = 0x8000,  // "BorBtn": shows the picture numbered id + 1000
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_RIGHT = 0x2,
  SS_BLACKRECT = 0x4,   // 0x4..0x6 filled rectangles, 0x7..0x9 frames
  SS_WHITERECT = 0x6,
  SS_WHITEFRAME = 0x9,
  SS_TYPEMASK = 0x1f,
  SS_NOPREFIX = 0x80,   // '&' is no mnemonic
  ES_READONLY = 0x0800,
  LBS_SORT = 0x0002,
  CBS_SIMPLE = 0x1,        // edit with a permanently shown list
  CBS_DROPDOWN = 0x2,      // edit with a drop-down list
  CBS_DROPDOWNLIST = 0x3,  // drop-down list without an edit
  CBS_TYPEMASK = 0x3,
  CBS_SORT = 0x0100,
  SBS_VERT = 0x1,
  BSS_FRAME = 1,  // "BorShade": a frame, a horizontal line, a vertical line
  BSS_HDIP = 2,
  BSS_VDIP = 3,
  BSS_TYPEMASK = 0xf,
};

struct ControlTemplate {
  int id;                 // -1 for a label nobody addresses
  const char* className;  // see above
  const char* text;
  int x, y, cx, cy;       // dialog units
  uint32_t style;
};

struct DialogTemplate {
  const char* name;     // "Attraktor"; names compare without regard to case
  const char* caption;
  int x, y, cx, cy;     // dialog units; x, y relative to the owner's client area
  std::vector<ControlTemplate> controls;  // also the tab order
  uint32_t style = WS_SYSMENU;  // 0: no close box (the command dialogs)
};

class Dialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog and its controls; ok() is false when a class is unknown.
  // Positions the dialog as its template says, relative to owner.
  Dialog(const DialogTemplate& t, QWidget* owner);
  ~Dialog() override;

  bool ok() const { return ok_; }
  HWND handle() const { return handle_; }

  // DialogBox: initDialog(param), then runs modally. Returns the value given to
  // end(), or -1 when the dialog could not be built.
  int runModal(intptr_t param = 0);
  // CreateDialogParam: initDialog(param), then shows it modeless. False when the
  // dialog could not be built (the caller gives its message and deletes it).
  bool openModeless(intptr_t param = 0);
  // EndDialog (modal) or DestroyWindow (modeless: hidden now, deleted later).
  void end(int result);

  // --- The dialog procedure ------------------------------------------------------
  virtual void initDialog(intptr_t param);      // WM_INITDIALOG
  virtual void command(int id, int code);       // WM_COMMAND; default: 1 ends with 1, 2 with 0
  virtual void scroll(int id, int action);      // WM_VSCROLL from a scroll bar control
  virtual void activated(bool active);          // WM_ACTIVATE
  virtual void moved();                         // WM_MOVE
  virtual void sysClose();                      // WM_SYSCOMMAND SC_CLOSE; default command(2)

  // --- Controls by id --------------------------------------------------------------
  QWidget* item(int id) const;  // null when the dialog has no such control
  void setItemText(int id, const std::string& text);         // SetDlgItemText
  std::string itemText(int id, int maxChars = 255) const;    // GetDlgItemText
  // True when every character of the item's text is below limit (0x80: ASCII,
  // 0x100: Latin-1, which itemText gives back as typed; others become "?").
  bool itemTextBelow(int id, char32_t limit) const;
  void setChecked(int id, bool checked);                     // BM_SETCHECK
  bool isChecked(int id) const;                              // BM_GETCHECK
  void enableItem(int id, bool enabled);                     // EnableWindow
  bool isItemEnabled(int id) const;
  void focusItem(int id);

  // List boxes and combo boxes (their lists). Indexes from 0; -1 means none.
  int listAdd(int id, const std::string& text);              // sorted when LBS_SORT/CBS_SORT
  int listInsert(int id, int index, const std::string& text);  // -1 appends
  void listDelete(int id, int index);
  // The first item after start (-1: from the top) beginning with prefix, without
  // regard to case, wrapping around; -1 when none.
  int listFindPrefix(int id, int start, const std::string& prefix) const;
  int listCount(int id) const;
  std::string listText(int id, int index) const;
  void listReset(int id);  // a combo box's edit field is emptied too
  int listSelection(int id) const;
  void listSelect(int id, int index);

  // --- Place on the desktop ----------------------------------------------------------
  QRect frameRect() const;          // GetWindowRect, screen pixels
  QPoint clientOrigin() const;      // ClientToScreen(0, 0)
  void moveFrameTo(QPoint topLeft);        // SetWindowPos with SWP_NOSIZE
  void setFrameRect(const QRect& r);       // MoveWindow
  QPoint toPixels(int x, int y) const;     // dialog units to pixels
  // The dialog font's average character width and height, from which dialog units
  // convert (4 horizontal units a character width, 8 vertical ones a height).
  QSize baseUnits() const;
  // The edit field of an edit or of a combo box that has one (tests type into it).
  QLineEdit* itemEdit(int id) const;

 protected:
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape: command(2) when the template has button 2
  void showEvent(QShowEvent* e) override;

 private Q_SLOTS:
  void controlNotify(int id, int lParam);  // a registered class's notify()

 private:
  struct Impl;
  Impl* d_;
  bool ok_ = false;
  bool modal_ = false;
  HWND handle_ = 0;
};

// The dialog behind a handle, or null.
Dialog* DialogFromHandle(HWND h);
