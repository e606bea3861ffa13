#include "platform/dialog.h"
#include "platform/messagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QAccessible>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <utility>
#include <vector>

#include "model/frontend.h"
#include "platform/handles.h"

// A control class that a library would register at run time.
class TestPad : public QWidget {
  Q_OBJECT
 public:
  Q_INVOKABLE TestPad(QWidget* parent, int id, const QString& text, uint style)
      : QWidget(parent), id(id), text(text), style(style) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {17, 13}; }
  void press(int code) { emit notify(id, int(unsigned(code) << 16 | 0x1234)); }

  int id;
  QString text;
  uint style;

 signals:
  void notify(int id, int lParam);
};

// Not a widget: a template naming it must fail like an unknown class.
class NotAWidget : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE NotAWidget(QWidget*, int, const QString&, uint) {}
};

namespace {

using Calls = std::vector<std::pair<int, int>>;

// A procedure that records what reaches it and otherwise acts as the default one.
class Recorder : public Dialog {
 public:
  using Dialog::Dialog;
  void initDialog(intptr_t param) override {
    initParam = param;
    if (endInInit) end(endInInit);
  }
  void command(int id, int code) override {
    commands.push_back({id, code});
    Dialog::command(id, code);
  }
  void scroll(int id, int action) override { scrolls.push_back({id, action}); }
  void activated(bool active) override { activations.push_back(active); }
  void moved() override { ++moves; }
  void sysClose() override {
    ++closes;
    Dialog::sysClose();
  }
  Calls commands, scrolls;
  std::vector<bool> activations;
  int moves = 0, closes = 0;
  intptr_t initParam = -1;
  int endInInit = 0;
};

// One control of each built-in class, laid out like a small resource script.
DialogTemplate Sample() {
  return {"Sample",
          "Sample dialog",
          10,
          20,
          200,
          150,
          {
              {-1, "Static", "Name:", 4, 4, 30, 8, SS_LEFT},
              {101, "Edit", "first", 40, 4, 60, 12, 0},
              {102, "Edit", "", 40, 18, 60, 12, ES_READONLY},
              {103, "ListBox", "", 4, 34, 60, 40, LBS_SORT | WS_VSCROLL},
              {104, "ComboBox", "", 70, 34, 60, 50, CBS_SIMPLE},
              {105, "ComboBox", "", 136, 34, 60, 50, CBS_DROPDOWN | CBS_SORT},
              {106, "ComboBox", "", 136, 50, 60, 50, CBS_DROPDOWNLIST},
              {107, "ScrollBar", "", 110, 4, 9, 28, SBS_VERT},
              {108, "ListBox", "", 4, 90, 60, 30, 0},
              {594, "BorRadio", "Points", 70, 90, 40, 10, BS_AUTORADIOBUTTON},
              {595, "BorRadio", "Lines", 70, 100, 40, 10, BS_AUTORADIOBUTTON},
              {596, "BorRadio", "Other group", 70, 110, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP},
              {593, "BorCheck", "Axis", 120, 90, 30, 10, BS_AUTOCHECKBOX},
              {109, "BorShade", "", 2, 2, 120, 30, BSS_FRAME},
              {110, "BorShade", "", 0, 125, 200, 2, BSS_HDIP},
              {111, "BorShade", "", 130, 0, 2, 30, BSS_VDIP},
              {112, "Button", "&Go", 150, 4, 30, 14, BS_PUSHBUTTON},
              {1, "BorBtn", "Button", 10, 128, 32, 20, 0},
              {998, "BorBtn", "Button", 84, 128, 32, 20, 0},
              {2, "BorBtn", "Button", 158, 128, 32, 20, 0},
          }};
}

template <class T>
T* As(const Dialog& d, int id) {
  return qobject_cast<T*>(d.item(id));
}

TEST(DialogTemplate, BuildsEveryClassByIdAtItsPlaceInDialogUnits) {
  Recorder d(Sample(), nullptr);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.windowTitle(), "Sample dialog");
  EXPECT_NE(As<QLineEdit>(d, 101), nullptr);
  EXPECT_TRUE(As<QLineEdit>(d, 102)->isReadOnly());
  EXPECT_NE(As<QListWidget>(d, 103), nullptr);
  EXPECT_NE(d.itemEdit(104), nullptr) << "a simple combo box has an edit";
  EXPECT_TRUE(As<QComboBox>(d, 105)->isEditable());
  EXPECT_FALSE(As<QComboBox>(d, 106)->isEditable());
  EXPECT_EQ(d.itemEdit(106), nullptr);
  EXPECT_EQ(As<QScrollBar>(d, 107)->orientation(), Qt::Vertical);
  EXPECT_NE(As<QRadioButton>(d, 594), nullptr);
  EXPECT_NE(As<QCheckBox>(d, 593), nullptr);
  EXPECT_EQ(As<QFrame>(d, 110)->frameShape(), QFrame::HLine);
  EXPECT_EQ(As<QFrame>(d, 111)->frameShape(), QFrame::VLine);
  EXPECT_EQ(d.item(4711), nullptr);

  const QSize u = d.baseUnits();
  EXPECT_EQ(d.toPixels(40, 18),
            QPoint(qRound(40 * u.width() / 4.0), qRound(18 * u.height() / 8.0)));
  EXPECT_EQ(d.item(102)->geometry(),
            QRect(d.toPixels(40, 18), QSize(d.toPixels(60, 12).x(), d.toPixels(60, 12).y())));
  EXPECT_EQ(d.size(), QSize(d.toPixels(200, 150).x(), d.toPixels(200, 150).y()));
  EXPECT_EQ(d.item(105)->height(), d.item(105)->sizeHint().height())
      << "a drop-down combo box is one line high; the template's height is the list's";
}

// The font's letters' average width and its line height.
QSize FontUnits(const QFont& font) {
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return QSize((letters + 26) / 52, fm.height());
}

TEST(DialogTemplate, UnitsComeFromTheFontAndWidenUntilTheLabelsFit) {
  DialogTemplate roomy{"Roomy", "Roomy", 0, 0, 120, 40,
                       {{-1, "Static", "Left:", 2, 2, 40, 8, SS_LEFT},
                        {602, "Edit", "", 44, 2, 60, 12, 0}}};
  Recorder a(roomy, nullptr);
  EXPECT_EQ(a.baseUnits(), FontUnits(a.font())) << "labels that fit keep the font's units";

  // A label box about a tenth too narrow for its text in the font's units.
  const QSize font = FontUnits(a.font());
  const int textWidth = QFontMetrics(a.font()).horizontalAdvance("Start #0");
  const int cx = textWidth * 4 * 10 / (font.width() * 11);
  DialogTemplate tight{"Tight", "Tight", 0, 0, cx + 80, 40,
                       {{615, "Static", "Start #0", 2, 2, cx, 8, SS_LEFT},
                        {604, "Edit", "", 2 + cx, 2, 70, 12, 0}}};
  Recorder b(tight, nullptr);
  EXPECT_GT(b.baseUnits().width(), font.width()) << "the whole layout widens";
  EXPECT_LE(b.baseUnits().width(), font.width() * 5 / 4 + 1) << "by a quarter at most";
  EXPECT_EQ(b.baseUnits().height(), font.height());
  EXPECT_GE(b.item(615)->width(), textWidth) << "the label is not cut";
  EXPECT_LE(b.item(615)->geometry().right(), b.item(604)->geometry().left())
      << "nor covered by its neighbour";
  EXPECT_EQ(b.item(604)->pos(), b.toPixels(2 + cx, 2));
}

TEST(DialogTemplate, ALargerDesktopFontMakesALargerDialog) {
  const QFont saved = QApplication::font();
  Recorder small(Sample(), nullptr);
  QFont big = saved;
  big.setPointSizeF(saved.pointSizeF() * 2);
  QApplication::setFont(big);
  Recorder large(Sample(), nullptr);
  QApplication::setFont(saved);
  EXPECT_GT(large.baseUnits().width(), small.baseUnits().width() * 3 / 2);
  EXPECT_GT(large.baseUnits().height(), small.baseUnits().height() * 3 / 2);
  EXPECT_GT(large.item(103)->width(), small.item(103)->width() * 3 / 2);
}

TEST(DialogTemplate, TextsAreNotCutWhereTheFontIsWiderThanTheLayout) {
  DialogTemplate t{"Tight",
                   "Tight",
                   0,
                   0,
                   60,
                   40,
                   {{-1, "Static", "A label much longer than its box", 2, 2, 10, 8, 0xC},
                    {5, "BorCheck", "A check box with a long text", 2, 12, 10, 10, 0},
                    {6, "Button", "Rather long caption", 2, 24, 10, 14, 0},
                    {7, "Static", "Display Region", 2, 40, 10, 8, SS_LEFT}}};
  Recorder d(t, nullptr);
  for (QWidget* w : {static_cast<QWidget*>(d.findChild<QLabel*>()), d.item(5), d.item(6),
                     d.item(7)}) {
    ASSERT_NE(w, nullptr);
    const QString text = w->property("text").toString();
    EXPECT_GE(w->width(), QFontMetrics(w->font()).horizontalAdvance(text)) << text.toStdString();
    EXPECT_LE(w->geometry().right(), d.width()) << "the dialog grows to hold it";
  }
}

TEST(DialogTemplate, UnknownClassOrANonWidgetClassIsRefused) {
  qRegisterMetaType<NotAWidget*>();
  for (const char* cls : {"NoSuchClass", "NotAWidget", ""}) {
    DialogTemplate t{"Bad",
                     "Bad",
                     0,
                     0,
                     50,
                     50,
                     {{1, "BorBtn", "", 0, 0, 20, 10, 0}, {7, cls, "", 0, 20, 20, 10, 0}}};
    Recorder d(t, nullptr);
    EXPECT_FALSE(d.ok()) << cls;
    EXPECT_EQ(d.runModal(5), -1);
    EXPECT_FALSE(d.openModeless(5));
    EXPECT_EQ(d.initParam, -1) << "a dialog that could not be built is not initialised";
  }
}

TEST(DialogTemplate, RegisteredClassIsBuiltAndItsNotifyReachesCommand) {
  qRegisterMetaType<TestPad*>();
  // Wide enough for its caption, so that the dialog keeps its controls where they are.
  DialogTemplate t{"Pads", "Pads", 0, 0, 200, 40, {{13, "TestPad", "LEFT", 8, 6, 30, 30, 0x1}}};
  Recorder d(t, nullptr);
  ASSERT_TRUE(d.ok());
  auto* pad = qobject_cast<TestPad*>(d.item(13));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->id, 13);
  EXPECT_EQ(pad->text, "LEFT");
  EXPECT_EQ(pad->style, 0x1u);
  EXPECT_EQ(pad->geometry(), QRect(d.toPixels(8, 6), QSize(17, 13)))
      << "a fixed-size control keeps its size at the template's corner";
  pad->press(76);
  EXPECT_EQ(d.commands, (Calls{{13, 76}}));
}

TEST(DialogTemplate, PictureButtonShowsTheProgramsBitmapIdPlus1000) {
  DialogTemplate t{"Rotate",
                   "Justify",
                   0,
                   0,
                   99,
                   87,
                   {{101, "BorBtn", "Background", 2, 2, 89, 67, BS_BWCC_BITMAP},
                    {102, "BorBtn", "Missing", 2, 70, 10, 10, BS_BWCC_BITMAP},
                    {15, "Button", "", 20, 14, 8, 8, 0}}};
  Recorder d(t, nullptr);
  ASSERT_TRUE(d.ok());
  auto* picture = As<QLabel>(d, 101);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixmap().size(), QSize(6, 4)) << "tests/platform/bitmaps/1101.png";
  EXPECT_TRUE(As<QLabel>(d, 102)->pixmap().isNull()) << "no picture 1102: an empty face";
  // The picture lies behind the buttons placed on it and lets their clicks through.
  QTest::mouseClick(d.item(15), Qt::LeftButton);
  EXPECT_EQ(d.commands, (Calls{{15, BN_CLICKED}}));
}

TEST(DialogTemplate, StandardButtonsAndSharedIds) {
  DialogTemplate t{"Shared",
                   "Shared",
                   0,
                   0,
                   100,
                   60,
                   {{25, "BorShade", "", 38, 0, 1, 39, BSS_VDIP},
                    {25, "Button", "Zoom", 40, 2, 20, 10, 0},
                    {592, "ScrollBar", "", 60, 2, 9, 14, SBS_VERT},
                    {592, "BorShade", "", 58, 0, 40, 20, BSS_FRAME},
                    {1, "BorBtn", "Button", 2, 40, 32, 20, 0},
                    {998, "BorBtn", "Button", 40, 40, 32, 20, 0}}};
  Recorder d(t, nullptr);
  EXPECT_NE(As<QPushButton>(d, 25), nullptr) << "the button, not the shade before it";
  EXPECT_NE(As<QScrollBar>(d, 592), nullptr) << "the scroll bar, not the frame after it";
  EXPECT_EQ(As<QPushButton>(d, 1)->text(), "OK");
  EXPECT_FALSE(As<QPushButton>(d, 1)->icon().isNull());
  EXPECT_EQ(As<QPushButton>(d, 998)->text(), "Help");
}

// --- Operations --------------------------------------------------------------------

TEST(DialogItems, TextsChecksEnableAndLimits) {
  Recorder d(Sample(), nullptr);
  EXPECT_EQ(d.itemText(101), "first");
  d.setItemText(101, "x=0.100000");
  EXPECT_EQ(d.itemText(101), "x=0.100000");
  EXPECT_EQ(d.itemText(101, 3), "x=0");
  EXPECT_EQ(d.itemText(4711), "");
  d.setItemText(112, "STOP");
  EXPECT_EQ(d.itemText(112), "STOP");
  d.setItemText(105, "y'=x");
  EXPECT_EQ(d.itemText(105), "y'=x");
  // Every byte of a model text comes back unchanged.
  const std::string bytes = "H\xe9non \xff";
  d.setItemText(101, bytes);
  EXPECT_EQ(d.itemText(101), bytes);

  d.setChecked(593, true);
  EXPECT_TRUE(d.isChecked(593));
  d.setChecked(593, false);
  EXPECT_FALSE(d.isChecked(593));

  d.enableItem(101, false);
  EXPECT_FALSE(d.isItemEnabled(101));
  d.enableItem(101, true);
  EXPECT_TRUE(d.isItemEnabled(101));
  EXPECT_FALSE(d.isItemEnabled(4711));
}

// A dialog narrower than its caption widens to show it whole, its controls kept
// together in the middle.
TEST(DialogLayout, ANarrowDialogIsWideEnoughForItsCaption) {
  const DialogTemplate narrow{"NARROW", "A caption longer than the dialog", 0, 0, 30, 20,
                              {{17, "Button", "Draw", 2, 2, 26, 14, BS_DEFPUSHBUTTON}}};
  Recorder d(narrow, nullptr);
  const int needed = TitleBarWidth(&d, d.windowTitle());
  EXPECT_GE(d.width(), needed);
  const QRect draw = d.item(17)->geometry();
  EXPECT_LE(std::abs((draw.left() - 0) - (d.width() - draw.right() - 1)), 2 + 2 * d.width() / 30)
      << "the button stays in the middle";
  // One that is wide enough keeps its size.
  const DialogTemplate wide{"WIDE", "Wide", 0, 0, 200, 20,
                            {{17, "Button", "Draw", 2, 2, 26, 14, BS_DEFPUSHBUTTON}}};
  Recorder w(wide, nullptr);
  EXPECT_EQ(w.width(), w.toPixels(200, 0).x());
}

TEST(DialogItems, RadiosAreExclusiveWithinTheirGroup) {
  Recorder d(Sample(), nullptr);
  d.setChecked(594, true);
  d.setChecked(596, true);
  EXPECT_TRUE(d.isChecked(594)) << "596 starts a group of its own";
  d.setChecked(595, true);
  EXPECT_FALSE(d.isChecked(594));
  EXPECT_TRUE(d.isChecked(595));
  d.setChecked(595, false);
  EXPECT_FALSE(d.isChecked(595)) << "the checked radio can be cleared";
  d.show();
  QTest::mouseClick(d.item(594), Qt::LeftButton, {}, QPoint(4, d.item(594)->height() / 2));
  EXPECT_TRUE(d.isChecked(594));
  EXPECT_TRUE(d.isChecked(596));
  EXPECT_EQ(d.commands, (Calls{{594, BN_CLICKED}}));
  // Screen readers see radio buttons, checked or not, with their texts.
  for (int id : {594, 595, 596}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.item(id));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton) << id;
    EXPECT_EQ(bool(a->state().checked), d.isChecked(id)) << id;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(d.item(594))->text(QAccessible::Name), "Points");
}

// The same list operations on each kind of list: a list box, a simple combo box
// and a drop-down one.
class DialogLists : public ::testing::TestWithParam<int> {};

TEST_P(DialogLists, InsertDeleteCountTextAndSelection) {
  Recorder d(Sample(), nullptr);
  const int id = GetParam();
  EXPECT_EQ(d.listCount(id), 0);
  EXPECT_EQ(d.listSelection(id), -1);
  EXPECT_EQ(d.listInsert(id, -1, "b"), 0);
  EXPECT_EQ(d.listInsert(id, 0, "a"), 0);
  EXPECT_EQ(d.listInsert(id, 2, "c"), 2);
  EXPECT_EQ(d.listInsert(id, 9, "z"), -1) << "beyond the end";
  EXPECT_EQ(d.listCount(id), 3);
  EXPECT_EQ(d.listText(id, 1), "b");
  EXPECT_EQ(d.listText(id, 3), "");
  EXPECT_EQ(d.listText(id, -1), "");
  EXPECT_EQ(d.listSelection(id), -1) << "adding selects nothing";

  d.listSelect(id, 2);
  EXPECT_EQ(d.listSelection(id), 2);
  d.listDelete(id, 0);
  EXPECT_EQ(d.listSelection(id), 1) << "the selection stays on its item";
  EXPECT_EQ(d.listText(id, 1), "c");
  d.listDelete(id, 1);
  EXPECT_EQ(d.listSelection(id), -1) << "deleting the selected item leaves none";
  d.listDelete(id, 5);
  d.listDelete(id, -1);
  EXPECT_EQ(d.listCount(id), 1);
  d.listSelect(id, 0);
  d.listSelect(id, -1);
  EXPECT_EQ(d.listSelection(id), -1);
  d.listReset(id);
  EXPECT_EQ(d.listCount(id), 0);
}

TEST_P(DialogLists, FindPrefixIgnoresCaseStartsAfterStartAndWraps) {
  Recorder d(Sample(), nullptr);
  const int id = GetParam();
  EXPECT_EQ(d.listFindPrefix(id, -1, "a"), -1) << "empty list";
  for (const char* s : {"a=1.400000", "b=0.300000", "A=2", "ab"}) d.listInsert(id, -1, s);
  struct Case {
    int start;
    const char* prefix;
    int found;
  };
  for (const Case& c :
       {Case{-1, "a", 0}, Case{0, "a", 2}, Case{2, "a", 3}, Case{3, "A", 0}, Case{-1, "B=", 1},
        Case{1, "b=", 1}, Case{-1, "AB", 3}, Case{-1, "q", -1}, Case{-1, "a=1.4000001", -1},
        Case{17, "b", 1}, Case{-1, "", 0}, Case{1, "", 2}}) {
    EXPECT_EQ(d.listFindPrefix(id, c.start, c.prefix), c.found)
        << "start " << c.start << " prefix '" << c.prefix << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DialogLists, ::testing::Values(108, 104, 106),
                         [](const auto& info) {
                           return std::string(info.param == 108   ? "ListBox"
                                              : info.param == 104 ? "SimpleCombo"
                                                                  : "DropDownList");
                         });

TEST(DialogLists, SortedListsKeepTheFormulaOrder) {
  Recorder d(Sample(), nullptr);
  for (int id : {103, 105}) {
    EXPECT_EQ(d.listAdd(id, "y=x*b"), 0);
    EXPECT_EQ(d.listAdd(id, "x=y+1-a*x^2"), 0) << "x sorts before y";
    EXPECT_EQ(d.listAdd(id, "X=1"), 0) << "case is ignored: X=1 before x=y...";
    EXPECT_EQ(d.listAdd(id, "z'=x"), 3);
    EXPECT_EQ(d.listAdd(id, "y=x*b"), 3) << "an equal text goes after its twin";
    EXPECT_EQ(d.listInsert(id, 0, "zz"), 0) << "insertion is where it is told";
    EXPECT_EQ(d.listText(id, 1), "X=1");
    EXPECT_EQ(d.listText(id, 2), "x=y+1-a*x^2");
    EXPECT_EQ(d.listText(id, 5), "z'=x");
  }
  EXPECT_EQ(d.listAdd(108, "b"), 0);
  EXPECT_EQ(d.listAdd(108, "a"), 1) << "an unsorted list appends";
  EXPECT_EQ(d.listAdd(101, "a"), -1) << "not a list";
}

TEST(DialogLists, ComboEditTextIsTheProgramsNotTheLists) {
  Recorder d(Sample(), nullptr);
  d.setItemText(105, "x=typed");
  d.listAdd(105, "a=1");
  d.listAdd(105, "b=2");
  EXPECT_EQ(d.itemText(105), "x=typed") << "adding to a combo box keeps its edit text";
  d.listSelect(105, 1);
  EXPECT_EQ(d.itemText(105), "b=2");
  d.listSelect(104, -1);
  d.listAdd(104, "k=3.000000");
  d.listSelect(104, 0);
  EXPECT_EQ(d.itemText(104), "k=3.000000") << "a selection shows in the edit field";
  d.listAdd(106, "one");
  EXPECT_EQ(d.listSelection(106), -1);
  EXPECT_EQ(d.itemText(106), "");
  for (int id : {104, 105}) {
    d.listReset(id);
    EXPECT_EQ(d.itemText(id), "") << "emptying a combo box empties its edit field";
  }
}

// A procedure that, as the command dialogs do, replaces the list entry that the
// typed text names at every keystroke.
class ConstantsEditor : public Recorder {
 public:
  using Recorder::Recorder;
  void command(int id, int code) override {
    Recorder::command(id, code);
    if (id != 105 || code != CBN_EDITCHANGE) return;
    const std::string text = itemText(105);
    const int found = listFindPrefix(105, -1, text.substr(0, 2));
    if (found < 0 || text.size() < 3) return;
    listInsert(105, found, text + "!");
    listDelete(105, found + 1);
  }
};

TEST(DialogLists, TheUsersTypingSurvivesTheProgramsListChanges) {
  ConstantsEditor d(Sample(), nullptr);
  d.show();
  for (const char* s : {"a=1.400000", "b=0.300000"}) d.listAdd(105, s);
  d.setItemText(105, "a=1.400000");
  QLineEdit* edit = d.itemEdit(105);
  edit->selectAll();
  QTest::keyClicks(edit, "b=0.25");
  EXPECT_EQ(d.itemText(105), "b=0.25");
  EXPECT_EQ(edit->cursorPosition(), 6);
  EXPECT_EQ(d.listText(105, 1), "b=0.25!");
  QTest::keyClick(edit, Qt::Key_Left);
  QTest::keyClicks(edit, "1");
  EXPECT_EQ(d.itemText(105), "b=0.215") << "typing goes on where the cursor is";
  EXPECT_EQ(edit->cursorPosition(), 6);
  EXPECT_EQ(d.listText(105, 1), "b=0.215!");
  EXPECT_EQ(d.listCount(105), 2);
}

// --- Notifications -------------------------------------------------------------------

TEST(DialogNotifications, EditsReportEveryChangeCombosOnlyTheUsersEdits) {
  Recorder d(Sample(), nullptr);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.commands.clear();
  d.setItemText(101, "abc");
  EXPECT_EQ(d.commands, (Calls{{101, EN_CHANGE}})) << "as the old edit control did";
  d.commands.clear();
  d.setItemText(104, "k=1");
  d.setItemText(105, "x=1");
  d.listAdd(104, "k=1.000000");
  d.listSelect(104, 0);
  d.listSelect(103, -1);
  d.listAdd(103, "q");
  d.listSelect(103, 0);
  EXPECT_TRUE(d.commands.empty()) << "the program's own changes of lists and combos";

  EXPECT_EQ(d.itemEdit(105)->cursorPosition(), 0) << "a program's text shows from its start";
  for (int id : {105, 104, 101}) QTest::keyClick(d.itemEdit(id), Qt::Key_End);
  QTest::keyClicks(d.itemEdit(105), "y");
  QTest::keyClicks(d.itemEdit(104), "2");
  QTest::keyClicks(d.itemEdit(101), "d");
  EXPECT_EQ(d.commands, (Calls{{105, CBN_EDITCHANGE}, {104, CBN_EDITCHANGE}, {101, EN_CHANGE}}));
  EXPECT_EQ(d.itemText(105), "x=1y");
}

TEST(DialogNotifications, ListClicksButtonsAndScrollArrows) {
  Recorder d(Sample(), nullptr);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  for (const char* s : {"a", "b"}) {
    d.listAdd(103, s);
    d.listAdd(104, s);
  }
  auto* list = As<QListWidget>(d, 103);
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(d.listSelection(103), 1);

  auto* simple = d.item(104)->findChild<QListWidget*>();
  QTest::mouseClick(simple->viewport(), Qt::LeftButton, {},
                    simple->visualItemRect(simple->item(0)).center());
  EXPECT_EQ(d.itemText(104), "a") << "the chosen item goes into the edit";

  QTest::mouseClick(d.item(112), Qt::LeftButton);
  QTest::mouseClick(d.item(593), Qt::LeftButton, {}, QPoint(4, d.item(593)->height() / 2));
  EXPECT_TRUE(d.isChecked(593));

  auto* bar = As<QScrollBar>(d, 107);
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  const auto arrow = [&](QStyle::SubControl sc) {
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, bar).center();
  };
  QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarSubLine));
  QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarAddLine));
  QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarAddLine));
  QTest::mouseClick(bar, Qt::LeftButton, {}, arrow(QStyle::SC_ScrollBarSubLine));
  EXPECT_EQ(d.scrolls,
            (Calls{{107, SB_LINEUP}, {107, SB_LINEDOWN}, {107, SB_LINEDOWN}, {107, SB_LINEUP}}))
      << "the arrows report however often they are pressed";

  const Calls expected{{103, LBN_SELCHANGE},
                       {103, LBN_DBLCLK},
                       {104, CBN_SELCHANGE},
                       {112, BN_CLICKED},
                       {593, BN_CLICKED}};
  EXPECT_EQ(d.commands, expected);
}

// --- Keyboard ----------------------------------------------------------------------

TEST(DialogKeyboard, EscapeIsCancelOnlyWhereThereIsACancelButton) {
  Recorder withCancel(Sample(), nullptr);
  withCancel.openModeless();
  QTest::keyClick(withCancel.itemEdit(101), Qt::Key_Escape);
  EXPECT_EQ(withCancel.commands, (Calls{{2, BN_CLICKED}}));

  DialogTemplate errors{"ErrorDlg",
                        "Errors",
                        0,
                        0,
                        100,
                        60,
                        {{1200, "Static", "Error(s) in:\n-> Points!\n", 7, 8, 80, 30, SS_LEFT},
                         {1, "BorBtn", "Button", 30, 40, 32, 20, 0}}};
  Recorder noCancel(errors, nullptr);
  noCancel.openModeless();
  QTest::keyClick(&noCancel, Qt::Key_Escape);
  EXPECT_TRUE(noCancel.commands.empty());
  EXPECT_TRUE(noCancel.isVisible());
  EXPECT_EQ(noCancel.itemText(1200), "Error(s) in:\n-> Points!\n");
}

TEST(DialogKeyboard, EnterPressesTheDefaultButton) {
  Recorder ok(Sample(), nullptr);
  ok.openModeless();
  QTest::keyClick(ok.itemEdit(101), Qt::Key_Return);
  EXPECT_EQ(ok.commands, (Calls{{1, BN_CLICKED}})) << "button 1 is the default";

  DialogTemplate t{"Def",
                   "Def",
                   0,
                   0,
                   100,
                   60,
                   {{7, "Edit", "", 2, 2, 50, 12, 0},
                    {591, "Button", "Draw", 2, 20, 30, 14, BS_DEFPUSHBUTTON},
                    {599, "Button", "Close", 40, 20, 30, 14, 0}}};
  Recorder draw(t, nullptr);
  draw.openModeless();
  QTest::keyClick(draw.itemEdit(7), Qt::Key_Enter);
  EXPECT_EQ(draw.commands, (Calls{{591, BN_CLICKED}}));
}

TEST(DialogKeyboard, TabFollowsTheTemplateOrder) {
  DialogTemplate t{"Tabs",
                   "Tabs",
                   0,
                   0,
                   100,
                   80,
                   {{3, "Edit", "", 2, 50, 50, 12, 0},
                    {-1, "Static", "skipped", 2, 2, 50, 8, 0},
                    {1, "Edit", "", 2, 2, 50, 12, 0},
                    {2, "Button", "Cancel", 2, 20, 30, 14, 0}}};
  Recorder d(t, nullptr);
  d.focusItem(3);  // before it shows: takes effect when it does
  d.openModeless();
  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  EXPECT_EQ(QApplication::focusWidget(), d.item(3));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), d.item(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), d.item(2));
}

// --- Life ----------------------------------------------------------------------------

TEST(DialogLife, ModalResultIsWhatEndGives) {
  Recorder d(Sample(), nullptr);
  QTimer::singleShot(0, &d, [&] {
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isModal());
    d.end(7);
  });
  EXPECT_EQ(d.runModal(42), 7);
  EXPECT_EQ(d.windowModality(), Qt::ApplicationModal) << "no owner";
  EXPECT_EQ(d.initParam, 42);
  EXPECT_FALSE(d.isVisible());

  QWidget frame;
  Recorder ok(Sample(), &frame);
  QTimer::singleShot(0, &ok, [&] { QTest::mouseClick(ok.item(1), Qt::LeftButton); });
  EXPECT_EQ(ok.runModal(), 1) << "the default procedure ends with 1 on OK";
  EXPECT_EQ(ok.windowModality(), Qt::WindowModal) << "the help window stays usable";

  Recorder cancel(Sample(), nullptr);
  QTimer::singleShot(0, &cancel, [&] { cancel.close(); });
  EXPECT_EQ(cancel.runModal(), 0) << "the close box is Cancel by default";
  EXPECT_EQ(cancel.closes, 1);
  EXPECT_EQ(cancel.commands, (Calls{{2, BN_CLICKED}}));
}

// A procedure that ignores the close box, as the command dialogs do.
class Stubborn : public Recorder {
 public:
  using Recorder::Recorder;
  void sysClose() override { ++closes; }
};

TEST(DialogLife, TheProgramQuittingIsNotRefusedByADialogThatIgnoresItsCloseBox) {
  Stubborn d(Sample(), nullptr);
  d.openModeless();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.close();
  EXPECT_TRUE(d.isVisible()) << "its close box does not close it";
  EXPECT_EQ(d.closes, 1);
  // Quitting closes every window; a dialog must not stop the program from ending.
  QTimer::singleShot(0, [] { QApplication::quit(); });
  QTimer::singleShot(3000, [] { QApplication::exit(1); });  // only if quit was refused
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.closes, 1) << "the procedure is not asked";
  d.show();
  d.close();
  EXPECT_EQ(d.closes, 2) << "after the quit, the close box asks again";
  EXPECT_TRUE(d.isVisible());
}

TEST(DialogLife, EndWhileInitialisingNeverShows) {
  Recorder d(Sample(), nullptr);
  d.endInInit = 3;
  bool shown = false;
  QTimer::singleShot(0, &d, [&] {
    shown = d.isVisible();
    d.end(9);
  });
  EXPECT_EQ(d.runModal(), 3);
  EXPECT_FALSE(shown);
  QApplication::processEvents();  // the stray timer finds nothing to end
}

TEST(DialogLife, ModelessShowsAtOnceAndEndReleasesIt) {
  QWidget frame;
  frame.show();
  QPointer<Recorder> d = new Recorder(Sample(), &frame);
  ASSERT_TRUE(d->openModeless(0x20003));
  EXPECT_EQ(d->initParam, 0x20003);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the frame stays usable";
  const HWND h = d->handle();
  ASSERT_NE(h, 0);
  EXPECT_EQ(DialogFromHandle(h), d.data());
  QTest::mouseClick(d->item(2), Qt::LeftButton);  // default procedure: Cancel ends it
  EXPECT_EQ(DialogFromHandle(h), nullptr) << "the handle is released at once";
  EXPECT_FALSE(d.isNull()) << "deleted only later, after the click has returned";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(d.isNull());
}

TEST(DialogPlace, RelativeToTheOwnerMovedAndActivated) {
  QWidget owner;
  owner.setGeometry(100, 80, 600, 400);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  Recorder d(Sample(), &owner);
  EXPECT_EQ(d.frameRect().topLeft(), owner.mapToGlobal(QPoint(0, 0)) + d.toPixels(10, 20));
  d.openModeless();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const int movesBefore = d.moves;
  d.moveFrameTo(QPoint(150, 120));
  QApplication::processEvents();
  EXPECT_EQ(d.frameRect().topLeft(), QPoint(150, 120));
  EXPECT_GT(d.moves, movesBefore);
  EXPECT_EQ(d.clientOrigin(), d.mapToGlobal(QPoint(0, 0)));

  d.setFrameRect(QRect(160, 130, d.frameRect().width() + 20, d.frameRect().height()));
  QApplication::processEvents();
  EXPECT_EQ(d.frameRect().topLeft(), QPoint(160, 130));
  EXPECT_EQ(d.width(), d.toPixels(200, 0).x() + 20);

  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QApplication::setActiveWindow(&owner);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  ASSERT_FALSE(d.activations.empty());
  EXPECT_FALSE(d.activations.back()) << "losing activation is reported";
  EXPECT_NE(std::find(d.activations.begin(), d.activations.end(), true), d.activations.end());
}

}  // namespace

#include "dialog_test.moc"
