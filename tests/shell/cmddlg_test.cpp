// The command and justify dialogs on real windows: filling, transfer, checks,
// Draw, the justify steps and the kept positions.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "formula/samebits.h"
#include "model/fieldnumber.h"
#include "platform/dialog.h"
#include "platform/help.h"
#include "shell/viewdialogs.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"
#include "tools/cli/fit.h"
#include "view/framing.h"
#include "view/3d.h"

namespace {

// Ends every modal dialog that opens (the error dialog) and counts them.
class ModalAnswerer {
 public:
  // Must exist before the call that opens the dialog, because that call blocks and the timer can
  // only fire inside the dialog's event loop. It keeps running after an answer, so a second dialog
  // is ended too.
  ModalAnswerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++answered;
        d->done(1);
      }
    });
    timer_.start();
  }
  int answered = 0;

 private:
  // A member, so that it stops with the object: its callback holds this and must not fire
  // afterwards.
  QTimer timer_;
};

// Drives the command dialog and the justify dialog through their global handles. Drawing or
// activating another view can replace a dialog, so tests ask Command() and Justify() again after
// such a step instead of keeping the old pointer.
class CmdDlgTest : public ShellTest {
 protected:
  // Whether the button library was loaded. Tests built around the justify dialog skip without it;
  // others leave out just their justify part.
  bool buttons = false;

  void SetUp() override {
    ShellTest::SetUp();
    buttons = LoadButtonLibrary(TARVOL_BUTTON_DIR);
    messages.clear();
  }

  // Null when no command dialog is open, that is when the handle is 0, and also when the handle
  // belongs to another kind of dialog.
  static CommandDialog* Command() {
    return qobject_cast<CommandDialog*>(hCentralDlg ? DialogFromHandle(hCentralDlg) : nullptr);
  }
  static JustifyDialog* Justify() {
    return qobject_cast<JustifyDialog*>(hJustifyDlg ? DialogFromHandle(hJustifyDlg) : nullptr);
  }
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // one. A failed opening shows up as a null pointer, which callers check where they depend on it.
  CommandDialog* OpenCommand(uint16_t wAttr) {
    EXPECT_EQ(OpenCentralDlg(wAttr), 1);
    return Command();
  }
  // Opens for the attractor's active window slot, so the view meant must be the active one when
  // this is called.
  JustifyDialog* OpenJustify(uint16_t wAttr) {
    EXPECT_EQ(OpenJustifyDlg(wAttr, uint16_t(Attractor[wAttr].wActWindow), hwndFrame), 1);
    return Justify();
  }

  static std::vector<std::string> Entries(const Dialog* d, int id) {
    std::vector<std::string> e;
    for (int i = 0; i < d->listCount(id); ++i) e.push_back(d->listText(id, i));
    return e;
  }
  // Types text into the edit of field id, one key at a time, after emptying it.
  static void Type(const Dialog* d, int id, const char* text) {
    // Real key events make the dialog see each intermediate text, as with a user: "a=2" passes
    // through "a" and "a=". Tests of the list entries depend on this.
    QLineEdit* edit = d->itemEdit(id);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    for (const char* c = text; *c; ++c) QTest::keyClick(edit, *c);
  }
  // Several rounds, because handling one event can queue another, as when activating a window
  // leads to a dialog being replaced.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  static QRect Desktop() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // Where a dialog first placed at frame position (left, top) has its client area:
  // the frame is taken as 5 pixels across and 24 down.
  static QPoint FirstClient(int left, int aboveBottom) {
    // aboveBottom is the distance from the desktop's bottom edge up to the frame's top. On a
    // desktop of 800 by 600 at the origin, (168, 167) gives x = 168 + 5 = 173 and y = 600 - 167 +
    // 24 = 457.
    const QRect d = Desktop();
    return QPoint(d.left() + left + 5, d.top() + d.height() - aboveBottom + 24);
  }
};

// A macro rather than a function, since GTEST_SKIP returns from the function it stands in and has
// to end the test itself.
#define REQUIRE_BUTTONS()                                                                \
  if (!buttons) GTEST_SKIP() << "libtrvbtn.so is not built: the justify dialogs need its " \
                                "ZuzOzizor buttons"

// --- Filling -------------------------------------------------------------------------

TEST_F(CmdDlgTest, The3DDialogFillsFromTheAttractorAndTheView) {
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  attraktor& a = Attractor[w];
  a.dStart[0] = 0.1, a.dStart[1] = 0.2, a.dStart[2] = 1.0 / 3;
  ASSERT_NE(OpenView(kView3D), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);

  const std::vector<std::string> formulas = {"x=y+1-a*x^2", "y=x*b", "z=x*y"};
  // Each of the three axis boxes offers all formulas; they differ only in the one shown. Box 604
  // is the first axis and 602 the third, so the ids run against the axis order, as do those of the
  // start fields 607 to 605.
  for (int id : {604, 603, 602}) EXPECT_EQ(Entries(d, id), formulas) << id;
  EXPECT_EQ(d->itemText(604), "x=y+1-a*x^2");
  EXPECT_EQ(d->itemText(603), "y=x*b");
  EXPECT_EQ(d->itemText(602), "z=x*y");
  EXPECT_EQ(d->itemText(607), "0.100000");
  EXPECT_EQ(d->itemText(606), "0.200000");
  EXPECT_EQ(d->itemText(605), "0.3333333333333333");  // six decimals would change it
  EXPECT_EQ(d->itemText(611), "Start #0");
  EXPECT_EQ(Entries(d, 608), (std::vector<std::string>{"a=1.400000", "b=0.300000"}));
  EXPECT_EQ(d->itemText(608), "a=1.400000");
  EXPECT_EQ(d->itemText(609), "1000");
  EXPECT_EQ(d->windowTitle().toStdString(), std::string(a.name) + ": 3D Attractor 0");
  EXPECT_TRUE(d->isChecked(594));
  EXPECT_TRUE(d->isChecked(593));
  EXPECT_EQ(d->itemText(591), "Draw");
  EXPECT_TRUE(d->isItemEnabled(591));
}

TEST_F(CmdDlgTest, The2DAndBifurcationDialogsShowTheirRegions) {
  const uint16_t w = MakeHenon();
  ASSERT_NE(OpenView(kView2D), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->itemText(602), "-0.400000");
  EXPECT_EQ(d->itemText(603), "1.300000");
  // Top and Bottom: a new view draws y up.
  EXPECT_EQ(d->itemText(605), "1.200000");
  EXPECT_EQ(d->itemText(606), "-0.500000");
  EXPECT_EQ(d->itemText(615), "Start #0");
  EXPECT_EQ(d->itemText(614), "Start #0");
  EXPECT_EQ(d->itemText(600), "x=y+1-a*x^2");
  EXPECT_EQ(d->itemText(601), "y=x*b");
  EXPECT_EQ(d->windowTitle().toStdString(), std::string(Attractor[w].name) + ": 2D Attractor 0");

  const uint16_t l = MakeLogistic();
  ASSERT_NE(OpenView(kViewBifurcation), nullptr);
  d = OpenCommand(l);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->layout().wType, kViewBifurcation);
  EXPECT_EQ(d->itemText(613), "k:");
  EXPECT_EQ(d->itemText(614), "x:");
  // The same quantity can have another id in another dialog: the top edge is field 605 in the 2D
  // dialog but 604 here, and the bottom edge 606 there but 605 here. The left and right edges are
  // 602 and 603 in both.
  EXPECT_EQ(d->itemText(602), "1.900000");
  EXPECT_EQ(d->itemText(603), "3.000000");
  EXPECT_EQ(d->itemText(604), "1.350000");
  EXPECT_EQ(d->itemText(605), "0.150000");
  EXPECT_EQ(d->itemText(608), "100");
  EXPECT_EQ(d->itemText(609), "1000");
  EXPECT_EQ(d->itemText(607), "0.100000");
  EXPECT_EQ(d->itemText(606), "k=2.500000");
  EXPECT_EQ(d->itemText(601), "x=x*(1+k*(1-x))");
  EXPECT_EQ(d->windowTitle().toStdString(),
            std::string(Attractor[l].name) + ": Bifurcation 0");
}

TEST_F(CmdDlgTest, HelpButtonsOpenTheirPages) {
  // Three formulas let one attractor serve all three view types. Each view opened becomes the
  // active one, so the next command dialog is of its type.
  const uint16_t w = MakeAttractor({"x=x*(1+k*(1-x))", "y=x*k", "z=x*y"}, {{'k', 2.5}});
  const struct {
    uint16_t wType;
    const char* page;
  } cases[] = {{kViewBifurcation, "bifurcation.html"}, {kView2D, "view2d.html"}, {kView3D, "view3d.html"}};
  for (const auto& c : cases) {
    ASSERT_NE(OpenView(c.wType), nullptr);
    CommandDialog* d = OpenCommand(w);
    ASSERT_NE(d, nullptr);
    d->command(kCmdHelpButton, BN_CLICKED);
    EXPECT_NE(HelpViewerPage().toStdString().find(c.page), std::string::npos)
        << HelpViewerPage().toStdString();
  }
  WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0);
}

TEST_F(CmdDlgTest, TemplatesAreFoundByTheTableNames) {
  // The index is the view type, which is also how the dialogs look up their names in the two
  // tables.
  for (int t = 0; t < 3; ++t) {
    EXPECT_NE(FindDialogTemplate(DlgName[t]), nullptr) << DlgName[t];
    EXPECT_NE(FindDialogTemplate(DlgJustifyName[t]), nullptr) << DlgJustifyName[t];
  }
  EXPECT_EQ(FindDialogTemplate("d3_cmd"), &kD3CmdTemplate);
  EXPECT_EQ(FindDialogTemplate("Justify"), &kJustifyTemplate);
  EXPECT_EQ(FindDialogTemplate("DLG_ROTATE"), &kRotateTemplate);
}

// Each view type's row makes that type's dialogs: the command dialog of the row's
// layout (a layout of its own type), and a justify dialog on the type's template.
TEST_F(CmdDlgTest, EachViewTypeHasItsOwnDialogs) {
  const struct {
    uint16_t type;
    const DialogTemplate* command;
    const DialogTemplate* justify;
  } cases[] = {{kViewBifurcation, &kBifuCmdTemplate, &kJustifyTemplate},
               {kView2D, &kD2CmdTemplate, &kJustifyTemplate},
               {kView3D, &kD3CmdTemplate, &kRotateTemplate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const ViewDialogKind* kind = DialogsOf(c.type);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->wType, c.type);
    EXPECT_EQ(kind->layout->wType, c.type);
    EXPECT_EQ(kind->layout->dialog, c.command);
    // The row's functions hand over a plain pointer that the caller owns, hence the unique_ptr.
    // The layout is then compared by address: the dialog has to use the row's own layout, not an
    // equal copy.
    std::unique_ptr<CommandDialog> d(kind->command(nullptr));
    EXPECT_EQ(&d->layout(), kind->layout);
    EXPECT_EQ(FindDialogTemplate(DlgName[c.type]), c.command);
    std::unique_ptr<JustifyDialog> j(kind->justify(nullptr));
    EXPECT_TRUE(j->ok());
    EXPECT_EQ(FindDialogTemplate(DlgJustifyName[c.type]), c.justify);
  }
  // The view types are 0 to 2, so 3 is the first value past the table and must give null.
  EXPECT_EQ(DialogsOf(3), nullptr);
}

// --- Transfer --------------------------------------------------------------------------

TEST_F(CmdDlgTest, FieldsGoBackWhenTheDialogLosesActivationOrCloses) {
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y", "w=z-x"},
                                   {{'a', 1.4}, {'b', 0.3}});
  attraktor& a = Attractor[w];
  ViewWindow* view = OpenView(kView3D);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);

  // The second axis now shows w, edited; its start field is w's start value.
  d->setItemText(603, "w=z-x+1");
  d->setItemText(606, "0.75");
  // The count is an unsigned 32-bit number and a negative entry wraps: 4294967296 - 5 =
  // 4294967291. The bifurcation dialog refuses such a count instead.
  d->setItemText(609, "-5");
  d->setChecked(595, true);
  Type(d, 608, "b=0.5");
  // Losing activation is one of the two moments at which the fields are stored; closing, used
  // further down, is the other.
  d->activated(false);
  EXPECT_EQ(view->state().wCoor2, 3);
  EXPECT_STREQ(a.formel[3], "w=z-x+1");
  EXPECT_EQ(a.dStart[3], 0.75);
  EXPECT_EQ(view->state().dwNumPoints, 4294967291u);
  EXPECT_EQ(view->state().wMode, kModeLines);
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'b'), 0.5);

  // A formula naming no formula, an unreadable count, an upper-case constant and
  // an entry that names no letter.
  char before[kMaxFormulas][kFormulaField];
  // A copy of all formula texts, to show that an entry naming an unknown formula alters none of
  // them, not just the one on its axis.
  std::memcpy(before, a.formel, sizeof before);
  d->setItemText(604, "q=x");
  d->setItemText(609, "many");
  // The entries are put straight into the list, past the edit field, so the transfer has to cope
  // with them as they stand: "A=2" sets the constant a, and "%=3" must do no harm.
  d->listReset(608);
  d->listAdd(608, "A=2");
  d->listAdd(608, "%=3");
  d->command(kCmdCloseButton, BN_CLICKED);
  EXPECT_EQ(hCentralDlg, 0);
  EXPECT_EQ(view->state().wCoor1, 0);
  EXPECT_EQ(std::memcmp(before, a.formel, sizeof before), 0);
  EXPECT_EQ(view->state().dwNumPoints, 4294967291u);
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'a'), 2.0);
}

TEST_F(CmdDlgTest, FieldsLeftAsShownKeepTheirValuesBitForBit) {
  // Values six decimals would round, in every kind of command dialog.
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"},
                                   {{'a', 1.41421356237}, {'b', 0.0000004}});
  attraktor& a = Attractor[w];
  // Six decimals would turn 1e-300 into zero and cut off the others, so a transfer that read the
  // shown text back without care would change them. The constant 0.0000004 would become zero in
  // the same way.
  const double starts[3] = {0.1234567891, -2.0 / 3.0, 1e-300};
  for (uint16_t type : {kView3D, kView2D, kViewBifurcation}) {
    ViewWindow* view = OpenView(type);
    ASSERT_NE(view, nullptr);
    std::copy(std::begin(starts), std::end(starts), a.dStart);
    a.repr[view->state().wWin].dConMin = 1.0 / 3.0;
    a.repr[view->state().wWin].dVarMax = 1e-7;
    CommandDialog* d = OpenCommand(w);
    ASSERT_NE(d, nullptr);
    // Two transfers follow each other, one from losing activation and one from closing. Neither
    // may alter a field that was not edited, and the comparisons below allow no tolerance.
    d->activated(false);
    d->command(kCmdCloseButton, BN_CLICKED);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.dStart[i], starts[i]) << type << " start " << i;
    EXPECT_EQ(GETVALUE(a.hVarConstList, 'a'), 1.41421356237) << type;
    EXPECT_EQ(GETVALUE(a.hVarConstList, 'b'), 0.0000004) << type;
    EXPECT_EQ(a.repr[view->state().wWin].dConMin, 1.0 / 3.0) << type;
    EXPECT_EQ(a.repr[view->state().wWin].dVarMax, 1e-7) << type;
  }
  // A constant typed with more than fifteen decimals keeps them too.
  ASSERT_NE(OpenView(kView3D), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  // Fifteen decimals would make this number zero, so the exact value can only survive if it is not
  // rounded to the form used for ordinary entries.
  Type(d, 608, "b=1.5e-20");
  d->command(kCmdCloseButton, BN_CLICKED);
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'b'), 1.5e-20);
}

TEST_F(CmdDlgTest, BifurcationTransferKeepsCountsThatWouldFreezeAColumn) {
  const uint16_t w = MakeLogistic();
  ViewWindow* view = OpenView(kViewBifurcation);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  // As unsigned numbers these would wrap to about four thousand million steps for each column, so
  // both counts keep their old values. Every field is judged alone: 2.5 is stored as the left edge
  // although "abc" is refused for the bottom one.
  d->setItemText(608, "-1");
  d->setItemText(609, "-5");
  d->setItemText(602, "2.5");
  d->setItemText(605, "abc");
  d->activated(false);
  EXPECT_EQ(view->state().dwUF, 100u);
  EXPECT_EQ(view->state().dwNumPoints, 1000u);
  EXPECT_EQ(Attractor[w].repr[0].dConMin, 2.5);
  EXPECT_EQ(Attractor[w].repr[0].dVarMax, 0.15);
  EXPECT_EQ(view->state().wCon, 'k');
}

// --- Editing ----------------------------------------------------------------------------

TEST_F(CmdDlgTest, ConstantsEntryFollowsEveryKeystroke) {
  const uint16_t w = MakeHenon();
  ASSERT_NE(OpenView(kView2D), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  QLineEdit* edit = d->itemEdit(609);
  ASSERT_NE(edit, nullptr);
  edit->clear();
  const struct {
    char key;
    const char* second;
  } steps[] = {
      {'b', "b=0.300000"},
      {'=', "b=0.300000"},
      {'0', "b=0.000000000000000"},
      {'.', "b=0.000000000000000"},
      {'2', "b=0.200000000000000"},
      {'5', "b=0.250000000000000"},
  };
  std::string typed;
  for (const auto& s : steps) {
    QTest::keyClick(edit, s.key);
    typed += s.key;
    EXPECT_EQ(Entries(d, 609), (std::vector<std::string>{"a=1.400000", s.second})) << typed;
    EXPECT_EQ(edit->text().toStdString(), typed);
  }
  // Neither text may change the list: q has no entry, and no new one is added for it, while "a="
  // has no number yet.
  Type(d, 609, "q=1");
  Type(d, 609, "a=");
  EXPECT_EQ(Entries(d, 609), (std::vector<std::string>{"a=1.400000", "b=0.250000000000000"}));
  Type(d, 609, "a=2");
  EXPECT_EQ(Entries(d, 609),
            (std::vector<std::string>{"a=2.000000000000000", "b=0.250000000000000"}));

  // The bifurcation dialog's box, whose list is always shown, edits the same way;
  // an upper-case letter finds its entry and stores under the lower-case constant.
  const uint16_t l = MakeLogistic();
  ASSERT_NE(OpenView(kViewBifurcation), nullptr);
  d = OpenCommand(l);
  ASSERT_NE(d, nullptr);
  Type(d, 606, "K=3");
  EXPECT_EQ(Entries(d, 606), (std::vector<std::string>{"K=3.000000000000000"}));
  d->activated(false);
  EXPECT_EQ(GETVALUE(Attractor[l].hVarConstList, 'k'), 3.0);
}

TEST_F(CmdDlgTest, BifurcationFormulaEntryFollowsTheEdit) {
  const uint16_t w = MakeAttractor({"x=x*(1+k*(1-x))", "y'=x+a*y"}, {{'k', 2.5}, {'a', 1}});
  ASSERT_NE(OpenView(kViewBifurcation), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  // The rows build on each other, as the list is not reset between them. A text without a right
  // side changes nothing, a space ends the formula, so "x=k*x *2" leaves "x=k*x", and z, which has
  // no entry, is ignored. The prime in "y'" belongs to the name that is matched.
  const struct {
    const char* typed;
    std::vector<std::string> entries;
  } cases[] = {
      {"x=", {"x=x*(1+k*(1-x))", "y'=x+a*y"}},
      {"x=k*x*(1-x)", {"x=k*x*(1-x)", "y'=x+a*y"}},
      {"x=k*x *2", {"x=k*x", "y'=x+a*y"}},
      {"y'=x-y", {"x=k*x", "y'=x-y"}},
      {"z=1", {"x=k*x", "y'=x-y"}},
  };
  for (const auto& c : cases) {
    Type(d, 601, c.typed);
    EXPECT_EQ(Entries(d, 601), c.entries) << c.typed;
  }
  // The formula itself changes with the transfer, from the edit's text.
  Type(d, 601, "x=k*x*(1-x)");
  d->activated(false);
  EXPECT_STREQ(Attractor[w].formel[0], "x=k*x*(1-x)");
}

TEST_F(CmdDlgTest, ScrollBarStepsThroughTheStartPointsWithinTheirRange) {
  const uint16_t w = MakeHenon();
  attraktor& a = Attractor[w];
  // wNumStart is the highest index, not the count, so 2 means three start points. Each takes
  // kCoords places in dStart; start 1 begins at dStart[kCoords] with the values 1.5 and -1.
  a.wNumStart = 2;
  for (int s = 0; s <= 2; ++s) a.dStart[s * kCoords] = s + 0.5, a.dStart[s * kCoords + 1] = -s;
  ASSERT_NE(OpenView(kView2D), nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);

  const struct {
    int action;
    uint16_t start;
  } steps[] = {{SB_LINEUP, 1}, {SB_LINEUP, 2}, {SB_LINEUP, 2},     {SB_LINEDOWN, 1},
               {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEUP, 1}};
  for (const auto& s : steps) {
    d->scroll(kCmdScrollBar, s.action);
    EXPECT_EQ(a.wActStart, s.start);
    EXPECT_EQ(d->itemText(615), "Start #" + std::to_string(s.start));
    EXPECT_EQ(d->itemText(614), "Start #" + std::to_string(s.start));
    EXPECT_EQ(d->itemText(604), FormatFieldNumber(s.start + 0.5));
  }
  // Leaving a start point stores its fields; an unreadable one keeps its value.
  d->setItemText(604, "0.9");
  d->setItemText(607, "abc");
  // The steps above ended at start 1, so these two fields belong to it. The scroll stores them
  // before it shows start 2: 0.9 replaces 1.5, and the unreadable second field leaves -1.
  d->scroll(kCmdScrollBar, SB_LINEUP);
  EXPECT_EQ(a.dStart[1 * kCoords], 0.9);
  EXPECT_EQ(a.dStart[1 * kCoords + 1], -1);

  // The real scroll bar: its upper arrow moves to the next start point.
  auto* bar = qobject_cast<QScrollBar*>(d->item(kCmdScrollBar));
  ASSERT_NE(bar, nullptr);
  // Goes back from start 2 to start 1 first. At the upper limit a click on the arrow would change
  // nothing and could not be told from a click that missed.
  d->scroll(kCmdScrollBar, SB_LINEDOWN);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
  EXPECT_EQ(a.wActStart, 2);
}

// --- Checks and Draw ------------------------------------------------------------------

TEST_F(CmdDlgTest, DrawNeedsEnoughFormulas) {
  const struct {
    bool henon;
    uint16_t wType;
    const char* text;
  } cases[] = {
      {true, kView3D, "Define at least three formulas before starting the computation."},
      {false, kView2D, "Define at least two formulas before starting the computation."},
  };
  for (const auto& c : cases) {
    // Each attractor is one formula short: Henon has two where 3D wants three, and the logistic
    // map has one where 2D wants two.
    const uint16_t w = c.henon ? MakeHenon() : MakeLogistic();
    ViewWindow* view = OpenView(c.wType);
    ASSERT_NE(view, nullptr);
    CommandDialog* d = OpenCommand(w);
    ASSERT_NE(d, nullptr);
    messages.clear();
    d->command(kCmdDrawButton, BN_CLICKED);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(messages[0].flags, unsigned(MB_ICONINFORMATION));
    EXPECT_FALSE(view->timerRunning());
  }
}

TEST_F(CmdDlgTest, DrawWithBadFieldsListsThemAndStartsNothing) {
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* view = OpenView(kView3D);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  d->setItemText(609, "0");
  d->setItemText(605, "abc");
  d->setItemText(607, "2.5");
  // Has to be in place before Draw, whose error dialog would otherwise block the test for good.
  ModalAnswerer answer;
  d->command(kCmdDrawButton, BN_CLICKED);
  // A count of 0 can be read but is still refused. The bad start field is named by its group, not
  // by its axis, and the valid 2.5 in the same group does not appear.
  EXPECT_STREQ(error_dlg_text, "Error(s) in:\n-> Points!\n-> Starting point!\n");
  EXPECT_FALSE(view->timerRunning());
  // The fields that read are stored all the same.
  EXPECT_EQ(Attractor[w].dStart[0], 2.5);
  // After an error the dialog stays open as the same object, unlike a successful Draw, which
  // replaces it.
  EXPECT_EQ(Command(), d);
}

TEST_F(CmdDlgTest, DrawStartsTheViewAndTheButtonsSayStopUntilItEnds) {
  const uint16_t w = MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  JustifyDialog* j = buttons ? OpenJustify(w) : nullptr;
  d->setItemText(600, "x=y+1-a*x*x");
  // A run no event loop can finish meanwhile; cut short before it is waited for.
  d->setItemText(610, "100000000");
  d->command(kCmdDrawButton, BN_CLICKED);

  // The dialog closed and a fresh one shows what was stored.
  EXPECT_TRUE(view->timerRunning());
  CommandDialog* fresh = Command();
  ASSERT_NE(fresh, nullptr);
  // The old pointer is only compared here, not followed, since Draw has closed the dialog it
  // pointed to.
  EXPECT_NE(fresh, d);
  EXPECT_EQ(fresh->itemText(kCmdDrawButton), "STOP");
  EXPECT_EQ(fresh->itemText(600), "x=y+1-a*x*x");
  EXPECT_STREQ(Attractor[w].formel[0], "x=y+1-a*x*x");
  if (j) {
    EXPECT_EQ(j->itemText(kJustifyDrawButton), "STOP");
  }

  // Another view of the attractor may not start meanwhile.
  ViewWindow* other = OpenView(kView2D);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(Command(), nullptr);
  EXPECT_FALSE(Command()->isItemEnabled(kCmdDrawButton));
  frame->client()->setActiveSubWindow(view->subWindow());
  Settle();
  ASSERT_NE(Command(), nullptr);
  EXPECT_TRUE(Command()->isItemEnabled(kCmdDrawButton));
  EXPECT_EQ(Command()->itemText(kCmdDrawButton), "STOP");

  // The run reads its count from the view's state while it goes on, so lowering it here lets the
  // run finish within the test.
  view->state().dwNumPoints = 200;
  ASSERT_TRUE(RunToEnd(view));
  EXPECT_GT(Inked(view->image()), 0);
  EXPECT_EQ(Command()->itemText(kCmdDrawButton), "Draw");
  if (Justify()) {
    EXPECT_EQ(Justify()->itemText(kJustifyDrawButton), "Draw");
  }
}

TEST_F(CmdDlgTest, WhenAnotherViewsRunEndsTheDialogsMayDrawAgain) {
  const uint16_t w = MakeHenon();
  ViewWindow* running = OpenView(kView2D);
  ASSERT_NE(running, nullptr);
  running->state().dwNumPoints = 500;
  // Started on the view itself with no dialog open, so the dialogs opened next must find out for
  // themselves that the attractor is busy. No events are processed until RunToEnd, so the 500
  // points cannot finish early.
  running->drawStart();
  ASSERT_TRUE(running->timerRunning());
  ViewWindow* other = OpenView(kView2D);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(OpenCommand(w), nullptr);
  JustifyDialog* j = buttons ? OpenJustify(w) : nullptr;
  EXPECT_FALSE(Command()->isItemEnabled(kCmdDrawButton));
  if (j) {
    EXPECT_FALSE(j->isItemEnabled(kJustifyDrawButton));
  }

  ASSERT_TRUE(RunToEnd(running));
  ASSERT_NE(Command(), nullptr);
  // The dialog still belongs to the second view: the end of the first view's run updates its
  // button without moving it to that view.
  EXPECT_EQ(Command()->viewSlot(), other->state().wWin);
  EXPECT_TRUE(Command()->isItemEnabled(kCmdDrawButton));
  EXPECT_EQ(Command()->itemText(kCmdDrawButton), "Draw");
  if (j) {
    // The justify dialog is updated in place rather than opened again, so the earlier pointer
    // still holds.
    ASSERT_EQ(Justify(), j);
    EXPECT_TRUE(j->isItemEnabled(kJustifyDrawButton));
  }
  // And a run that starts elsewhere takes it away again.
  running->drawStart();
  EXPECT_FALSE(Command()->isItemEnabled(kCmdDrawButton));
  running->drawStop();
  EXPECT_TRUE(Command()->isItemEnabled(kCmdDrawButton));
}

TEST_F(CmdDlgTest, DrawAgainStopsTheRun) {
  const uint16_t w = MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  OpenCommand(w)->setItemText(610, "100000000");
  Command()->command(kCmdDrawButton, BN_CLICKED);
  ASSERT_TRUE(view->timerRunning());
  // The dialog is fetched anew because the first Draw replaced it. The same command now means
  // stop, and it frees the attractor, so that its status is idle and the button says Draw again.
  Command()->command(kCmdDrawButton, BN_CLICKED);
  EXPECT_FALSE(view->timerRunning());
  EXPECT_EQ(Attractor[w].bStatus, kIdle);
  EXPECT_EQ(Command()->itemText(kCmdDrawButton), "Draw");
}

// --- Reopening and positions --------------------------------------------------------------

TEST_F(CmdDlgTest, DialogsFollowTheActivatedView) {
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* flat = OpenView(kView2D);
  ViewWindow* solid = OpenView(kView3D);
  ASSERT_TRUE(flat && solid);
  ASSERT_NE(OpenCommand(w), nullptr);
  // The 3D view was opened last and is therefore active, although both views belong to the same
  // attractor.
  EXPECT_EQ(Command()->layout().wType, kView3D);
  if (buttons) {
    ASSERT_NE(OpenJustify(w), nullptr);
  }

  frame->client()->setActiveSubWindow(flat->subWindow());
  Settle();
  ASSERT_NE(Command(), nullptr);
  EXPECT_EQ(Command()->layout().wType, kView2D);
  EXPECT_EQ(Command()->viewSlot(), flat->state().wWin);
  EXPECT_EQ(Command()->windowTitle().toStdString(), std::string(Attractor[w].name) + ": 2D Attractor 0");
  if (buttons) {
    ASSERT_NE(Justify(), nullptr);
    EXPECT_EQ(Justify()->viewSlot(), flat->state().wWin);
    // Button 25, a zoom step, is in both justify templates, while 11, a rotation step, is only in
    // the 3D one. Together they show which template was used.
    EXPECT_NE(Justify()->item(25), nullptr);
    EXPECT_EQ(Justify()->item(11), nullptr);  // the "Justify" template, not "DLG_ROTATE"
  }
}

TEST_F(CmdDlgTest, PositionsAreKeptPerKindAcrossReopening) {
  const uint16_t w = MakeHenon();
  ASSERT_NE(OpenView(kView2D), nullptr);
  const QRect desk = Desktop();
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clientOrigin(), FirstClient(168, 167));
  d->moveFrameTo(QPoint(desk.left() + 40, desk.top() + 30));
  Settle();
  const QRect moved = d->frameRect();
  const QPoint client = d->clientOrigin();
  d->command(kCmdCloseButton, BN_CLICKED);
  // The kept place is the client's corner less the nominal frame of 5 and 24 pixels, not the real
  // frame's corner. The width is that of the real frame.
  EXPECT_EQ(rcd2.left, client.x() - 5);
  EXPECT_EQ(rcd2.top, client.y() - 24);
  EXPECT_EQ(rcd2.width, moved.width());
  d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->frameRect(), moved);

  // A bifurcation dialog keeps a place of its own.
  const uint16_t l = MakeLogistic();
  ASSERT_NE(OpenView(kViewBifurcation), nullptr);
  d = OpenCommand(l);
  ASSERT_NE(d, nullptr);
  // The default place again, although the 2D dialog was moved: each kind keeps its own place.
  EXPECT_EQ(d->clientOrigin(), FirstClient(168, 167));
}

TEST_F(CmdDlgTest, The3DDialogsOpenAtTheirFirstPlaces) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ASSERT_NE(OpenView(kView3D), nullptr);
  const QRect desk = Desktop();
  CommandDialog* d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clientOrigin(), FirstClient(208, 165));
  JustifyDialog* j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->clientOrigin(), FirstClient(0, 200));

  // The sphere lies under the rotation buttons, its rim beyond them.
  auto* sphere = qobject_cast<QLabel*>(j->item(101));
  ASSERT_NE(sphere, nullptr);
  const QRect bg = sphere->geometry();
  // The picture is 115 pixels wide, so f is its scale on screen. The sphere's centre lies at
  // (44.5, 56.5) in the picture; at twice the size that is 89 pixels across and 113 down. It must
  // fall midway between the left and right rotation buttons, within a pixel and a half.
  const double f = bg.width() / 115.0;
  const QPointF centre(bg.left() + 44.5 * f, bg.top() + 56.5 * f);
  const QPointF cross = (QRectF(j->item(12)->geometry()).center() +
                         QRectF(j->item(13)->geometry()).center()) / 2;
  EXPECT_NEAR(centre.x(), cross.x(), 1.5);
  EXPECT_NEAR(centre.y(), cross.y(), 1.5);
  // 41 picture pixels is the distance from the centre to the rim. It has to reach past the outer
  // edge of button 12, or the button would hide the rim.
  EXPECT_GT(41 * f, cross.x() - j->item(12)->geometry().left());
  j->moveFrameTo(QPoint(desk.left() + 300, desk.top() + 20));
  Settle();
  const QRect moved = j->frameRect();
  j->sysClose();
  EXPECT_EQ(hJustifyDlg, 0);
  j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->frameRect(), moved);
}

// A window's close (its close box, Alt+F4, or the application's quit asking every
// window) ends the dialog and reports it closed, so that the quit goes on.
TEST_F(CmdDlgTest, ClosingTheWindowsEndsTheDialogs) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_TRUE(d && j);
  // Typed but not yet stored when the windows close, so the count can reach the view only if
  // closing the window runs the same transfer as the Close button.
  d->setItemText(610, "321");
  EXPECT_TRUE(j->close());
  EXPECT_EQ(hJustifyDlg, 0);
  EXPECT_TRUE(d->close());
  EXPECT_EQ(hCentralDlg, 0);
  EXPECT_EQ(view->state().dwNumPoints, 321u);
}

// --- Justify steps ----------------------------------------------------------------------

TEST_F(CmdDlgTest, JustifyStepsMoveThe3DContextAndRedrawTheAxes) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* view = OpenView(kView3D);
  ASSERT_NE(view, nullptr);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  dRotationAngle = 40;
  dZooming3D = 1.25;
  // Written with these seven decimals and not with a fuller pi, because the matrices are compared
  // byte by byte below and the angle must match the dialog's exactly.
  const double angle = 3.1415926 / 40;
  const struct {
    int id;
    void (*expect)(LPTHREE, double);
  } steps[] = {
      {11, [](LPTHREE t, double a) { ROTATION(t, 'x', a); }},
      {15, [](LPTHREE t, double a) { ROTATION(t, 'x', -a); }},
      {12, [](LPTHREE t, double a) { ROTATION(t, 'y', a); }},
      {13, [](LPTHREE t, double a) { ROTATION(t, 'y', -a); }},
      {14, [](LPTHREE t, double a) { ROTATION(t, 'z', a); }},
      {16, [](LPTHREE t, double a) { ROTATION(t, 'z', -a); }},
      {20, [](LPTHREE t, double) { TRANSLATION(t, 2, 0, 0); }},
      {21, [](LPTHREE t, double) { TRANSLATION(t, 0, 2, 0); }},
      {22, [](LPTHREE t, double) { TRANSLATION(t, -2, 0, 0); }},
      {23, [](LPTHREE t, double) { TRANSLATION(t, 0, -2, 0); }},
      {25, [](LPTHREE t, double) { ZOOM(t, 1.25); }},
      {26, [](LPTHREE t, double) { ZOOM(t, 1 / 1.25); }},
  };
  LPTHREE t = Attractor[w].repr[view->state().wWin].lpThree;
  ASSERT_NE(t, nullptr);
  for (const auto& s : steps) {
    // Copied before each step, so the steps add up: each button is checked against the context the
    // previous one left. The library call and the button must then give the same bits, without
    // tolerance.
    three expected = *t;
    s.expect(&expected, angle);
    j->command(s.id, 'Z');
    EXPECT_EQ(std::memcmp(expected.Matrix, t->Matrix, sizeof expected.Matrix), 0) << s.id;
    EXPECT_EQ(expected.x, t->x);
    EXPECT_EQ(expected.zoom, t->zoom);
    EXPECT_EQ(expected.transy, t->transy);
    EXPECT_GT(Inked(view->image()), 0) << "axes after " << s.id;
  }
}

TEST_F(CmdDlgTest, JustifyStepsMoveThe2DRegionBySettings) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  CommandDialog* d = OpenCommand(w);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_TRUE(d && j);
  EXPECT_FALSE(j->isChecked(kCmdAxisBox));
  // A step moves the region by 0.25 in its own units, not by a share of its width: from -0.4 to
  // 1.3 it goes to -0.65 to 1.05. Each row starts from the result of the row before, so 22 undoes
  // 20.
  dTransFactor = 0.25;
  dZooming2D = 1.25;
  representation& r = Attractor[w].repr[view->state().wWin];
  struct Region {
    double conMin, conMax, varMin, varMax;
  };
  const struct {
    int id;
    Region after;
  } steps[] = {
      // The region of a new view, y up: Top 1.2, Bottom -0.5; the down arrow
      // raises the range, so the picture moves down.
      {20, {-0.65, 1.05, 1.2, -0.5}},  {22, {-0.4, 1.3, 1.2, -0.5}},
      {21, {-0.4, 1.3, 1.45, -0.25}},  {23, {-0.4, 1.3, 1.2, -0.5}},
      {25, {0.45 - 0.68, 0.45 + 0.68, 0.35 + 0.68, 0.35 - 0.68}},
      {26, {-0.4, 1.3, 1.2, -0.5}},
  };
  for (const auto& s : steps) {
    j->command(s.id, 'Z');
    EXPECT_NEAR(r.dConMin, s.after.conMin, 1e-12) << s.id;
    EXPECT_NEAR(r.dConMax, s.after.conMax, 1e-12) << s.id;
    EXPECT_NEAR(r.dVarMin, s.after.varMin, 1e-12) << s.id;
    EXPECT_NEAR(r.dVarMax, s.after.varMax, 1e-12) << s.id;
    // The command dialog shows the region after each step.
    EXPECT_EQ(d->itemText(602), FormatFieldNumber(r.dConMin)) << s.id;
    EXPECT_EQ(d->itemText(606), FormatFieldNumber(r.dVarMax)) << s.id;
  }
  // Without the Axis box the steps draw nothing; with it each one draws the scale.
  EXPECT_EQ(Inked(view->image()), 0);
  QTest::mouseClick(j->item(kCmdAxisBox), Qt::LeftButton);
  EXPECT_EQ(bScale2D, 1);
  EXPECT_GT(Inked(view->image()), 0);
  // The fit button fits the region to the attractor.
  j->command(24, 'Z');
  // The left edge stood at -0.4 after the steps, so this holds only if the fit has moved it
  // outwards.
  EXPECT_LT(r.dConMin, -1.0);
  EXPECT_GT(r.dConMax, 1.0);
}

// A held zoom-in stops at the smallest region whose edges are still distinct
// doubles, with a beep per refused step, as a held zoom-out stops short of infinity.
TEST_F(CmdDlgTest, ZoomStopsWhereTheRegionWouldCollapse) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  int beeps = 0;
  // The hook counts into a local, so it is cleared again at the end of the test.
  SetBeepHook([&] { ++beeps; });
  dZooming2D = 4;
  const representation& r = Attractor[w].repr[view->state().wWin];
  for (int id : {25, 26}) {
    SCOPED_TRACE(id);
    beeps = 0;
    int steps = 0;
    // The bound is far above what is needed: multiplying by 4 passes the largest double, about 4
    // to the power 512, after some hundreds of steps. The zoom-out starts from the tiny region the
    // zoom-in left, which adds only a few dozen.
    while (beeps == 0 && steps < 5000) {
      j->command(id, 'Z');
      ++steps;
      ASSERT_LT(r.dConMin, r.dConMax) << steps;
      ASSERT_GT(r.dVarMin, r.dVarMax) << steps;  // y up, as new views draw
      ASSERT_TRUE(std::isfinite(r.dConMin) && std::isfinite(r.dConMax)) << steps;
    }
    EXPECT_EQ(beeps, 1) << "the end is reached and said";
    // A real copy, while r refers to the live region and shows every change. The whole structure
    // is compared, not just the edges.
    const representation before = r;
    j->command(id, 'Z');
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << "a refused step changes nothing";
    if (id == 25) {
      EXPECT_LT(r.dConMax - r.dConMin, 1e-12);
      EXPECT_LT(r.dVarMin - r.dVarMax, 1e-12);
    }
  }
  SetBeepHook({});
}

TEST_F(CmdDlgTest, AHeldButtonRepeatsItsStep) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* view = OpenView(kView3D);
  ASSERT_NE(view, nullptr);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  QWidget* button = j->item(11);
  ASSERT_NE(button, nullptr);
  LPTHREE t = Attractor[w].repr[view->state().wWin].lpThree;
  // Each step of button 11 adds this angle to x, so the change in x divided by it is the number of
  // steps made.
  const double angle = 3.1415926 / dRotationAngle;
  const double x0 = t->x;
  const QPoint centre = button->rect().center();
  QTest::mousePress(button, Qt::LeftButton, {}, centre);
  // However slow the machine, the held button repeats until it is let go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return (t->x - x0) / angle >= 2.5; }, 60000));
  QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
  const double steps = (t->x - x0) / angle;
  EXPECT_GE(steps, 3.0);
  // A whole number of steps: the repeat makes complete steps, and letting go does not cut one
  // short.
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
}

// Every step button of the justify dialogs says what it does, and the 3D fit button
// shows its picture rather than a blank face.
TEST_F(CmdDlgTest, JustifyButtonsNameTheirSteps) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  struct Case {
    uint16_t type;
    std::vector<int> steps;
  } cases[] = {
      {kView2D, {20, 21, 22, 23, 24, 25, 26}},
      {kViewBifurcation, {20, 21, 22, 23, 24, 25, 26}},
      {kView3D, {11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(OpenView(c.type), nullptr);
    JustifyDialog* j = OpenJustify(w);
    ASSERT_NE(j, nullptr);
    // A set, so two buttons with the same name would leave it smaller than the list of steps.
    std::set<QString> names;
    for (int id : c.steps) {
      ASSERT_NE(j->item(id), nullptr) << id;
      const QString tip = j->item(id)->toolTip();
      EXPECT_FALSE(tip.isEmpty()) << id;
      EXPECT_EQ(j->item(id)->accessibleName(), tip) << id;
      names.insert(tip);
    }
    EXPECT_EQ(names.size(), c.steps.size()) << "each step its own name";
    if (c.type == kView3D) {
      EXPECT_EQ(j->item(14)->toolTip(), "Turn clockwise");
      EXPECT_EQ(j->item(16)->toolTip(), "Turn anticlockwise");
      auto* fit = qobject_cast<QPushButton*>(j->item(24));
      ASSERT_NE(fit, nullptr);
      EXPECT_FALSE(fit->icon().isNull());
      // Both pictures are brought to one format first, because images of different formats do not
      // compare equal even with the same pixels.
      EXPECT_EQ(fit->icon().pixmap(QSize(12, 12)).toImage().convertToFormat(QImage::Format_ARGB32),
                QImage(":/bitmaps/fit.png").convertToFormat(QImage::Format_ARGB32));
    }
  }
}

TEST_F(CmdDlgTest, AxisBoxesCopyEachOther) {
  REQUIRE_BUTTONS();
  const uint16_t w = MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ASSERT_NE(OpenView(kView3D), nullptr);
  CommandDialog* d = OpenCommand(w);
  JustifyDialog* j = OpenJustify(w);
  ASSERT_TRUE(d && j);
  EXPECT_TRUE(j->isChecked(kCmdAxisBox));
  // A real click rather than setChecked, so that the copying is tested along the path a user's
  // click takes.
  QTest::mouseClick(d->item(kCmdAxisBox), Qt::LeftButton);
  EXPECT_FALSE(d->isChecked(kCmdAxisBox));
  EXPECT_FALSE(j->isChecked(kCmdAxisBox));
  QTest::mouseClick(j->item(kCmdAxisBox), Qt::LeftButton);
  EXPECT_TRUE(d->isChecked(kCmdAxisBox));
  // Leaves both boxes off. A 3D dialog starts with the box on, so a reopened one that is off must
  // have taken the state from the other dialog.
  QTest::mouseClick(j->item(kCmdAxisBox), Qt::LeftButton);
  // Each dialog opens with the other's state.
  d->command(kCmdCloseButton, BN_CLICKED);
  d = OpenCommand(w);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->isChecked(kCmdAxisBox));
  j->sysClose();
  j = OpenJustify(w);
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->isChecked(kCmdAxisBox));
}

// tarvol-cli's --fit=justify is the fit button of the view's justify dialog: the
// same framing from the same view, for every view type.
TEST_F(CmdDlgTest, TheToolsJustifyFitIsTheFitButton) {
  REQUIRE_BUTTONS();
  const struct {
    uint16_t type;
    bool logistic;
  } cases[] = {{kViewBifurcation, true}, {kView2D, false}, {kView3D, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const uint16_t w = c.logistic ? MakeLogistic()
                                  : MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"},
                                                  {{'a', 1.4}, {'b', 0.3}});
    ViewWindow* view = OpenView(c.type);
    ASSERT_NE(view, nullptr);
    const uint16_t win = view->state().wWin;
    representation& r = Attractor[w].repr[win];
    // The starting region and 3D context are saved so that both fits begin from the same state:
    // the button runs first, then everything it may have changed is put back, then the tool's fit
    // runs.
    const representation before = r;
    // Views without a 3D context get a zeroed one, so that the comparisons need no separate case
    // for them.
    const three context = r.lpThree ? *r.lpThree : three{};

    JustifyDialog* j = OpenJustify(w);
    ASSERT_NE(j, nullptr);
    j->command(24, 'Z');
    const representation button = r;
    const three buttonContext = r.lpThree ? *r.lpThree : three{};
    // At least one of these has to differ. If the button did nothing, a tool that did nothing
    // would agree with it and the test would pass for no reason.
    EXPECT_FALSE(SameBits(button.dVarMin, before.dVarMin) &&
                 SameBits(button.dVarMax, before.dVarMax) &&
                 SameBits(buttonContext.zoom, context.zoom))
        << "the button changes the framing";

    r.dConMin = before.dConMin, r.dConMax = before.dConMax;
    r.dVarMin = before.dVarMin, r.dVarMax = before.dVarMax;
    if (r.lpThree) *r.lpThree = context;
    FitView(w, win, FitMode::kJustify);
    EXPECT_TRUE(SameBits(r.dConMin, button.dConMin));
    EXPECT_TRUE(SameBits(r.dConMax, button.dConMax));
    EXPECT_TRUE(SameBits(r.dVarMin, button.dVarMin));
    EXPECT_TRUE(SameBits(r.dVarMax, button.dVarMax));
    if (r.lpThree) {
      // PMatrix is left out: the dialog's redraw derives it from Matrix again.
      const three& t = *r.lpThree;
      EXPECT_EQ(std::memcmp(t.Matrix, buttonContext.Matrix, sizeof t.Matrix), 0);
      EXPECT_TRUE(SameBits(t.zoom, buttonContext.zoom));
      EXPECT_TRUE(SameBits(t.transx, buttonContext.transx));
      EXPECT_TRUE(SameBits(t.transy, buttonContext.transy));
      EXPECT_TRUE(SameBits(t.transz, buttonContext.transz));
    }
  }
}

TEST_F(CmdDlgTest, BifurcationFitSweepsTheVerticalRange) {
  const uint16_t w = MakeLogistic();
  ViewWindow* view = OpenView(kViewBifurcation);
  ASSERT_NE(view, nullptr);
  representation& r = Attractor[w].repr[view->state().wWin];
  const double points[2] = {Attractor[w].dPoint[0], Attractor[w].dPoint[1]};
  JustifyFit(w, view->state().wWin);

  // The same sweep by hand: 100 columns, UF 100, then 100 recorded steps.
  double lo = INFINITY, hi = -INFINITY;
  for (int c = 0; c < 100; ++c) {
    // The columns start at 1.9 and are 1.1 / 100 = 0.011 apart, so the last one, 99, is at 2.989
    // and the right edge 3.0 is not reached. The orbit starts again at 0.1 in each column.
    const double k = ((3.0 - 1.9) / 100) * c + 1.9;
    double x = 0.1;
    for (int s = 0; s < 200; ++s) {
      x = x * (1 + k * (1 - x));
      if (s >= 100) lo = std::min(lo, x), hi = std::max(hi, x);
    }
  }
  // The view keeps its way up: the larger value on the top row.
  EXPECT_DOUBLE_EQ(r.dVarMin, hi);
  EXPECT_DOUBLE_EQ(r.dVarMax, lo);
  // A view the user turned y down stays so.
  std::swap(r.dVarMin, r.dVarMax);
  JustifyFit(w, view->state().wWin);
  EXPECT_DOUBLE_EQ(r.dVarMin, lo);
  EXPECT_DOUBLE_EQ(r.dVarMax, hi);
  // The fit changes only the vertical range. The sweep varies k and moves the current point, so
  // both must be back at their old values afterwards.
  EXPECT_EQ(r.dConMin, 1.9);
  EXPECT_EQ(r.dConMax, 3.0);
  EXPECT_EQ(GETVALUE(Attractor[w].hVarConstList, 'k'), 2.5);
  EXPECT_EQ(Attractor[w].dPoint[0], points[0]);
  EXPECT_EQ(Attractor[w].dPoint[1], points[1]);

  // Nothing finite to fit: the region stays.
  const uint16_t e = MakeAttractor({"x=k/0"}, {{'k', 2}});
  ViewWindow* other = OpenView(kViewBifurcation);
  ASSERT_NE(other, nullptr);
  JustifyFit(e, other->state().wWin);
  EXPECT_EQ(Attractor[e].repr[other->state().wWin].dVarMin, 1.35);
  EXPECT_EQ(Attractor[e].repr[other->state().wWin].dVarMax, 0.15);
}

}  // namespace

namespace {

// Runs a picture generator into a temporary file of this name; what it drew.
void Generate(const char* program, const char* name, QImage& drawn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath(name);
  QProcess make;
  make.start(program, {out});
  ASSERT_TRUE(make.waitForFinished(30000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  // Read into memory before the function ends, since the temporary directory and the file in it
  // are deleted with dir.
  drawn = QImage(out);
}

// The sphere behind the 3D rotation buttons: the committed picture is the one its
// generator draws, and the program's resources hold it as the picture control finds it.
TEST(SphereBitmap, IsWhatItsGeneratorDrawsAndTheProgramHasIt) {
  QImage drawn;
  // A failed ASSERT inside the helper ends only the helper, so this wrapper is needed to end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(Generate(TARVOL_MAKESPHERE, "1101.png", drawn));
  const QImage committed(TARVOL_SPHERE);
  // Compares the decoded pictures, not the file bytes, so a different compression of the same
  // pixels would still pass.
  EXPECT_EQ(drawn, committed);
  EXPECT_EQ(committed.size(), QSize(115, 136));
  EXPECT_LE(committed.colorCount(), 16);

  delete DialogsOf(kView3D)->justify(nullptr);  // puts the program's pictures in place
  EXPECT_EQ(QImage(":/bitmaps/1101.png"), committed);
}

TEST(FitBitmap, IsWhatItsGeneratorDraws) {
  QImage drawn;
  ASSERT_NO_FATAL_FAILURE(Generate(TARVOL_MAKEFIT, "fit.png", drawn));
  const QImage committed(TARVOL_FIT);
  EXPECT_EQ(drawn, committed);
  // The size at which the fit button's icon is compared with this picture, so no scaling comes in
  // between.
  EXPECT_EQ(committed.size(), QSize(12, 12));
}

}  // namespace
