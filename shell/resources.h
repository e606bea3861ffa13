// The program's resources: the frame menu "TarvolMenu" with its command ids, the
// accelerator table "MDIMenu", the icons, and the dialog templates by name.
#pragma once

#include <QIcon>
#include <QKeyCombination>
#include <vector>

struct DialogTemplate;

// Frame commands.
enum : int {
  kCmdTile = 100,
  kCmdCascade = 101,
  kCmdArrangeIcons = 102,
  kCmdNew = 201,
  kCmdExit = 202,
  kCmdOpen = 203,
  kCmdClose = 204,
  kCmdSave = 205,
  kCmdSaveAs = 206,
  kCmdSaveAll = 207,
  kCmdCloseAll = 208,
  kCmdModify = 209,
  kCmdSettings = 220,
  kCmdFormula = 250,
  kCmdMaximize = 300,
  kCmdRestore = 301,
  kCmdNext = 302,
  kCmdBifurcation = 400,  // 400 + view type (kCmdVisualize)
  kCmd2D = 401,
  kCmd3D = 402,
  kCmdHelpIndex = 5555,
  kCmdInfo = 5556,         // the About box; Cascade keeps 101 to itself
  kCmdFirstChild = 3000,   // the &Window list: 3000 + position of the view (up to 50)
};

// Commands of a view's right-button menu.
enum : int { IDM_CONTROL = 60, IDM_JUSTIFY = 61, IDM_DRAW = 62 };
// The menu's later entries: the picture as a file, its density, the zoom undone.
enum : int { IDM_SAVEPICTURE = 63, IDM_DENSITY = 64, IDM_ZOOMBACK = 65 };
// After them: the Lyapunov exponents of the view's attractor.
enum : int { IDM_LYAPUNOV = 66 };
// Then the constants and start point on sliders.
enum : int { IDM_CONSTANTS = 67 };
// Then a flow's Poincare section in a window of its own.
enum : int { IDM_SECTION = 68 };
// Last, on bifurcation views: the periodic orbits over the view and their special points.
enum : int { IDM_ORBITS = 69 };

// One item of a pop-up: a command with its text ("&Tile\tCtrl+T": "&" before the
// access letter, "\t" before the shortcut hint), or a separator (id 0).
struct MenuItem {
  int id;
  const char* text;
};
struct MenuPopup {
  const char* text;
  std::vector<MenuItem> items;
};

// "TarvolMenu", pop-ups from left to right. The attractor entries (550 + i) are
// added below the last separator of the first pop-up, the list of open views
// at the end of the fifth ("&Window").
const std::vector<MenuPopup>& TarvolMenu();
inline constexpr int kAttractorPopup = 0;
inline constexpr int kWindowPopup = 4;

struct Accelerator {
  QKeyCombination key;
  int command;
};
// "MDIMenu": Shift+F8 New, Ctrl+T Tile, Ctrl+C Cascade, Ctrl+B a bifurcation view.
const std::vector<Accelerator>& MDIMenu();

// "TarvolIcon", the frame's icon: a Henon attractor (shell/icon.h).
QIcon TarvolIcon();

// Dialog templates by name, without regard to case. A dialog module enters its
// template with a static TemplateEntry beside it.
class TemplateEntry {
 public:
  explicit TemplateEntry(const DialogTemplate& t);
};
// The template of that name, or null.
const DialogTemplate* FindDialogTemplate(const char* name);
