/*
 * Drives the attractor dialog as a user would and checks what it shows and what it stores. Each
 * test prepares an attractor in the global Attractor table, then hands DriveModal the opener and a
 * script that runs while the dialog is up. The script copies list rows and field texts into
 * locals, because the widgets belong to the dialog, and must end it with OK, Cancel or a key for
 * that. The expectations then compare those copies with the global attractor, the formula
 * collection and the recorded beeps and messages. Edits reach the attractor only through OK, while
 * Copy changes the collection at once.
 */
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <cstring>

#include "modal_driver.h"
#include "shell/dialogs.h"

namespace {

// The coordinate fields have consecutive ids starting at kCoord, one for each possible formula, so
// with ten formulas they run from 510 to 519. A new control must not take an id in that range.
enum : int {
  kCopy = 105, kAll = 501, kAdd = 502, kRemove = 503, kActual = 504, kPointText = 505,
  kPointScroll = 506, kName = 507, kAddStart = 508, kDelStart = 509, kCoord = 510,
};

// Collection indexes of the default formulas.
enum : int { kLogistic = 0, kHenonX = 1, kHenonY = 2, kRoesslerX = 3, kRoesslerY = 4, kRoesslerZ = 5 };

// Helpers shared by the tests. They address controls by id and formulas by their row in the
// collection list, so they hold only while that list shows the collection in its stored order.
class AttractorDialogTest : public DialogTest {
 protected:
  // A new attractor, as the frame's New makes it before its dialog opens.
  uint16_t NewEmpty() {
    EXPECT_EQ(NewAttractor(1), 1);
    return uint16_t(ActAttraktor);
  }
  uint16_t Make(const std::vector<const char*>& formulas) { return MakeAttractor(formulas); }
  // The dialog for the active attractor, owned by the frame.
  const std::function<int()> open = [this] { return AttractorDialog(owner()); };

  // Copies the rows in display order. Comparing the whole vector therefore checks the sorting as
  // well as the contents.
  static std::vector<std::string> Items(Dialog& d, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < d.listCount(id); ++i) items.push_back(d.listText(id, i));
    return items;
  }
  // Reads every coordinate field, also those with no formula behind them, so that leftovers in
  // unused fields are noticed.
  static std::vector<std::string> Coords(Dialog& d) {
    std::vector<std::string> texts;
    for (int i = 0; i < kMaxFormulas; ++i) texts.push_back(d.itemText(kCoord + i));
    return texts;
  }
  // The row picked in the collection list is the formula's collection index. The add can still be
  // refused, so callers look at the list, the beeps or the messages afterwards.
  static void Add(Dialog& d, int collectionIndex) {
    d.listSelect(kAll, collectionIndex);
    Click(d, kAdd);
  }
  // The scroll bar's upper or lower arrow.
  static void Arrow(Dialog& d, bool up) {
    // The upper arrow lowers the bar's value, which is Qt's direction, yet in this dialog it leads
    // to the next start point. The tests go by the arrow and not by the value.
    auto* bar = qobject_cast<QScrollBar*>(d.item(kPointScroll));
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                          : QAbstractSlider::SliderSingleStepAdd);
  }
};

// A coordinate field without a formula shows a single blank rather than an empty text, hence the "
// " entries.
std::vector<std::string> Spaces(int n) { return std::vector<std::string>(n, " "); }

// The y formula is added first and the x formula second, so only sorting can put x on top. The
// coordinate fields must follow the same order.
TEST_F(AttractorDialogTest, TheAttractorsFormulasAreSortedAndGiveTheCoordinateOrder) {
  const uint16_t w = NewEmpty();
  std::vector<std::string> actual, coords;
  const int result = DriveModal(open, [&](Dialog& d) {
    Add(d, kHenonY);
    Add(d, kHenonX);
    actual = Items(d, kActual);
    coords = Coords(d);
    // Typed after both adds on purpose: field 0 belongs to x only once the x formula has been
    // sorted in front.
    Type(d, kCoord + 0, "x=0.5");
    Type(d, kCoord + 1, "y=-0.25");
    Click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(actual, (std::vector<std::string>{"x=y+1-a*x^2", "y=x*b"}));
  std::vector<std::string> expected = {"x=0.000000", "y=0.000000"};
  // Two used fields and eight blank ones make up the ten that Coords reads.
  for (const std::string& s : Spaces(8)) expected.push_back(s);
  EXPECT_EQ(coords, expected);

  const attraktor& a = Attractor[w];
  EXPECT_EQ(a.bUsed, kSlotInUse);
  EXPECT_EQ(a.wDimension, 2);
  EXPECT_STREQ(a.formel[0], "x=y+1-a*x^2");
  EXPECT_STREQ(a.formel[1], "y=x*b");
  EXPECT_EQ(a.dStart[0], 0.5);
  EXPECT_EQ(a.dStart[1], -0.25);
  // The trees are built: x and y variables, a and b constants.
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 0), 'a');
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 1), 'b');
  // The constant list ends with 0. Finding it at index 2 shows that x and y were not entered as
  // constants, since each is defined by a formula.
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 2), 0);
  ASSERT_NE(a.hNodeBuffer[0], nullptr);
  ASSERT_NE(a.hNodeBuffer[1], nullptr);
  const uint16_t root = NodeCells(a.hNodeBuffer[0])[0].wRight;  // packed: read by value
  EXPECT_NE(root, 0);
}

// A map is written "x=", a flow "x'=". The first formula taken decides the kind, and one of the
// other kind is turned away with a beep but without a message box.
TEST_F(AttractorDialogTest, MapsAndFlowsDoNotMix) {
  Make({"x=y+1-a*x^2"});
  std::vector<std::string> actual;
  DriveModal(open, [&](Dialog& d) {
    Add(d, kRoesslerX);
    Add(d, kRoesslerY);
    actual = Items(d, kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(actual, std::vector<std::string>{"x=y+1-a*x^2"});
  EXPECT_TRUE(messages.empty());

  // An empty attractor takes either kind, and then only that kind.
  beeps = 0;
  // The first run was cancelled, so the map formula is back and has to be removed again. Then z'
  // is taken, the logistic map beeps, and x' is taken and sorted before z', which leaves one beep
  // in all.
  DriveModal(open, [&](Dialog& d) {
    d.listSelect(kActual, 0);
    Click(d, kRemove);
    Add(d, kRoesslerZ);
    Add(d, kLogistic);
    Add(d, kRoesslerX);
    actual = Items(d, kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(actual, (std::vector<std::string>{"x'=-y-z", "z'=b+z*(x-c)"}));
}

TEST_F(AttractorDialogTest, ADoubleClickTakesAFormulaOverOrGivesItBack) {
  NewEmpty();
  std::vector<std::string> afterAdd, afterRemove;
  auto doubleClick = [](Dialog& d, int id, int row) {
    auto* list = qobject_cast<QListWidget*>(d.item(id));
    ASSERT_NE(list, nullptr);
    // visualItemRect gives viewport coordinates, so the mouse events must go to the viewport and
    // not to the list itself.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // A real double click starts with a single one, and that first click selects the row the
    // dialog then acts on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  };
  DriveModal(open, [&](Dialog& d) {
    doubleClick(d, kAll, kHenonY);
    doubleClick(d, kAll, kHenonX);
    afterAdd = Items(d, kActual);
    // Row 1 is the y formula although it was added first, because the list is sorted.
    doubleClick(d, kActual, 1);
    afterRemove = Items(d, kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(afterAdd, (std::vector<std::string>{"x=y+1-a*x^2", "y=x*b"}));
  EXPECT_EQ(afterRemove, std::vector<std::string>{"x=y+1-a*x^2"});
}

TEST_F(AttractorDialogTest, AddAndRemoveSayWhatIsMissing) {
  Make({"x=y+1-a*x^2"});
  std::vector<std::string> actual;
  DriveModal(open, [&](Dialog& d) {
    // Selecting -1 clears the selection, so each button is pressed with nothing to work on. Both
    // presses must leave the list alone and put up one message each.
    d.listSelect(kAll, -1);
    Click(d, kAdd);
    d.listSelect(kActual, -1);
    Click(d, kRemove);
    actual = Items(d, kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(actual, std::vector<std::string>{"x=y+1-a*x^2"});
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Error: No formula selected!",
                                              "Information: Select formula before removing it!"}));
  for (const Message& m : messages) EXPECT_EQ(m.flags, unsigned(MB_OK | MB_ICONINFORMATION));
}

// Twelve adds of one formula leave ten rows: duplicates are allowed, and the two adds beyond the
// limit are dropped without the beep that a mix of kinds gives.
TEST_F(AttractorDialogTest, TenFormulasAtMostAndTheSameOneTwice) {
  Make({});
  int count = 0;
  DriveModal(open, [&](Dialog& d) {
    for (int i = 0; i < 12; ++i) Add(d, kLogistic);
    count = d.listCount(kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(count, kMaxFormulas);
  EXPECT_EQ(beeps, 0);
}

TEST_F(AttractorDialogTest, AFormulaFromAFileThatDoesNotParseIsNotTaken) {
  // Goes straight into the collection, past any check made on typed formulas, as loading would. It
  // must be there before the dialog opens, because the dialog's list is filled from the
  // collection.
  std::strcpy(AlleFormeln[AnzFormel++], "x=y+");
  NewEmpty();
  // Starts at -1 so that the expected 0 can only come from the script having run.
  int count = -1;
  DriveModal(open, [&](Dialog& d) {
    Add(d, AnzFormel - 1);
    count = d.listCount(kActual);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Syntax of formula incorrect!"});
}

// The start points lie one after another in dStart with ten values each, so index 10 is the first
// coordinate of point 1 and index 20 that of point 2. wNumStart is the number of the last point,
// not a count: 0 means one point. Adding goes to the place after the last point without clearing
// it, and leaving a point keeps what was typed there.
TEST_F(AttractorDialogTest, StartPointsAreAddedScrolledAndDeleted) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"});
  attraktor& a = Attractor[w];
  // Values stored beyond the last point show again when a point is added there.
  a.dStart[10] = 7;
  a.dStart[11] = 8;
  std::vector<std::string> seen;
  auto look = [&](Dialog& d) {
    seen.push_back(d.itemText(kPointText) + " " + d.itemText(kCoord) + " " +
                   d.itemText(kCoord + 1));
  };
  const int result = DriveModal(open, [&](Dialog& d) {
    look(d);
    Type(d, kCoord, "x=1");
    Click(d, kAddStart);  // point 1 of 1 with its stored values
    look(d);
    Click(d, kAddStart);
    Type(d, kCoord, "x=3");
    Arrow(d, false);  // lower arrow: previous point
    look(d);
    Arrow(d, true);  // upper arrow: next point, with what was typed there
    look(d);
    Arrow(d, true);  // already the last
    look(d);
    Arrow(d, false);
    Click(d, kDelStart);  // point 1 goes, the former 2 takes its place
    look(d);
    Click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  // Typed and stored values in turn: the first add keeps x=1 as point 0 and shows the stored 7 and
  // 8 as point 1. The second add shows point 2, where x=3 is typed. Deleting point 1 moves that 3
  // down, so the text becomes "Point 1 of 1 x=3".
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Point 0 of 0 x=0.000000 y=0.000000",
                      "Point 1 of 1 x=7.000000 y=8.000000",
                      "Point 1 of 2 x=7.000000 y=8.000000",
                      "Point 2 of 2 x=3.000000 y=0.000000",
                      "Point 2 of 2 x=3.000000 y=0.000000",
                      "Point 1 of 1 x=3.000000 y=0.000000",
                  }));
  EXPECT_EQ(a.wNumStart, 1);
  EXPECT_EQ(a.wActStart, 1);
  EXPECT_EQ(a.dStart[0], 1);
  EXPECT_EQ(a.dStart[10], 3);
  // The former last point stays stored beyond the new last one.
  EXPECT_EQ(a.dStart[20], 3);
}

// Point 2 as the last one gives three points. Up goes from 0 to 1, then Up and Down lead to 2 and
// back to 1, so both texts read "Point 1 of 2".
TEST_F(AttractorDialogTest, StartPointsStepFromTheKeyboard) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  Attractor[w].wNumStart = 2;
  std::vector<std::string> seen;
  bool barFocused = false;
  DriveModal(open, [&](Dialog& d) {
    d.focusItem(kPointText);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Checked apart from the stepping, since the keys below are sent straight to the bar and would
    // work without the focus.
    barFocused = QApplication::focusWidget() == d.item(kPointScroll);
    QTest::keyClick(d.item(kPointScroll), Qt::Key_Up);  // the upper arrow: next
    seen.push_back(d.itemText(kPointText));
    QTest::keyClick(d.item(kPointScroll), Qt::Key_Up);
    QTest::keyClick(d.item(kPointScroll), Qt::Key_Down);
    seen.push_back(d.itemText(kPointText));
    Click(d, IDCANCEL);
  });
  EXPECT_TRUE(barFocused);
  EXPECT_EQ(seen, (std::vector<std::string>{"Point 1 of 2", "Point 1 of 2"}));
}

// Points are numbered 0 to 7. Of the nine adds seven take effect and two do nothing; the arrows
// then go back to point 5, and one more add in the full table only jumps to point 7.
TEST_F(AttractorDialogTest, EightStartPointsAtMostAndOneAtLeast) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  std::vector<std::string> seen;
  DriveModal(open, [&](Dialog& d) {
    Click(d, kDelStart);  // the only point stays
    seen.push_back(d.itemText(kPointText));
    for (int i = 0; i < 9; ++i) Click(d, kAddStart);
    seen.push_back(d.itemText(kPointText));
    Arrow(d, false);
    Arrow(d, false);
    Click(d, kAddStart);  // the last point becomes the current one
    seen.push_back(d.itemText(kPointText));
    Click(d, IDOK);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"Point 0 of 0", "Point 7 of 7", "Point 7 of 7"}));
  EXPECT_EQ(Attractor[w].wNumStart, 7);
}

TEST_F(AttractorDialogTest, AFieldThatDoesNotReadKeepsTheStoredValue) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"});
  Attractor[w].dStart[0] = 0.5;
  Attractor[w].dStart[1] = 0.25;
  struct Case {
    const char* text;
    double stored;
  } cases[] = {{"x=abc", 0.5}, {"0.75", 0.5}, {"", 0.5}, {"x=", 0.5},
               {"x=1.5x", 1.5}, {"y= -2", -2}, {"x=1e999", 0.5}};
  for (const Case& c : cases) {
    // Set back for each case, otherwise a value stored by an earlier case would stand in for the
    // one to be kept.
    Attractor[w].dStart[0] = 0.5;
    DriveModal(open, [&](Dialog& d) {
      Type(d, kCoord, c.text);
      Click(d, IDOK);
    });
    EXPECT_EQ(Attractor[w].dStart[0], c.stored) << c.text;
    EXPECT_EQ(Attractor[w].dStart[1], 0.25) << c.text;
  }
}

// A start value belongs to a place and not to a letter. The 0.5 typed for y sits in place 0, and
// when the x formula moves into that place it becomes the start of x. Add must read the typed text
// before it relabels the fields, or the 0.5 would be lost.
TEST_F(AttractorDialogTest, ValuesStayWithTheirPlacesWhenTheFormulasChange) {
  const uint16_t w = Make({"y=x*b"});
  std::vector<std::string> coords;
  DriveModal(open, [&](Dialog& d) {
    Type(d, kCoord, "y=0.5");  // typed, not yet read
    Add(d, kHenonX);           // sorts before y: the shown letters move on
    coords = Coords(d);
    Click(d, IDOK);
  });
  EXPECT_EQ(coords[0], "x=0.500000");
  EXPECT_EQ(coords[1], "y=0.000000");
  EXPECT_EQ(Attractor[w].dStart[0], 0.5);
}

// Sorting on opening differs from adding: here each start value moves with its formula, in every
// start point, and an open view's axes are renumbered to match. Without that the view would plot
// other variables from other starts.
TEST_F(AttractorDialogTest, FormulasFromElsewhereAreSortedWithTheirStartsAndAxes) {
  // A file's order, not the dialog's: y is formula 0, x formula 1.
  const uint16_t w = MakeAttractor({"y=x*b", "x=y+1-a*x^2"}, {{'a', 1.4}, {'b', 0.3}});
  attraktor& a = Attractor[w];
  a.dStart[0] = 0.05, a.dStart[1] = 0.3;             // y, x
  a.dStart[kCoords] = 0.01, a.dStart[kCoords + 1] = -0.2;  // a second point
  a.wNumStart = 1;
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  view->state().dwNumPoints = 3000;
  view->drawStart();
  // The calculation has to finish first, since the dialog refuses to open while one is running.
  ASSERT_TRUE(RunToEnd(view));
  // A deep copy, because the second run draws into the view's own image.
  const QImage before = view->image().copy();
  const uint16_t axes[2] = {view->state().wCoor1, view->state().wCoor2};

  std::vector<std::string> coords;
  DriveModal(open, [&](Dialog& d) {
    coords = Coords(d);
    Click(d, IDOK);
  });
  // The fields already show the sorted order before OK, so the start values have been rearranged
  // by then.
  EXPECT_EQ(coords[0], "x=0.300000");
  EXPECT_EQ(coords[1], "y=0.050000");
  EXPECT_STREQ(a.formel[0], "x=y+1-a*x^2");
  EXPECT_STREQ(a.formel[1], "y=x*b");
  EXPECT_EQ(a.dStart[0], 0.3);
  EXPECT_EQ(a.dStart[1], 0.05);
  EXPECT_EQ(a.dStart[kCoords], -0.2);
  EXPECT_EQ(a.dStart[kCoords + 1], 0.01);
  // With two formulas the swap turns index 0 into 1 and 1 into 0, which is 1 minus the old index.
  // Each axis thus keeps showing the same variable.
  EXPECT_EQ(view->state().wCoor1, 1 - axes[0]);
  EXPECT_EQ(view->state().wCoor2, 1 - axes[1]);

  // The same attractor: the same picture.
  view->drawStart();
  ASSERT_TRUE(RunToEnd(view));
  EXPECT_EQ(view->image(), before);
  // Two blank pictures would also be equal, so the picture must have a fair number of drawn
  // pixels.
  EXPECT_GT(Inked(before), 100);
}

// The name is stored with one byte per character. The e with acute accent fits as byte E9, the
// euro sign does not exist in Latin-1. A refused OK leaves the dialog open, so the second OK in
// the same run can succeed.
TEST_F(AttractorDialogTest, ANameBeyondLatin1IsRefusedNotMangled) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"});
  const std::string before = Attractor[w].name;
  int result = DriveModal(open, [&](Dialog& d) {
    d.itemEdit(kName)->setText(QString::fromUtf8("H\u00e9non \u20ac"));
    Click(d, IDOK);
    EXPECT_TRUE(d.isVisible());  // still open: the user can mend the name
    d.itemEdit(kName)->setText(QString::fromUtf8("H\u00e9non"));
    Click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: The name can hold Latin-1 characters only!"});
  EXPECT_STREQ(Attractor[w].name, "H\xe9non");
  EXPECT_NE(before, Attractor[w].name);
}

// The removed formula was the only one to use b and c, so both leave the constant list. Its z is
// still used by x' but no longer defined, so the list becomes a, z. Formula text and tree in the
// freed place must be cleared too.
TEST_F(AttractorDialogTest, OkReducingThreeFormulasToTwoReleasesTheThird) {
  const uint16_t w = Make({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"});
  attraktor& a = Attractor[w];
  // Set before the dialog opens, so that rebuilding the list on OK has a value to carry over.
  SETVALUE(a.hVarConstList, 'a', 0.2);
  DriveModal(open, [&](Dialog& d) {
    d.listSelect(kActual, 2);
    Click(d, kRemove);
    Click(d, IDOK);
  });
  EXPECT_EQ(a.wDimension, 2);
  EXPECT_STREQ(a.formel[0], "x'=-y-z");
  EXPECT_STREQ(a.formel[1], "y'=x+a*y");
  EXPECT_EQ(a.formel[2][0], '\0');
  EXPECT_EQ(a.hNodeBuffer[2], nullptr);
  ASSERT_NE(a.hNodeBuffer[1], nullptr);
  // Constants keep their values; z, no longer defined, is a constant where it is used.
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'a'), 0.2);
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 0), 'a');
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 1), 'z');
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 2), 0);
}

TEST_F(AttractorDialogTest, RepeatedOksNeverRunOutOfNumberCells) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  // Each OK builds the tree anew, and this formula holds the number 1 twice. Were the old cells
  // kept, sixty rounds would pile up 120 of them.
  for (int i = 0; i < 60; ++i) DriveModal(open, [&](Dialog& d) { Click(d, IDOK); });
  const attraktor& a = Attractor[w];
  ASSERT_NE(a.hNodeBuffer[0], nullptr);
  const uint16_t root = NodeCells(a.hNodeBuffer[0])[0].wRight;  // packed: read by value
  EXPECT_NE(root, 0);
}

// The script changes a start value, adds a point and empties the list before OK. The refusal must
// come before any of this is written, so the attractor still has its one formula and one point at
// 0.
TEST_F(AttractorDialogTest, OkWithoutFormulasIsRefusedAndChangesNothing) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  const int result = DriveModal(open, [&](Dialog& d) {
    Type(d, kCoord, "x=0.9");
    Click(d, kAddStart);
    d.listSelect(kActual, 0);
    Click(d, kRemove);
    Click(d, IDOK);
    EXPECT_TRUE(d.isVisible());
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Information: Add at least one formula!"});
  EXPECT_EQ(Attractor[w].dStart[0], 0);
  EXPECT_EQ(Attractor[w].wNumStart, 0);
  EXPECT_EQ(Attractor[w].wDimension, 1);
}

TEST_F(AttractorDialogTest, CancelChangesNothing) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"});
  std::vector<unsigned char> before(sizeof(attraktor));
  std::memcpy(before.data(), &Attractor[w], sizeof(attraktor));
  // The constant list lies outside the attraktor struct, which only holds a handle to it.
  // Comparing the struct bytes alone would miss a changed list, so its cells are copied as well.
  const std::vector<value> listBefore(VarConstCells(Attractor[w].hVarConstList),
                                      VarConstCells(Attractor[w].hVarConstList) + kListCells);
  const int result = DriveModal(open, [&](Dialog& d) {
    Add(d, kLogistic);
    Type(d, kCoord, "x=5");
    Click(d, kAddStart);
    Type(d, kName, "Other");
    // Escape in an edit field has to reach the dialog and count as Cancel.
    QTest::keyClick(EditOf(d, kName), Qt::Key_Escape);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::memcmp(before.data(), &Attractor[w], sizeof(attraktor)), 0);
  EXPECT_EQ(std::memcmp(listBefore.data(), VarConstCells(Attractor[w].hVarConstList), kListBytes), 0);
}

TEST_F(AttractorDialogTest, NameFieldTakesNineteenCharacters) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  std::string shown;
  DriveModal(open, [&](Dialog& d) {
    shown = d.itemText(kName);
    // The text has 35 characters; the first 19 end right after the k.
    Type(d, kName, "Logistic map with k between 2 and 4");
    QTest::keyClick(EditOf(d, kName), Qt::Key_Return);  // OK is the default button
  });
  EXPECT_EQ(shown, "Attractor: 0");
  EXPECT_STREQ(Attractor[w].name, "Logistic map with k");
}

// Copy skips formulas the collection already holds. Of the three, the x formula is among the six
// default ones and the y formula comes twice, so one entry is added and the count is 7. The second
// Copy finds nothing new and stays silent.
TEST_F(AttractorDialogTest, CopyPutsTheOpeningFormulasIntoTheCollection) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*y*b", "y=x*y*b"});
  (void)w;
  std::vector<std::string> all;
  const int result = DriveModal(open, [&](Dialog& d) {
    d.listSelect(kActual, 0);
    Click(d, kRemove);  // Copy takes the formulas as they were at the opening
    Click(d, kCopy);
    Click(d, kCopy);  // now all are there
    all = Items(d, kAll);
    Click(d, IDCANCEL);
  });
  // Cancel does not take back what Copy put into the collection.
  EXPECT_EQ(result, 0);
  ASSERT_EQ(AnzFormel, 7);
  EXPECT_STREQ(AlleFormeln[6], "y=x*y*b");
  EXPECT_EQ(all, std::vector<std::string>(AlleFormeln, AlleFormeln + 7));
  EXPECT_TRUE(messages.empty());
}

TEST_F(AttractorDialogTest, CopyIntoAFullCollectionCopiesWhatFits) {
  Make({"a=1", "b=2", "c=3"});
  // Every filler text is different and none equals a formula to be copied, so just one place is
  // free for three new formulas. The first takes it, and one message covers the two left out.
  for (int i = AnzFormel; i < kCollectionSize - 1; ++i)
    std::snprintf(AlleFormeln[i], kFormulaField, "x=%d", i);
  AnzFormel = kCollectionSize - 1;
  DriveModal(open, [&](Dialog& d) {
    Click(d, kCopy);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(AnzFormel, kCollectionSize);
  EXPECT_STREQ(AlleFormeln[kCollectionSize - 1], "a=1");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Information: The formula collection is full."});
}

// The script is not run at all, since the refusal comes before a dialog is shown. The result is 1
// all the same, so a caller cannot take 1 to mean that the user pressed OK.
TEST_F(AttractorDialogTest, RefusedWhileAViewOfTheAttractorComputes) {
  const uint16_t w = Make({"x=x*(1+k*(1-x))"});
  Attractor[w].bStatus = 7;
  bool shown = false;
  const int result = DriveModal(open, [&](Dialog&) { shown = true; });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Can't modify attractor during calculation."});
  EXPECT_EQ(messages[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
  Attractor[w].bStatus = kIdle;
}

// A stand-in for the modeless command dialog: its Close button notes what the
// attractor held at that moment and closes it.
std::string closedWith;
class FakeCommandDialog : public Dialog {
 public:
  using Dialog::Dialog;
  void command(int id, int) override {
    if (id != kCmdCloseButton) return;
    // Noted before the dialog ends: the old formula here proves that the attractor was still
    // unchanged when Close came.
    closedWith = Attractor[ActAttraktor].formel[0];
    hCentralDlg = 0;
    end(0);
  }
};
const DialogTemplate kFakeCommand{"FakeCmd", "Command", 0, 0, 80, 40,
                                  {{kCmdCloseButton, "Button", "Close", 4, 4, 40, 14, 0}}};

// The command dialog is found through hCentralDlg. OK must close it first and write the new
// formulas afterwards, so closedWith holds the old formula while the attractor ends up with the
// new one.
TEST_F(AttractorDialogTest, OkClosesAnOpenCommandDialogBeforeTheFormulasChange) {
  Make({"x=x*(1+k*(1-x))"});
  // A modeless dialog deletes itself once it has ended.
  QPointer<FakeCommandDialog> central = new FakeCommandDialog(kFakeCommand, nullptr);
  ASSERT_TRUE(central->openModeless());
  hCentralDlg = central->handle();
  closedWith.clear();
  DriveModal(open, [&](Dialog& d) {
    d.listSelect(kActual, 0);
    Click(d, kRemove);
    Add(d, kHenonX);
    Click(d, IDOK);
  });
  EXPECT_EQ(closedWith, "x=x*(1+k*(1-x))");
  EXPECT_EQ(hCentralDlg, 0);
  EXPECT_STREQ(Attractor[ActAttraktor].formel[0], "x=y+1-a*x^2");
  // Deferred deletions wait for the event loop, so they are carried out here. The QPointer then
  // turns null, and deleting null does nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete central.data();  // only when it did not go by itself
}

}  // namespace
