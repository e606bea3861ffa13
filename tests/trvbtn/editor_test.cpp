// The dialog-editor interface: class list and info, the style dialog, the style text,
// the editor test and the edited project's bitmaps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "trvbtn/trvbtn.h"

// The old editor's main window class.
class RWSWND : public QWidget {
  Q_OBJECT
};

namespace {

using namespace trvbtn;

// --- The edited project: bitmaps by name, served through LISTCLASSES -------------------

std::map<std::string, QByteArray>& Project() {
  // Built on first use and shared by the tests, which fill it, and by LoadFromProject, which reads
  // it.
  static std::map<std::string, QByteArray> p;
  return p;
}

// The loader handed to LISTCLASSES. It answers with empty bytes for another resource type or an
// unknown name; find is used because operator[] would add the missing name to the project.
QByteArray LoadFromProject(const char* type, const char* name) {
  if (std::strcmp(type, "BITMAP") != 0) return {};
  auto it = Project().find(name);
  return it == Project().end() ? QByteArray() : it->second;
}

// Registers the loader before each test. Registering null afterwards and clearing the map keep one
// test's pictures out of the next. LISTCLASSES returns a malloc block that belongs to the caller,
// so it is freed even where only the registration matters.
class EditorProject : public ::testing::Test {
 protected:
  void SetUp() override { std::free(LISTCLASSES("test", 0x0100, LoadFromProject, nullptr)); }
  void TearDown() override {
    std::free(LISTCLASSES("test", 0x0100, nullptr, nullptr));
    Project().clear();
  }
};

// Low byte first, whatever the host's byte order: 40 becomes 28 00 00 00.
void Put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i)));
}
void Put16(QByteArray& b, uint16_t v) {
  b.append(char(v));
  b.append(char(v >> 8));
}

// A packed bitmap: header, colour table (0xRRGGBB), then the rows exactly as given,
// in file order, padding included.
QByteArray Dib(int32_t w, int32_t h, uint16_t bpp, const std::vector<uint32_t>& table,
               const std::vector<uint8_t>& bits, uint32_t clrUsed = 0, uint32_t compression = 0,
               uint32_t headerSize = 40, uint16_t planes = 1) {
  // The fields below always take 40 bytes. headerSize changes only the number written in the first
  // one, so a wrong size can be claimed without moving the table or the rows.
  QByteArray b;
  Put32(b, headerSize);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  Put16(b, planes);
  Put16(b, bpp);
  Put32(b, compression);
  Put32(b, uint32_t(bits.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, clrUsed);
  Put32(b, 0);
  for (uint32_t c : table) Put32(b, c);  // blue, green, red, 0 in memory
  b.append(reinterpret_cast<const char*>(bits.data()), qsizetype(bits.size()));
  return b;
}

// Each call replaces the bitmap stored as "7", so the bytes take the whole way through the
// registered loader and the library's decoder.
QImage Decode(const QByteArray& dib) {
  Project()["7"] = dib;
  return LoadBitmapRW("7");
}

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), K = qRgb(0, 0, 0),
           W = qRgb(255, 255, 255);

// Rows are listed top first. The size checks come before the indexing they protect; a failed
// ASSERT leaves this helper only, and the calling test goes on.
void ExpectPixels(const QImage& img, const std::vector<std::vector<QRgb>>& rows) {
  ASSERT_FALSE(img.isNull());
  ASSERT_EQ(img.height(), int(rows.size()));
  for (int y = 0; y < img.height(); ++y) {
    ASSERT_EQ(img.width(), int(rows[y].size()));
    for (int x = 0; x < img.width(); ++x)
      EXPECT_EQ(img.pixel(x, y), rows[y][x]) << "pixel " << x << "," << y;
  }
}

// In the 1-bit case 0xa0 starts with bits 101, giving W K W for the bottom row, and 0x40 with 010,
// giving K W K for the top. Each row fills four bytes.
TEST_F(EditorProject, DecodesEveryDepth) {
  // 1 bit, 3x2, bottom-up: the file's first row is the picture's last.
  ExpectPixels(Decode(Dib(3, 2, 1, {0x000000, 0xffffff}, {0xa0, 0, 0, 0, 0x40, 0, 0, 0})),
               {{K, W, K}, {W, K, W}});
  // 4 bits, 3x1, high nibble first.
  std::vector<uint32_t> sixteen(16, 0);
  sixteen[0] = 0xff0000, sixteen[1] = 0x00ff00, sixteen[2] = 0x0000ff;
  // The nibbles 1, 2, 0 pick green, blue, red. With clrUsed 0 a 4-bit bitmap has all 16 table
  // entries, so the full table must be supplied.
  ExpectPixels(Decode(Dib(3, 1, 4, sixteen, {0x12, 0x00, 0, 0})), {{G, B, R}});
  // 8 bits with a three-entry table; an index past it reads black.
  ExpectPixels(Decode(Dib(4, 1, 8, {0xff0000, 0x00ff00, 0x0000ff}, {2, 1, 0, 9}, 3)),
               {{B, G, R, K}});
  // 24 bits, top-down (negative height), blue-green-red triples, rows padded to 4.
  ExpectPixels(Decode(Dib(1, -2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0})), {{R}, {B}});
}

TEST_F(EditorProject, RefusesWhatIsNotSuchABitmap) {
  const std::vector<uint8_t> row4 = {0, 0, 0, 0};
  // 40 bytes of header, 8 of table and one padded row of 4 make 52. This one must decode, or the
  // refusals below would prove nothing.
  const QByteArray good = Dib(2, 1, 8, {0xff0000, 0x00ff00}, row4, 2);
  ASSERT_FALSE(Decode(good).isNull());
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  // Several cases aim at size arithmetic: 0x40000000 table entries of 4 bytes wrap to 0 in 32
  // bits, 30000 rows of 90000 bytes exceed a signed 32-bit int, and INT32_MIN has no positive
  // counterpart there.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"header only in part", good.left(39)},
      {"one byte of pixels short", good.left(good.size() - 1)},
      {"core header", Dib(2, 1, 8, {0xff0000, 0x00ff00}, row4, 2, 0, 12)},
      {"RLE8", Dib(2, 1, 8, {0xff0000, 0x00ff00}, row4, 2, 1)},
      {"16 bits", Dib(2, 1, 16, {}, row4)},
      {"two planes", Dib(2, 1, 8, {0xff0000, 0x00ff00}, row4, 2, 0, 40, 2)},
      {"no width", Dib(0, 1, 8, {0xff0000, 0x00ff00}, row4, 2)},
      {"no height", Dib(2, 0, 8, {0xff0000, 0x00ff00}, row4, 2)},
      {"negative width", Dib(-2, 1, 8, {0xff0000, 0x00ff00}, row4, 2)},
      {"huge table", Dib(2, 1, 8, {}, row4, 0x40000000)},
      {"huge picture, few bytes", Dib(30000, 30000, 24, {}, row4)},
      {"most negative height", Dib(2, INT32_MIN, 8, {0xff0000, 0x00ff00}, row4, 2)},
      {"default table cut short", Dib(2, 1, 8, {0xff0000, 0x00ff00}, row4)},  // needs 256
  };
  for (const Case& c : cases) EXPECT_TRUE(Decode(c.bytes).isNull()) << c.what;
  EXPECT_TRUE(LoadBitmapRW("no such bitmap").isNull());
  EXPECT_TRUE(LoadBitmapRW(nullptr).isNull());
  std::free(LISTCLASSES("test", 0x0100, nullptr, nullptr));
  EXPECT_TRUE(LoadBitmapRW("7").isNull());  // no editor loader
}

TEST_F(EditorProject, InsideTheEditorTheButtonTakesTheProjectsPictures) {
  // 3098 is 3000 plus the button's id 98. Eight pixels of three bytes make 24 per row, already a
  // multiple of 4, so no padding is added. The button comes out two pixels larger each way, 10 by
  // 8.
  Project()["3098"] = Dib(8, 6, 24, {}, std::vector<uint8_t>(6 * 24, 0x80));
  // A fixed answer keeps the result independent of the screen the test runs on.
  SetScreenQuery([](const QWidget*) { return ScreenInfo{1080, 24}; });
  RWSWND editor;
  // Parents are declared before their children: locals die in reverse order, so each child
  // detaches itself before its parent would try to delete it.
  QWidget form(&editor);
  ZuzOzizor inside(&form, 98, "");
  EXPECT_TRUE(IsWorkshopWindow(&inside));
  EXPECT_EQ(inside.size(), QSize(10, 8));  // the project's pressed picture
  ZuzOzizor app(&form, 99, "");
  EXPECT_EQ(app.size(), QSize(22, 14));  // none in the project: the program's 3099
  QWidget program;
  // Same id and the loader still registered, but the top-level window is a plain QWidget, so the
  // project's 3098 must not be used.
  ZuzOzizor outside(&program, 98, "");
  EXPECT_FALSE(IsWorkshopWindow(&outside));
  EXPECT_EQ(outside.size(), QSize(18, 18));  // the generic face
  // An empty function removes the stub, which would otherwise stay in force for later tests.
  SetScreenQuery({});
}

TEST(Editor, IsWorkshopWindowLooksAtTheTopLevelWindow) {
  RWSWND editor;
  EXPECT_TRUE(IsWorkshopWindow(&editor));
  QWidget plain;
  QWidget child(&plain);
  EXPECT_FALSE(IsWorkshopWindow(&child));
  EXPECT_FALSE(IsWorkshopWindow(nullptr));
}

TEST(Editor, ClassListAndInfoDescribeTheButton) {
  CTLCLASSLIST* list = LISTCLASSES("Qt Designer", 0x0100, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->nClasses, 1);
  EXPECT_STREQ(list->Classes[0].szClass, "ZuzOzizor");
  EXPECT_EQ(list->Classes[0].fnRWInfo, &BITBTNINFO);
  EXPECT_EQ(list->Classes[0].fnRWStyle, &BITBTNSTYLE);
  EXPECT_EQ(list->Classes[0].fnFlags, &BITBTNFLAG);
  // Called through the list entry, as an editor would. The result is a second malloc block, freed
  // separately from the list.
  auto* info = static_cast<RWCTLINFO*>(list->Classes[0].fnRWInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->wVersion, 0x0100);
  EXPECT_EQ(info->wCtlTypes, 1);
  EXPECT_STREQ(info->szClass, "ZuzOzizor");
  EXPECT_STREQ(info->szTitle, "ZuzOzizor");
  const RWCTLTYPE& t = info->Type[0];
  EXPECT_EQ(t.wType, 0);
  EXPECT_EQ(t.wWidth, 0x8010);
  EXPECT_EQ(t.wHeight, 0x8010);
  EXPECT_EQ(t.dwStyle, 0x00010000u);
  EXPECT_STREQ(t.szDescr, "Trv Button");
  ASSERT_NE(t.hToolBit, nullptr);
  EXPECT_EQ(t.hToolBit->size(), QSize(24, 24));
  EXPECT_NE(t.hDropCurs, nullptr);
  const RWCTLTYPE zero{};
  // An all-zero entry follows the single type and ends the array.
  EXPECT_EQ(std::memcmp(&info->Type[1], &zero, sizeof zero), 0);
  std::free(info);
  std::free(list);
}

TEST(Editor, FlagTextNamesTheButtonType) {
  // length counts the terminating zero: 5 leaves room for "BS_D", and the 13 characters of
  // BS_PUSHBUTTON need 14.
  struct Case {
    uint32_t style;
    uint16_t length;
    const char* text;
  };
  for (const Case& c : {Case{0x00010001, 40, "BS_DEFPUSHBUTTON"}, Case{0x00010000, 40, "BS_PUSHBUTTON"},
                        Case{0x10000011, 40, "BS_DEFPUSHBUTTON"},  // the low four bits
                        Case{0x1, 5, "BS_D"}, Case{0x0, 14, "BS_PUSHBUTTON"},
                        Case{0x0, 13, "BS_PUSHBUTTO"}}) {
    char buff[48];
    // The filler makes a write at or beyond c.length visible.
    std::memset(buff, 'x', sizeof buff);
    EXPECT_EQ(BITBTNFLAG(c.style, buff, c.length), 0);
    EXPECT_STREQ(buff, c.text);
    for (size_t i = c.length; i < sizeof buff; ++i) ASSERT_EQ(buff[i], 'x') << "past the length";
  }
  // With length 0 not even the terminator may be written.
  char untouched = 'x';
  BITBTNFLAG(1, &untouched, 0);
  EXPECT_EQ(untouched, 'x');
}

// --- The style dialog -------------------------------------------------------------------

// "ID<n>" names id n; anything else is not understood.
uint32_t StrToId(const char* text) {
  if (std::strncmp(text, "ID", 2) != 0) return 0;
  // The id goes in the high word and 1 in the low word marks success: "ID25" gives 0x00190001.
  // Plain 0 means not understood.
  return uint32_t(std::atoi(text + 2)) << 16 | 1;
}
uint16_t IdToStr(uint16_t id, char* buf, uint16_t len) {
  return uint16_t(std::snprintf(buf, len, "ID%u", unsigned(id)));
}

// Runs BITBTNSTYLE on style and answers the dialog with answer.
int RunStyle(CTLSTYLE& style, const std::function<void(BITBTNSTYLEDLG*)>& answer,
             QWidget* owner = nullptr) {
  // BITBTNSTYLE returns only when its dialog closes, so the answer has to come from a timer firing
  // inside the dialog's own event loop. Every answer must therefore end by closing the dialog.
  QTimer poll;
  bool answered = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<BITBTNSTYLEDLG*>(QApplication::activeModalWidget());
    if (!d || answered) return;
    // Set before the call, since answer may let events run and a further tick would answer twice.
    answered = true;
    answer(d);
  });
  poll.start(10);
  return BITBTNSTYLE(owner, &style, StrToId, IdToStr);
}

// Fields not named here start as zero. The title must fit in szTitle with its terminator, as
// strcpy does not check.
CTLSTYLE Style(uint32_t dwStyle, uint16_t id, const char* title) {
  CTLSTYLE s{};
  s.dwStyle = dwStyle;
  s.wId = id;
  std::strcpy(s.szTitle, title);
  return s;
}

// A missing item, or one that is not a button, counts as unchecked.
bool Checked(BITBTNSTYLEDLG* d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d->item(id));
  return b && b->isChecked();
}

void Click(BITBTNSTYLEDLG* d, int id) {
  QWidget* w = d->item(id);
  ASSERT_NE(w, nullptr) << id;
  QTest::mouseClick(w, Qt::LeftButton);
}

TEST(StyleDialog, OpensWithTheStyleAndOkWithoutChangesKeepsIt) {
  for (uint32_t initial : {0x00030001u, 0x40030f01u}) {  // other bits are dropped
    CTLSTYLE s = Style(initial, 14, "LEFT");
    std::vector<int> checked;
    QString caption, id, title;
    const int result = RunStyle(s, [&](BITBTNSTYLEDLG* d) {
      // Everything is read before the click on item 1 closes the dialog, and copied into locals
      // that outlive it.
      title = d->windowTitle();
      for (int i : {102, 103, 104, 105, 106})
        if (Checked(d, i)) checked.push_back(i);
      caption = qobject_cast<QLineEdit*>(d->item(100))->text();
      id = qobject_cast<QLineEdit*>(d->item(101))->text();
      Click(d, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(title, "Bit Button Style");
    EXPECT_EQ(checked, (std::vector<int>{102, 104, 105}));
    EXPECT_EQ(caption, "LEFT");
    EXPECT_EQ(id, "ID14");
    // Both starting values end alike: 0x40000000 and 0x0f00 are gone from the second, and OK has
    // added 0x10000000, which neither had.
    EXPECT_EQ(s.dwStyle, 0x10030001u) << std::hex << initial;
    EXPECT_EQ(s.wId, 14);
    EXPECT_STREQ(s.szTitle, "LEFT");
  }
}

TEST(StyleDialog, OkWritesEveryControlBack) {
  CTLSTYLE s = Style(0x00030001, 14, "LEFT");
  const int result = RunStyle(s, [](BITBTNSTYLEDLG* d) {
    Click(d, 106);  // push button
    Click(d, 102);  // tab stop off
    Click(d, 103);  // disabled on
    auto* caption = qobject_cast<QLineEdit*>(d->item(100));
    caption->setText(QString(200, 'z'));  // longer than the record holds
    qobject_cast<QLineEdit*>(d->item(101))->setText("ID25");
    Click(d, 1);
  });
  EXPECT_EQ(result, 1);
  // From 0x00030001, tab stop off removes 0x00010000 and push button clears the low 1; disabled
  // adds 0x08000000 and OK adds 0x10000000.
  EXPECT_EQ(s.dwStyle, 0x18020000u);
  EXPECT_EQ(s.wId, 25);
  // The last place in the record is kept for the terminator, so 200 characters are cut to CTLTITLE
  // - 1.
  EXPECT_EQ(std::strlen(s.szTitle), size_t(CTLTITLE - 1));
  EXPECT_EQ(std::string(s.szTitle), std::string(CTLTITLE - 1, 'z'));
}

TEST(StyleDialog, CancelAndEscapeLeaveTheRecordAlone) {
  for (bool escape : {false, true}) {
    CTLSTYLE s = Style(0x00010000, 20, "RIGHT");
    const CTLSTYLE before = s;
    // The edits come first, so a dialog that wrote to the record before OK would be caught by the
    // comparison below.
    const int result = RunStyle(s, [escape](BITBTNSTYLEDLG* d) {
      Click(d, 105);
      qobject_cast<QLineEdit*>(d->item(100))->setText("changed");
      if (escape) QTest::keyClick(d, Qt::Key_Escape);
      else Click(d, 2);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  }
}

}  // namespace

#include "editor_test.moc"
