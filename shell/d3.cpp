// The 3D command dialog ("D3_Cmd") and the 3D justify dialog ("DLG_ROTATE"), which
// turns, shifts and zooms the view's 3D context.
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "model/extern.h"
#include "shell/bitmaps/sphere.h"
#include "shell/viewdialogs.h"
#include "shell/resources.h"
#include "view/3d.h"
#include "view/dc.h"
#include "view/framing.h"
#include "view/mapping.h"
#include "view/viewstate.h"

namespace {

// The same names exist in shell/d2.cpp; the unnamed namespace gives each file its own set, so a
// change here does not reach the 2D dialog.
constexpr uint32_t kLabel = SS_LEFT;
constexpr uint32_t kEdit = WS_TABSTOP;
constexpr uint32_t kCombo = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
constexpr uint32_t kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kPicture = BS_PUSHBUTTON | WS_TABSTOP;

}  // namespace

// The ids of the fields count downwards on the screen: the formula boxes are 604, 603, 602 from
// top to bottom and the start values 607, 606, 605. There are no edits for a region, since a 3D
// view is placed by turning, shifting and zooming its context.
const DialogTemplate kD3CmdTemplate = {
    "D3_CMD", "3D-Attractor", 4, 117, 366, 69,
    {
        {-1, "Static", "Coordinates", 4, 2, 60, 8, kLabel},
        {109, "BorShade", "", 4, 10, 127, 45, BSS_FRAME},
        {604, "ComboBox", "D3_F1", 6, 12, 123, 54, kCombo | WS_GROUP},
        {603, "ComboBox", "D3_F2", 6, 26, 123, 54, kCombo},
        {602, "ComboBox", "D3_F3", 6, 40, 123, 54, kCombo},
        {611, "Static", "Start Point #0:", 136, 2, 74, 8, kLabel},
        {109, "BorShade", "", 136, 10, 75, 45, BSS_FRAME},
        {607, "Edit", "D3_START1", 138, 12, 70, 12, kEdit | WS_GROUP},
        {606, "Edit", "D3_START2", 138, 26, 70, 12, kEdit},
        {605, "Edit", "D3_START3", 138, 40, 70, 12, kEdit},
        {105, "BorShade", "", 215, 2, 2, 67, BSS_VDIP},
        {-1, "Static", "Constants", 219, 2, 55, 8, kLabel},
        {608, "ComboBox", "D3_CONSTANTS", 219, 12, 55, 54, kCombo | WS_GROUP},
        {-1, "Static", "# of Points:", 219, 27, 55, 8, kLabel},
        {609, "Edit", "D3_POINTS", 219, 35, 55, 12, kEdit},
        {592, "ScrollBar", "", 219, 53, 9, 14, SBS_VERT | WS_TABSTOP},
        {-1, "BorShade", "", 219, 53, 56, 15, BSS_FRAME},
        {-1, "Static", "Start Point", 232, 56, 42, 8, kLabel},
        {105, "BorShade", "", 278, 0, 2, 68, BSS_VDIP},
        {-1, "Static", "Mode", 283, 2, 24, 8, kLabel},
        {112, "BorShade", "", 283, 10, 45, 42, BSS_FRAME},
        {594, "BorRadio", "Points", 284, 11, 43, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {595, "BorRadio", "Lines", 284, 21, 43, 10, BS_AUTORADIOBUTTON},
        {596, "BorRadio", "Polygons", 284, 31, 43, 10, BS_AUTORADIOBUTTON},
        {597, "BorRadio", "Cube", 284, 41, 43, 10, BS_AUTORADIOBUTTON},
        {593, "BorCheck", "Axis", 283, 55, 44, 10, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
        {105, "BorShade", "", 332, 0, 2, 68, BSS_VDIP},
        {610, "Button", "Justify", 335, 3, 27, 14, kButton | WS_GROUP},
        {591, "Button", "Draw", 335, 19, 27, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {599, "Button", "Close", 335, 36, 27, 14, kButton},
        {612, "Button", "Help", 335, 53, 27, 14, kButton},
    },
    0,  // no close box: Close writes the fields back
};

// Ids 11 to 16 turn the view, and 20 to 26 have the same meanings as in the region dialog of
// shell/d2.cpp. Where 11, 12, 13 and 15 lie also decides the place and size of the sphere, which
// fitSphere() works out from them.
const DialogTemplate kRotateTemplate = {
    "DLG_ROTATE", "Justify", 123, 126, 99, 87,
    {
        // The sphere first, so that the buttons lie on it.
        {101, "BorBtn", "Background", 2, 2, 89, 67, BS_BWCC_BITMAP},
        {15, "ZuzOzizor", "ZuzOzizor", 20, 14, 8, 8, kPicture},
        {11, "ZuzOzizor", "ZuzOzizor", 20, 38, 8, 8, kPicture},
        {12, "ZuzOzizor", "ZuzOzizor", 8, 25, 8, 8, kPicture},
        {13, "ZuzOzizor", "ZuzOzizor", 32, 25, 8, 8, kPicture},
        {14, "ZuzOzizor", "LEFT", 41, 5, 9, 8, kPicture},
        {16, "ZuzOzizor", "RIGHT", 6, 40, 8, 8, kPicture},
        {99, "BorShade", "", 61, 1, 35, 69, BSS_FRAME},
        {23, "ZuzOzizor", "ZuzOzizor", 74, 5, 8, 8, kPicture},
        {22, "ZuzOzizor", "ZuzOzizor", 64, 15, 8, 8, kPicture},
        {24, "Button", "", 74, 15, 9, 9, kButton},
        {20, "ZuzOzizor", "ZuzOzizor", 84, 15, 8, 8, kPicture},
        {21, "ZuzOzizor", "ZuzOzizor", 74, 25, 10, 10, kPicture},
        {18, "BorShade", "", 61, 37, 35, 3, BSS_HDIP},
        {25, "ZuzOzizor", "ZuzOzizor", 68, 43, 8, 8, kPicture},
        {26, "ZuzOzizor", "ZuzOzizor", 81, 43, 8, 8, kPicture},
        {593, "BorCheck", "Axis", 65, 57, 28, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {17, "Button", "Draw", 1, 72, 96, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    },
};

namespace {

const TemplateEntry kD3CmdTemplateEntry(kD3CmdTemplate);
const TemplateEntry kRotateTemplateEntry(kRotateTemplate);

// The id lists follow the rows from top to bottom, which is why their numbers descend; a formula
// and its start value share an index. The zeros in regionId stand for the missing region fields,
// and the one start label serves all three coordinates. Unlike the 2D layout, this one has an axis
// box and its modes run on to the cube.
const CommandLayout kD3Layout = {
    .wType = kView3D,
    .dialog = &kD3CmdTemplate,
    .axes = 3,
    .formulaId = {604, 603, 602},
    .startId = {607, 606, 605},
    .regionId = {0, 0, 0, 0},
    .startLabelId = {611, 0},
    .constantsId = 608,
    .pointsId = 609,
    .ufId = 0,
    .justifyId = 610,
    .lastModeId = kModeCube,
    .scrollBar = true,
    .axisBox = true,
    .helpContext = 35,
    .minFormulas = 3,
    .tooFewFormulas = "Define at least three formulas before starting the computation.",
    .memory = &rcd3,
    .firstLeft = 208,
    .firstAboveBottom = 165,
    .captionFormat = "%s: 3D Attractor %d",
};

// The picture control showing bitmap 1101.
constexpr int kBackground = 101;
// The push button that fits the view to its first thousand points.
constexpr int kFit = 24;
// The step of the shift buttons, in the context's units.
constexpr double kShift = 2.0;
// A rotation step is kHalfTurn / dRotationAngle radians.
constexpr double kHalfTurn = 3.1415926;

// A button press changes the view's 3D context in place through step(), and redraw() then shows
// the axes from that same context. The context pointer is not kept between the two: each asks
// context() again and does nothing when it is null.
class RotateJustifyDialog : public JustifyDialog {
 public:
  explicit RotateJustifyDialog(QWidget* owner)
      : JustifyDialog(kView3D, kRotateTemplate, owner, rcd3j, 200) {}

  // fitSphere() reads the places of the buttons, so it can run only after the base class has set
  // the dialog up.
  void initDialog(intptr_t param) override {
    JustifyDialog::initDialog(param);
    fitSphere();
    // The fit button is a plain push button of the template: it gets a picture.
    if (auto* fit = qobject_cast<QPushButton*>(item(kFit))) {
      // The icon takes the smaller of the picture and the button less two pixels, in each
      // direction. A 20 x 20 picture on an 18 x 18 button is shown at 16 x 16, while a smaller
      // picture keeps its own size.
      const QPixmap picture(QStringLiteral(":/bitmaps/fit.png"));
      fit->setIcon(picture);
      fit->setIconSize(picture.size().boundedTo(fit->size() - QSize(2, 2)));
    }
    // These words follow what step() does, not the template: 14 and 16 are called LEFT and RIGHT
    // there but turn about the z axis.
    nameSteps({{15, "Turn up"}, {11, "Turn down"}, {12, "Turn left"}, {13, "Turn right"},
               {14, "Turn clockwise"}, {16, "Turn anticlockwise"},
               {20, "Move the picture right"}, {21, "Move the picture down"},
               {22, "Move the picture left"}, {23, "Move the picture up"},
               {kFit, "Fit the view to the attractor"}, {25, "Zoom in"}, {26, "Zoom out"}});
  }

 protected:
  // The command dialog's Axis box holds the setting; without such a dialog the box starts ticked.
  bool axisAtStart() const override {
    const Dialog* c = hCentralDlg ? DialogFromHandle(hCentralDlg) : nullptr;
    return c ? c->isChecked(kCmdAxisBox) : true;
  }

  void step(int id) override {
    LPTHREE t = context();
    if (!t) return;
    // The global is a divisor, so a larger dRotationAngle gives a finer turn: 18 makes it about
    // 0.1745 radians, or 10 degrees. It must not be zero.
    const double angle = kHalfTurn / dRotationAngle;
    switch (id) {
      // Opposite buttons turn about the same axis with opposite signs (11 and 15, 12 and 13, 14
      // and 16), so pressing one after the other brings the view back, apart from rounding.
      case 11: ROTATION(t, 'x', angle); break;
      case 12: ROTATION(t, 'y', angle); break;
      case 13: ROTATION(t, 'y', -angle); break;
      case 14: ROTATION(t, 'z', angle); break;
      case 15: ROTATION(t, 'x', -angle); break;
      case 16: ROTATION(t, 'z', -angle); break;
      // Positive y points down the screen, so moving down is +kShift and moving up is -kShift.
      case 20: TRANSLATION(t, kShift, 0, 0); break;
      case 21: TRANSLATION(t, 0, kShift, 0); break;
      case 22: TRANSLATION(t, -kShift, 0, 0); break;
      case 23: TRANSLATION(t, 0, -kShift, 0); break;
      case kFit: JustifyFit(wAttr_, wWin_); break;
      // Here the factor enlarges the picture itself, so zooming in takes it as it is, the reverse
      // of the region dialog. With 1.25, zooming in multiplies by 1.25 and zooming out by 0.8,
      // which cancel.
      case 25: ZOOM(t, dZooming3D); break;
      case 26: ZOOM(t, 1 / dZooming3D); break;
      case kCmdAxisBox:
        // The tick is copied to the command dialog, where axisAtStart() finds it the next time.
        // With no command dialog open it is not stored, and the next justify dialog starts ticked
        // again.
        if (Dialog* c = hCentralDlg ? DialogFromHandle(hCentralDlg) : nullptr)
          c->setChecked(kCmdAxisBox, isChecked(kCmdAxisBox));
        break;
      default: break;
    }
  }

  // Every step clears the view and draws the axes in their new place, whatever the
  // Axis boxes say; the points come back with the next run.
  void redraw(int id) override {
    // Draw is the one button that must not clear the view here.
    if (id == kJustifyDrawButton) return;
    LPTHREE t = context();
    const attraktor* a = attractor();
    const ViewState* v = view();
    if (!t || !a || !v) return;
    const char c1 = AxisLetter(*a, v->wCoor1), c2 = AxisLetter(*a, v->wCoor2),
               c3 = AxisLetter(*a, v->wCoor3);
    // SCALE gets the middle of the view as its origin: a view of 640 x 480 pixels gives (320,
    // 240), and an odd size is rounded down.
    PaintView(a->hWindowHandle[wWin_], [&](DC& dc, const ViewState& view) {
      dc.FillWhite();
      SCALE(dc, t, c1, c2, c3, int16_t(view.widthpix / 2), int16_t(view.heightpix / 2));
    });
  }

 private:
  // The buttons lie where the dialog font puts them; the sphere follows them, its
  // centre under the middle of the four arrows, its rim just beyond them.
  void fitSphere() {
    // Works in the pixels of the finished dialog. If the picture or one of the controls is missing
    // it returns before changing anything, and the background stays where the template put it.
    auto* background = qobject_cast<QLabel*>(item(kBackground));
    const QWidget* arrows[4] = {item(15), item(11), item(12), item(13)};
    const QPixmap picture(QStringLiteral(":/bitmaps/1101.png"));
    if (!background || picture.isNull()) return;
    QPointF centre;
    // The centre is the mean of the four arrows' middles, each adding a quarter. In the template's
    // own units the middles are (24, 18), (24, 42), (12, 29) and (36, 29), which gives (24, 29.5).
    for (const QWidget* a : arrows) {
      if (!a) return;
      centre += QRectF(a->geometry()).center() / 4;
    }
    // The reach is the largest distance, across or down, from the centre to an outer edge of an
    // arrow; for the template's numbers the lower arrow decides, with 46 - 29.5 = 16.5. QRectF is
    // used because its right() is left plus width, where that of QRect is one less.
    double reach = 0;
    for (const QWidget* a : arrows) {
      const QRectF r = a->geometry();
      reach = std::max({reach, r.right() - centre.x(), centre.x() - r.left(),
                        r.bottom() - centre.y(), centre.y() - r.top()});
    }
    // Scales the sphere's radius in the picture to the reach plus a margin of 3 pixels. With a
    // reach of 37 and a radius of 80, for example, f is 0.5.
    const double f = (reach + 3) / sphere::kR;
    // The size comes from the sphere constants, not from the loaded picture, so they must be kept
    // in step with the bitmap.
    const QPixmap scaled =
        picture.scaled(QSize(int(std::lround(sphere::kWidth * f)), int(std::lround(sphere::kHeight * f))),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    background->setPixmap(scaled);
    // Puts the sphere's centre, not the picture's, on the arrows' centre: with f 0.5, a kCx of 80
    // and a centre at 60, the left edge lies at 20. The control takes the scaled picture's size,
    // so nothing is cut off.
    background->setGeometry(QRect(QPoint(int(std::lround(centre.x() - sphere::kCx * f)),
                                         int(std::lround(centre.y() - sphere::kCy * f))),
                                  scaled.size()));
  }

  // The view's 3D context; null when the slot holds no 3D view.
  LPTHREE context() const {
    // The window number is checked before it indexes repr. The pointer still belongs to the
    // representation; callers change the context through it but neither free nor keep it.
    const attraktor* a = attractor();
    return a && wWin_ < kViewArrays ? a->repr[wWin_].lpThree : nullptr;
  }
};

}  // namespace

// The sphere behind the rotation buttons lives in the program's resources.
static void InitBitmaps() { Q_INIT_RESOURCE(tarvol); }

const ViewDialogKind kD3Dialogs = {
    kView3D,
    &kD3Layout,
    [](QWidget* owner) { return new CommandDialog(kD3Layout, owner); },
    [](QWidget* owner) -> JustifyDialog* {
      // The static runs the registration once, when the first justify dialog is made and before
      // its pictures are loaded. The call sits in a function of its own because Q_INIT_RESOURCE
      // cannot be used inside a namespace.
      static const bool bitmaps = (InitBitmaps(), true);
      (void)bitmaps;
      return new RotateJustifyDialog(owner);
    },
};
