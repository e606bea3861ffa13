// The 2D command dialog ("D2_Cmd"), the justify dialog of 2D and bifurcation views
// ("Justify") and the region steps.
#include <cmath>

#include "model/extern.h"
#include "platform/messagebox.h"
#include "model/viewslot.h"
#include "shell/dialogs.h"
#include "shell/viewdialogs.h"
#include "shell/resources.h"
#include "view/drawing.h"
#include "view/framing.h"
#include "view/mapping.h"
#include "view/regionsteps.h"
#include "view/viewstate.h"

namespace {

// The shorthands spell out the style column of the template rows below. Labels carry no
// WS_TABSTOP, so Tab passes over them, and a row that begins a new group adds WS_GROUP itself.
constexpr uint32_t kLabel = SS_LEFT;
// A label kept on one line: it grows to its text rather than wrapping it.
constexpr uint32_t kLineLabel = 0xC;  // SS_LEFTNOWORDWRAP
constexpr uint32_t kEdit = WS_TABSTOP;
constexpr uint32_t kCombo = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
constexpr uint32_t kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kPicture = BS_PUSHBUTTON | WS_TABSTOP;

}  // namespace

// The start rows give "Start #n" two units more than the old system font needed,
// taken from the edits beside them.
const DialogTemplate kD2CmdTemplate = {
    "D2_CMD", "2D-Attractor", 13, 126, 366, 69,
    {
        {-1, "Static", "Horizontal", 4, 2, 44, 8, kLabel},
        {109, "BorShade", "", 4, 10, 103, 58, BSS_FRAME},
        {600, "ComboBox", "D2_F1", 6, 12, 98, 52, kCombo | WS_GROUP},
        {-1, "Static", "Left:", 7, 28, 26, 8, kLabel},
        {602, "Edit", "D2_LEFT", 34, 26, 70, 12, kEdit},
        {-1, "Static", "Right:", 7, 41, 26, 8, kLabel},
        {603, "Edit", "D2_RIGHT", 34, 39, 70, 12, kEdit},
        {110, "BorShade", "", 3, 52, 104, 2, BSS_HDIP},
        {615, "Static", "Start #1", 7, 56, 28, 8, kLineLabel},
        {604, "Edit", "D2_START1", 36, 54, 68, 12, kEdit},
        {-1, "Static", "Vertical", 109, 2, 40, 8, kLabel},
        {109, "BorShade", "", 109, 10, 103, 58, BSS_FRAME},
        {601, "ComboBox", "D2_F2", 111, 12, 98, 54, kCombo | WS_GROUP},
        {-1, "Static", "Top:", 112, 28, 26, 8, kLabel},
        {605, "Edit", "D2_TOP", 139, 26, 70, 12, kEdit},
        {-1, "Static", "Bottom:", 112, 41, 26, 8, kLabel},
        {606, "Edit", "D2_BOTTOM", 139, 39, 70, 12, kEdit},
        {110, "BorShade", "", 108, 52, 104, 2, BSS_HDIP},
        {614, "Static", "Start #1", 112, 56, 28, 8, kLineLabel},
        {607, "Edit", "D2_START2", 141, 54, 68, 12, kEdit},
        {105, "BorShade", "", 215, 2, 2, 67, BSS_VDIP},
        {-1, "Static", "Constants", 219, 2, 55, 8, kLabel},
        {609, "ComboBox", "D2_CONSTANTS", 219, 12, 55, 54, kCombo | WS_GROUP},
        {-1, "Static", "# of Points:", 219, 27, 55, 8, kLabel},
        {610, "Edit", "D2_POINTS", 219, 35, 55, 12, kEdit},
        {592, "ScrollBar", "", 219, 53, 9, 14, SBS_VERT | WS_TABSTOP},
        {592, "BorShade", "", 219, 53, 56, 15, BSS_FRAME},
        {-1, "Static", "Start Point", 232, 56, 42, 8, kLabel},
        {105, "BorShade", "", 278, 0, 2, 68, BSS_VDIP},
        {-1, "Static", "Mode", 283, 2, 24, 8, kLabel},
        {112, "BorShade", "", 283, 10, 45, 32, BSS_FRAME},
        {594, "BorRadio", "Points", 284, 11, 43, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {595, "BorRadio", "Lines", 284, 21, 43, 10, BS_AUTORADIOBUTTON},
        {596, "BorRadio", "Polygons", 284, 31, 43, 10, BS_AUTORADIOBUTTON},
        {105, "BorShade", "", 332, 0, 2, 68, BSS_VDIP},
        {611, "Button", "Justify", 335, 3, 27, 14, kButton | WS_GROUP},
        {591, "Button", "Draw", 335, 19, 27, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {599, "Button", "Close", 335, 36, 27, 14, kButton},
        {612, "Button", "Help", 335, 53, 27, 14, kButton},
    },
    0,  // no close box: Close writes the fields back
};

// The ids tie the buttons to RegionJustifyDialog::step: 20 to 23 shift, 24 fits, 25 and 26 zoom. A
// button that gets another id needs its case there and its entry in nameSteps changed with it. The
// four arrows stand in a cross around the fit button at (15, 14): 23 above, 22 to the left, 20 to
// the right, 21 below.
const DialogTemplate kJustifyTemplate = {
    "JUSTIFY", "Justify", 156, 140, 79, 54,
    {
        {99, "BorShade", "", 2, 1, 75, 37, BSS_FRAME},
        {23, "ZuzOzizor", "ZuzOzizor", 15, 4, 8, 8, kPicture},
        {22, "ZuzOzizor", "ZuzOzizor", 5, 14, 8, 8, kPicture},
        {24, "ZuzOzizor", "ZuzOzizor", 15, 14, 8, 8, kPicture},
        {20, "ZuzOzizor", "ZuzOzizor", 25, 14, 8, 8, kPicture},
        {21, "ZuzOzizor", "ZuzOzizor", 15, 24, 10, 10, kPicture},
        {25, "BorShade", "", 38, -1, 1, 39, BSS_VDIP},
        {25, "ZuzOzizor", "ZuzOzizor", 46, 6, 8, 8, kPicture},
        {26, "ZuzOzizor", "ZuzOzizor", 61, 6, 8, 8, kPicture},
        {18, "BorShade", "", 38, 20, 38, 1, BSS_HDIP},
        {593, "BorCheck", "Axis", 43, 24, 33, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {17, "Button", "Draw", 2, 39, 75, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    },
};

namespace {

// Nothing in this file reads these two objects; constructing them is their whole use. They stand
// below the templates because the objects of one file are initialised from top to bottom, so each
// is handed a finished template.
const TemplateEntry kD2CmdTemplateEntry(kD2CmdTemplate);
const TemplateEntry kJustifyTemplateEntry(kJustifyTemplate);

// Ties the roles a command dialog knows to the control ids of kD2CmdTemplate, so the two must
// change together. Index 0 of an id list is the horizontal axis and index 1 the vertical one;
// regionId runs left, right, top, bottom. An id of 0 marks a control this dialog does not have,
// such as the third axis.
const CommandLayout kD2Layout = {
    .wType = kView2D,
    .dialog = &kD2CmdTemplate,
    .axes = 2,
    .formulaId = {600, 601, 0},
    .startId = {604, 607, 0},
    .regionId = {602, 603, 605, 606},
    .startLabelId = {615, 614},
    .constantsId = 609,
    .pointsId = 610,
    .ufId = 0,
    .justifyId = 611,
    .lastModeId = kModePolygons,
    .scrollBar = true,
    .axisBox = false,
    .helpContext = 34,
    .minFormulas = 2,
    .tooFewFormulas = "Define at least two formulas before starting the computation.",
    .memory = &rcd2,
    .firstLeft = 168,
    .firstAboveBottom = 167,
    .captionFormat = "%s: 2D Attractor %d",
};

// Only fixes the view type; the template, the steps and the drawing come from RegionJustifyDialog,
// which takes the type as an argument because bifurcation views use it too.
class D2JustifyDialog : public RegionJustifyDialog {
 public:
  explicit D2JustifyDialog(QWidget* owner) : RegionJustifyDialog(kView2D, owner) {}
};

}  // namespace

// The two functions each make a new dialog for the given owner. The second spells out its return
// type because it would otherwise yield a pointer to D2JustifyDialog, a class known only inside
// this file.
const ViewDialogKind kD2Dialogs = {
    kView2D,
    &kD2Layout,
    [](QWidget* owner) { return new CommandDialog(kD2Layout, owner); },
    [](QWidget* owner) -> JustifyDialog* { return new D2JustifyDialog(owner); },
};

// --- The justify dialog of region views --------------------------------------------------

RegionJustifyDialog::RegionJustifyDialog(uint16_t wType, QWidget* owner)
    : JustifyDialog(wType, kJustifyTemplate, owner, rcd2j, 137) {}

// The base class sets the dialog up first; then the picture buttons, whose template text says
// nothing of what they do, get their descriptions.
void RegionJustifyDialog::initDialog(intptr_t param) {
  JustifyDialog::initDialog(param);
  // The arrows move the picture their way, whichever way up the region stands.
  nameSteps({{20, "Move the picture right"}, {21, "Move the picture down"},
             {22, "Move the picture left"}, {23, "Move the picture up"},
             {24, "Fit the region to the attractor"}, {25, "Zoom in"}, {26, "Zoom out"}});
}

// The box starts from the global switch that step() writes and DrawRegionScale reads, so one
// setting holds for all region views.
bool RegionJustifyDialog::axisAtStart() const { return bScale2D != 0; }

// Changes the region or the axis switch and draws nothing itself; the axes are left to redraw().
// Each case that may change the region ends with UpdateXDlg, while the axis box leaves the region
// alone and skips it. Other ids do nothing.
void RegionJustifyDialog::step(int id) {
  switch (id) {
    case 20:
    case 21:
    case 22:
    case 23:
      // The button's id is passed on as the direction, so these four numbers cannot be changed
      // here alone.
      Translate(wAttr_, wWin_, id);
      UpdateXDlg(wAttr_, wWin_);
      break;
    case 24:
      JustifyFit(wAttr_, wWin_);
      UpdateXDlg(wAttr_, wWin_);
      break;
    // The factor applies to the region, not to the picture, so zooming in uses the reciprocal.
    // With a dZooming2D of 2, for example, button 25 passes 0.5 and button 26 passes 2, and one
    // step each way cancels out.
    case 25:
    case 26:
      // At the smallest (or largest) region there is: a beep, and the region stays.
      if (!Zoom2D(wAttr_, wWin_, 1, id == 25 ? 1 / dZooming2D : dZooming2D)) MessageBeep();
      UpdateXDlg(wAttr_, wWin_);
      break;
    case kCmdAxisBox:
      // The box has toggled itself; the switch follows it.
      bScale2D = isChecked(kCmdAxisBox) ? 1 : 0;
      break;
    default:
      break;
  }
}

// The id does not matter here. With the axis switch off, DrawRegionScale returns before it clears
// anything and the picture stays as it is.
void RegionJustifyDialog::redraw(int /*id*/) { DrawRegionScale(wAttr_, wWin_); }

// Clears the view and draws its axes alone; points already on it are gone until something draws
// them again. Slot numbers out of range, an empty slot and views of other types are passed over
// without a word.
void DrawRegionScale(uint16_t wAttr, uint16_t wWin) {
  // The range checks must come before Attractor and its arrays are indexed below. Both numbers are
  // unsigned, so an upper bound is enough.
  if (!bScale2D || wAttr >= kMaxAttractors || wWin >= kMaxViews) return;
  const attraktor& a = Attractor[wAttr];
  const ViewState* v = SlotView(wAttr, wWin);
  if (!v || (v->wType != kView2D && v->wType != kViewBifurcation)) return;
  const representation r = a.repr[wWin];
  // A bifurcation view's axes: the swept constant across, its coordinate up.
  const bool bifu = v->wType == kViewBifurcation;
  // A swept constant outside 'a' to 'z' gives '\0' in place of a letter. The coordinates change
  // places between the types: wCoor1 runs across in a 2D view but up in a bifurcation view, where
  // the constant takes the horizontal axis.
  const char x = bifu ? (v->wCon >= 'a' && v->wCon <= 'z' ? char(v->wCon) : '\0') : AxisLetter(a, v->wCoor1);
  const char y = AxisLetter(a, bifu ? v->wCoor1 : v->wCoor2);
  // The function passed in holds r, x and y by reference, so it may run only while this call is
  // still active.
  PaintView(a.hWindowHandle[wWin], [&](DC& dc, const ViewState& view) {
    dc.FillWhite();
    // The dCon pair is the horizontal range and the dVar pair the vertical one for both view
    // types, even in a 2D view where no constant is swept.
    Scale2D(dc, view.widthpix, view.heightpix, r.dConMin, r.dConMax, r.dVarMin, r.dVarMax, x, y);
  });
}
