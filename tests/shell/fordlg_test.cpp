/*
 * Works the formula dialog through its controls and compares three things: the list it shows, the
 * global collection AlleFormeln with its count AnzFormel, and the messages it raised. The dialog
 * edits the collection directly, so what a test clicks is still there after the dialog has closed,
 * whichever way it closed. Tests that need another starting point change AlleFormeln and AnzFormel
 * together before opening it. List contents and selection are copied out while the dialog runs,
 * since it is gone once DriveModal returns.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "modal_driver.h"
#include "model/files.h"
#include "shell/dialogs.h"

namespace {

// kList stands for both the list and its edit field: listCount, Type and itemEdit all take the
// same id.
enum : int { kList = 301, kInsert = 302, kLoad = 303, kClear = 304, kSave = 305, kDelete = 306 };

class FormulaDialogTest : public DialogTest {
 protected:
  // The collection as a list of texts, and the dialog's list as it was shown.
  static std::vector<std::string> Collection() {
    // Only the first AnzFormel rows count; each row becomes a string up to its terminating zero.
    return {AlleFormeln, AlleFormeln + AnzFormel};
  }
  static std::vector<std::string> ListOf(Dialog& d) {
    std::vector<std::string> items;
    for (int i = 0; i < d.listCount(kList); ++i) items.push_back(d.listText(kList, i));
    return items;
  }
  // Runs the dialog, works it with drive, and ends it with OK.
  int Run(const std::function<void(Dialog&)>& drive) {
    // OK is clicked after drive, so drive must leave the dialog open; the result is then 1.
    return DriveModal([this] { return FormulaDialog(owner()); }, [&](Dialog& d) {
      drive(d);
      Click(d, IDOK);
    });
  }
};

// The start-up collection in its order, which the tests index: kDefaults[2] is the formula in row
// 2.
const std::vector<std::string> kDefaults = {"x=x*(1+k*(1-x))", "x=y+1-a*x^2", "y=x*b",
                                            "x'=-y-z",         "y'=x+a*y",    "z'=b+z*(x-c)"};

TEST_F(FormulaDialogTest, OpensOnTheCollectionWithTheFirstSelectedAndInsertFocused) {
  std::vector<std::string> shown;
  // -2 is neither the expected 0 nor the -1 of an empty selection, so a value that was never read
  // shows up.
  int selected = -2;
  bool insertFocused = false;
  EXPECT_EQ(Run([&](Dialog& d) {
              shown = ListOf(d);
              selected = d.listSelection(kList);
              insertFocused = QApplication::focusWidget() == d.item(kInsert);
            }),
            1);
  EXPECT_EQ(shown, kDefaults);
  EXPECT_EQ(selected, 0);
  EXPECT_TRUE(insertFocused);
}

TEST_F(FormulaDialogTest, InsertAppendsTheFormulaWithoutBlanksOnce) {
  std::vector<std::string> shown;
  Run([&](Dialog& d) {
    Type(d, kList, "x = y + 1");
    Click(d, kInsert);
    // Blanks at other places, but the same formula once they are removed: both texts come to
    // "x=y+1", so the second is refused as a duplicate.
    Type(d, kList, "x=y +1");
    Click(d, kInsert);
    shown = ListOf(d);
  });
  std::vector<std::string> expected = kDefaults;
  expected.push_back("x=y+1");
  EXPECT_EQ(Collection(), expected);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Information: Formula already exists!"});
  EXPECT_EQ(messages[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
}

TEST_F(FormulaDialogTest, ReturnInTheEditFieldInserts) {
  bool open = false;
  const int result = DriveModal([this] { return FormulaDialog(owner()); }, [&](Dialog& d) {
    Type(d, kList, "y = y*y");
    QTest::keyClick(EditOf(d, kList), Qt::Key_Return);
    open = d.isVisible();
    // Escape goes to the Delete button with nothing selected, away from the edit field. It ends
    // the dialog with 0, yet the seventh formula stays.
    d.focusItem(kDelete);
    d.listSelect(kList, -1);
    QTest::keyClick(d.item(kDelete), Qt::Key_Escape);
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(AnzFormel, 7);
  EXPECT_STREQ(AlleFormeln[6], "y=y*y");
}

TEST_F(FormulaDialogTest, InsertRefusesWhatDoesNotParse) {
  const std::string tooLong = "x=" + std::string(126, '1');  // 128 characters
  // Blanks beyond any length a formula has, then what makes it wrong; a letter
  // beyond ASCII, which would be dropped on the way to the check.
  const std::string blanksThenGarbage = "x=a" + std::string(5000, ' ') + ")";
  for (const std::string& text : {std::string("x=ab"), std::string("x=a+"), std::string("X=a"),
                                  std::string(""), tooLong, blanksThenGarbage,
                                  std::string("x=a\u00e9")}) {
    // The messages add up over the fixture's life, so each text starts from an empty record and
    // must give exactly one.
    messages.clear();
    Run([&](Dialog& d) {
      d.itemEdit(kList)->setText(QString::fromStdString(text));
      Click(d, kInsert);
    });
    EXPECT_EQ(Collection(), kDefaults) << text;
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Syntax of formula incorrect!"}) << text;
    EXPECT_EQ(messages.at(0).flags, unsigned(MB_OK)) << text;
  }
  // The longest formula there is goes in whole.
  const std::string longest = "x=" + std::string(125, '1');
  messages.clear();
  Run([&](Dialog& d) {
    Type(d, kList, longest);
    Click(d, kInsert);
  });
  EXPECT_EQ(Collection().back(), longest);
  EXPECT_TRUE(messages.empty());
}

TEST_F(FormulaDialogTest, InsertIntoAFullCollectionAddsNothing) {
  // The free rows get distinct formulas, "x=6", "x=7" and so on. "y=2" is not among them, so the
  // refusal can only come from the full collection, not from a duplicate.
  for (int i = AnzFormel; i < kCollectionSize; ++i)
    std::snprintf(AlleFormeln[i], kFormulaField, "x=%d", i);
  AnzFormel = kCollectionSize;
  int items = 0;
  Run([&](Dialog& d) {
    Type(d, kList, "y=2");
    Click(d, kInsert);
    items = d.listCount(kList);
  });
  EXPECT_EQ(AnzFormel, kCollectionSize);
  EXPECT_EQ(items, kCollectionSize);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Information: The formula collection is full."});
}

TEST_F(FormulaDialogTest, DeleteSelectsTheFormulaThatTakesItsPlace) {
  // Deleting row 2 moves row 3 up and keeps selection 2; deleting row 5, the last, has no
  // successor, so the selection falls back to 4.
  struct Case {
    int select;
    std::vector<std::string> left;
    int selectedAfter;
  } cases[] = {
      {5, {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4]}, 4},
      {2, {kDefaults[0], kDefaults[1], kDefaults[3], kDefaults[4], kDefaults[5]}, 2},
      {0, {kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5]}, 0},
  };
  for (const Case& c : cases) {
    // The previous case deleted a formula from the global collection; without this the next would
    // start with five.
    InitAlleFormeln();
    std::vector<std::string> shown;
    int selected = -2;
    Run([&](Dialog& d) {
      d.listSelect(kList, c.select);
      Click(d, kDelete);
      shown = ListOf(d);
      selected = d.listSelection(kList);
    });
    EXPECT_EQ(Collection(), c.left) << c.select;
    EXPECT_EQ(shown, c.left) << c.select;
    EXPECT_EQ(selected, c.selectedAfter) << c.select;
    // The row behind the last formula must be blank too: with five left that is row 5, which held
    // a formula before.
    EXPECT_EQ(AlleFormeln[AnzFormel][0], '\0');
  }
}

TEST_F(FormulaDialogTest, DeleteTheLastFormulaLeavesNothingSelected) {
  AnzFormel = 1;
  // Blanks all rows but the first, to match the count of 1.
  std::memset(AlleFormeln[1], 0, sizeof AlleFormeln - kFormulaField);
  int selected = -2;
  Run([&](Dialog& d) {
    // No selection is made here, because the dialog opens with the first formula selected.
    Click(d, kDelete);
    selected = d.listSelection(kList);
    // The count must stay at 0 and not go below it.
    Click(d, kDelete);  // an empty collection: nothing
  });
  EXPECT_EQ(AnzFormel, 0);
  EXPECT_EQ(AlleFormeln[0][0], '\0');
  EXPECT_EQ(selected, -1);
}

TEST_F(FormulaDialogTest, ClearEmptiesEverySlotAndInsertStartsAgainAtTheFirst) {
  std::vector<std::string> shown;
  int selected = -2;
  Run([&](Dialog& d) {
    Click(d, kClear);
    Type(d, kList, "z=z*z");
    Click(d, kInsert);
    // Nothing is selected now: Delete deletes nothing.
    d.listSelect(kList, -1);
    Click(d, kDelete);
    shown = ListOf(d);
    selected = d.listSelection(kList);
  });
  EXPECT_EQ(Collection(), std::vector<std::string>{"z=z*z"});
  EXPECT_EQ(shown, std::vector<std::string>{"z=z*z"});
  EXPECT_EQ(selected, -1);
  // Rows 1 to 5 held default formulas before Clear; lowering the count alone would leave their
  // texts behind.
  for (int i = 1; i < kCollectionSize; ++i) EXPECT_EQ(AlleFormeln[i][0], '\0') << i;
}

TEST_F(FormulaDialogTest, CancelKeepsTheChanges) {
  const int result = DriveModal([this] { return FormulaDialog(owner()); }, [&](Dialog& d) {
    Click(d, kClear);
    Type(d, kList, "x=1");
    Click(d, kInsert);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Collection(), std::vector<std::string>{"x=1"});
}

TEST_F(FormulaDialogTest, SavesAndLoadsAFormulaFile) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "fordlg_roundtrip.for";
  // Removes the file of an earlier run, so the size checked below belongs to this Save.
  std::filesystem::remove(path);
  std::vector<std::string> titles;
  // Save and Load both get the same path; the recorded titles tell which dialog asked, and in
  // which order.
  SetFileDialogHook([&](const FileDialog& f, bool) {
    titles.push_back(f.title);
    return path.string();
  });
  std::vector<std::string> shown;
  int selected = -2;
  Run([&](Dialog& d) {
    Click(d, kSave);
    // Clearing between Save and Load makes the file the only source the formulas can come back
    // from.
    Click(d, kClear);
    Click(d, kLoad);
    shown = ListOf(d);
    selected = d.listSelection(kList);
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"Save Formula File", "Load Formula File"}));
  EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(kForFileBytes));
  EXPECT_EQ(Collection(), kDefaults);
  EXPECT_EQ(shown, kDefaults);
  EXPECT_EQ(selected, 0);
  // Only one message for the whole run, and it is the one about loading: Save succeeds silently.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Now I could load some data!");
}

}  // namespace
