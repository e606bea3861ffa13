// The picture button: pictures by id and screen, size, notification value, the
// repeat while held, the margin, Space, the style codes and the disabled look.
#include <gtest/gtest.h>

#include <ostream>

#include <QKeyEvent>
#include <QLibrary>
#include <QLineEdit>
#include <QMetaType>
#include <QPointer>
#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "trvbtn/trvbtn.h"

namespace {

using namespace trvbtn;

// An unknown number yields a null image, which SameImage rejects, so a wrong number in a test
// fails instead of matching another missing picture.
QImage Lib(int n) { return QImage(QStringLiteral(":/trvbtn/%1.png").arg(n)); }

// Two null images would compare equal in Qt, hence the null checks. Both sides go to RGB32 first
// because QImage's comparison would otherwise depend on how each one is stored, for example
// palette against true colour.
bool SameImage(const QImage& a, const QImage& b) {
  return !a.isNull() && !b.isNull() &&
         a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Waits (generously) until cond holds; false when it never does.
bool WaitFor(const std::function<bool()>& cond, int ms = 3000) {
  // The condition is tested before the limit, so one that comes true during the last wait still
  // counts. The limit counts nominal 5 ms steps, so the real time can be longer. qWait runs the
  // event loop, which lets the button's timer fire meanwhile.
  for (int waited = 0; !cond(); waited += 5) {
    if (waited >= ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Replaces the screen query for one scope. Declare it before the button, so that the query is in
// place when the constructor runs and outlives the button. The destructor installs an empty query
// rather than the previous one, so these objects must not be nested.
class ScreenOverride {
 public:
  ScreenOverride(int height, int depth) {
    SetScreenQuery([height, depth](const QWidget*) { return ScreenInfo{height, depth}; });
  }
  ~ScreenOverride() { SetScreenQuery({}); }
};

struct PictureCase {
  int id, height, depth;
  int normal, pressed, focused;  // library picture numbers expected
};

// GoogleTest finds this overload by the argument's type and prints a failing case with it instead
// of the raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << "id " << c.id << ", " << c.height << " pixels high, " << c.depth << " bits";
}

class PictureChoice : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureChoice, ByIdAndScreen) {
  const PictureCase& c = GetParam();
  ScreenOverride screen(c.height, c.depth);
  ZuzOzizor b(nullptr, c.id, "ZuzOzizor");
  EXPECT_TRUE(SameImage(b.picture(ZuzOzizor::Normal), Lib(c.normal)));
  EXPECT_TRUE(SameImage(b.picture(ZuzOzizor::Pressed), Lib(c.pressed)));
  EXPECT_TRUE(SameImage(b.picture(ZuzOzizor::Focused), Lib(c.focused)));
  // The size follows the pressed picture plus a margin of one pixel on each side: a 16x16 picture
  // gives 18x18.
  EXPECT_EQ(b.size(), Lib(c.pressed).size() + QSize(2, 2));
}

// Normally the id is added to 1000, 3000 and 5000, so 13 gives 1013, 3013 and 5013. The second and
// third rows each change one value, height or depth, to show that either alone is enough to bring
// the generic face.
INSTANTIATE_TEST_SUITE_P(
    Button, PictureChoice,
    ::testing::Values(PictureCase{13, 480, 4, 1013, 3013, 5013},  // 640x480, 16 colours
                      PictureCase{13, 350, 4, 2000, 4000, 6000},  // 640x350: generic face
                      PictureCase{13, 480, 3, 2000, 4000, 6000},  // 8 colours
                      PictureCase{21, 1080, 24, 1011, 3011, 5011},  // shares arrow down
                      PictureCase{98, 1080, 24, 1000, 3000, 5000},  // nobody has 1098
                      PictureCase{1, 768, 8, 1001, 3001, 5001}));   // the 150x150 globe

TEST(Button, ApplicationPicturesFillWhatTheLibraryLacks) {
  // The test program's :/bitmaps/ has 1013 and a 20x12 picture 3099.
  ScreenOverride screen(1080, 24);
  ZuzOzizor own(nullptr, 13, "");
  EXPECT_TRUE(SameImage(own.picture(ZuzOzizor::Normal), Lib(1013)));  // library first
  ZuzOzizor app(nullptr, 99, "");
  // Only the pressed picture exists for 99, and each look is searched for separately: pressed
  // comes from the application while normal falls back to the library's 1000.
  EXPECT_TRUE(SameImage(app.picture(ZuzOzizor::Pressed),
                        QImage(QStringLiteral(":/bitmaps/3099.png"))));
  EXPECT_TRUE(SameImage(app.picture(ZuzOzizor::Normal), Lib(1000)));
  // 20x12 plus the margin, so the application's pressed picture sets the size even though the
  // normal one is the library's.
  EXPECT_EQ(app.size(), QSize(22, 14));
}

TEST(Button, KeepsItsSizeWhereverTheTemplatePutsIt) {
  QWidget parent;
  ZuzOzizor b(&parent, 14, "LEFT");
  // The position is taken but the 27x24 is refused; the button stays at 16 + 2 pixels each way.
  b.setGeometry(30, 40, 27, 24);  // a dialog placing it by its template
  EXPECT_EQ(b.geometry(), QRect(30, 40, 18, 18));
}

TEST(Button, NotificationValueCarriesHandleAndFirstCharacter) {
  struct Case {
    const char16_t* text;
    int high;
  };
  // The high half is the first character as a signed Latin-1 byte: L is 76, and 0xE9 is -23, which
  // in 16 bits is 0xffe9. A character outside Latin-1 becomes a question mark, and empty text
  // gives 0.
  for (const Case& c : {Case{u"LEFT", 76}, Case{u"RIGHT", 82}, Case{u"", 0},
                        Case{u"\u00e9t\u00e9", 0xffe9},  // Latin-1 0xE9, sign-extended
                        Case{u"\u03a9", '?'}}) {
    ZuzOzizor b(nullptr, 14, QString::fromUtf16(c.text));
    // Unsigned, because with 0xffe9 on top the int is negative and shifting it right would give
    // -23 instead of 65513.
    const uint32_t v = uint32_t(b.notificationValue());
    EXPECT_EQ(int(v >> 16), c.high) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(int(v & 0xffff), b.handle());
  }
}

TEST(Button, HandlesAreSmallUniqueAndReused) {
  auto a = std::make_unique<ZuzOzizor>(nullptr, 1, "");
  ZuzOzizor b(nullptr, 2, "");
  EXPECT_NE(a->handle(), 0);
  EXPECT_NE(a->handle(), b.handle());
  // Copied first, since the button is gone after the reset. The other button stays alive, so the
  // next one must receive exactly the freed handle.
  const int freed = a->handle();
  a.reset();
  ZuzOzizor c(nullptr, 3, "");
  EXPECT_EQ(c.handle(), freed);
}

// A shown window with a button at (10, 10) and a recorder of its commands and of
// the timer events it receives.
class Held : public ::testing::Test, public QObject {
 protected:
  void SetUp() override {
    window.resize(120, 120);
    button = new ZuzOzizor(&window, 13, "ZuzOzizor");
    button->move(10, 10);
    other = new QLineEdit(&window);
    other->setGeometry(10, 60, 80, 20);
    // Connected before anything a test adds, and Qt calls slots in connection order, so the
    // command is recorded before a test's own receiver runs.
    QObject::connect(button, &ZuzOzizor::notify, [this](int id, int lParam) {
      commands.push_back(id);
      EXPECT_EQ(lParam, button->notificationValue());
    });
    // A filter sees the event before the button does, so a tick is already counted when the
    // command it causes arrives.
    button->installEventFilter(this);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, and the focus and Space tests
    // depend on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Only counts. Returning false passes the event on to the button; true would swallow the tick
  // and stop the repeat.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Timer) ++ticks;
    return false;
  }
  int count() const { return int(commands.size()); }

  QWidget window;
  ZuzOzizor* button = nullptr;
  QLineEdit* other = nullptr;
  std::vector<int> commands;
  int ticks = 0;
};

// Both are in the button's coordinates. (60, 30) is (70, 40) in the window: off the 18x18 button
// but still inside the window and above the line edit.
const QPoint kInside(8, 8), kOutside(60, 30);

TEST_F(Held, RepeatsOncePerTickThenOnceAtRelease) {
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(count(), 0);  // nothing at the press itself
  EXPECT_EQ(button->currentLook(), ZuzOzizor::Pressed);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 4; }));
  // Compared with the ticks seen rather than a fixed number, so the speed of the machine does not
  // matter.
  EXPECT_EQ(count(), ticks);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(count(), ticks + 1);
  EXPECT_EQ(button->flags() & (kMouseDown | kMouseOutside), 0);
  const int after = count();
  // A timer left running after the release would add commands during this wait.
  QTest::qWait(100);
  EXPECT_EQ(count(), after);
  for (int id : commands) EXPECT_EQ(id, 13);
}

TEST_F(Held, StopsOffTheButtonResumesOnItAndGivesNothingReleasedOff) {
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  ASSERT_TRUE(WaitFor([&] { return count() >= 2; }));
  QTest::mouseMove(button, kOutside);
  EXPECT_NE(button->currentLook(), ZuzOzizor::Pressed);
  const int left = count();
  QTest::qWait(120);
  EXPECT_EQ(count(), left);  // no commands while the pointer is off it

  QTest::mouseMove(button, kInside);
  EXPECT_EQ(button->currentLook(), ZuzOzizor::Pressed);
  // Two more commands, not one, show that the repeat is running again and that coming back did not
  // just fire once.
  ASSERT_TRUE(WaitFor([&] { return count() >= left + 2; }));

  QTest::mouseMove(button, kOutside);
  const int before = count();
  QTest::mouseRelease(button, Qt::LeftButton, {}, kOutside);
  QTest::qWait(60);
  EXPECT_EQ(count(), before);
  EXPECT_EQ(button->flags() & (kMouseDown | kMouseOutside), 0);
}

// No move event reports that the pointer has left, so the button has to judge by the position of
// the release itself.
TEST_F(Held, ReleasedOffWithoutAMoveGivesNothing) {
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kOutside);
  EXPECT_EQ(count(), 0);
}

TEST_F(Held, TheOutermostPixelsDoNotReact) {
  // (QTest takes the point (0, 0) for the centre.)
  for (QPoint p : {QPoint(0, 5), QPoint(17, 8), QPoint(8, 17), QPoint(17, 0)}) {
    // On an 18x18 button the coordinates run from 0 to 17, and only 1 to 16 react. The points lie
    // on the left, right and bottom edges and in the top right corner.
    QTest::mouseClick(button, Qt::LeftButton, {}, p);
    EXPECT_EQ(button->flags() & kMouseDown, 0);
  }
  EXPECT_EQ(count(), 0);
  // Opposite corners of the reacting area, one command each.
  for (QPoint p : {QPoint(1, 1), QPoint(16, 16)}) QTest::mouseClick(button, Qt::LeftButton, {}, p);
  EXPECT_EQ(count(), 2);
}

TEST_F(Held, DoubleClickGivesTwoCommands) {
  // As the window system delivers it: press, release, double click, release.
  QTest::mouseClick(button, Qt::LeftButton, {}, kInside);
  // Here the double click event replaces the second press. A button that handled only plain
  // presses would give one command instead of two.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(kInside), button->mapToGlobal(QPointF(kInside)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button, &dbl);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(count(), 2);
}

TEST_F(Held, LosingTheFocusOrHidingEndsThePressSilently) {
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  ASSERT_TRUE(button->hasFocus());
  other->setFocus();  // a message box or another control takes the keyboard
  // Read after the focus has moved, so ticks that came before do not matter. The later release
  // must add nothing either, because the press has already ended.
  const int at = count();
  QTest::qWait(100);
  EXPECT_EQ(count(), at);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(count(), at);

  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  button->hide();
  QTest::qWait(100);
  EXPECT_EQ(count(), at);
}

TEST_F(Held, AReceiverMayDeleteTheButton) {
  // The button is destroyed inside its own signal, so it must not touch its members after
  // emitting. From then on the fixture's pointer dangles, and the test looks only at the QPointer.
  QObject::connect(button, &ZuzOzizor::notify, [this] { delete button; });
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  // Can be set after the press because the press itself sends no command, so the button still
  // exists here.
  QPointer<ZuzOzizor> watch(button);
  ASSERT_TRUE(WaitFor([&] { return watch.isNull(); }));
  EXPECT_EQ(count(), 1);
  QTest::qWait(60);
  EXPECT_EQ(count(), 1);
}

TEST_F(Held, SpaceFiresOnceWhenReleased) {
  button->setFocus();
  QTest::keyPress(button, Qt::Key_Space);
  EXPECT_EQ(button->getState(), 1);
  EXPECT_EQ(button->currentLook(), ZuzOzizor::Pressed);
  for (int i = 0; i < 3; ++i) {  // the key held: repeat comes as release-press pairs
    // The last argument marks the event as auto-repeat. If such releases counted, the three pairs
    // would give three commands.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(button, &up);
    QApplication::sendEvent(button, &down);
  }
  // Shows that Space, unlike the mouse, starts no timed repeat.
  QTest::qWait(60);
  EXPECT_EQ(count(), 0);
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(button->getState(), 0);
  // A release without a press before it gives no command.
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_EQ(count(), 1);
}

TEST_F(Held, SpaceIsIgnoredWhileTheMouseHoldsTheButton) {
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  QTest::keyPress(button, Qt::Key_Space);
  // Stays 0 although the mouse holds the button down: this state follows Space and setState, not
  // the mouse.
  EXPECT_EQ(button->getState(), 0);
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_EQ(count(), ticks);  // only the timer's commands
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(count(), ticks + 1);
}

TEST(Button, StyleCodes) {
  struct Case {
    uint created;
    int setStyle;  // -1: none
    int code;
  };
  // A button whose type is 1 answers 0x2010, otherwise 0x2020. For 0x21 the low five bits are 1;
  // 0x11 keeps the value 17 under the same mask, so it is not the default. A later setButtonStyle
  // overrides the type given at creation.
  for (const Case& c : {Case{WS_TABSTOP | BS_DEFPUSHBUTTON, -1, 0x2010},
                        Case{WS_TABSTOP, -1, 0x2020},
                        Case{0x21, -1, 0x2010},  // the low five bits name the type
                        Case{WS_TABSTOP, 1, 0x2010},
                        Case{BS_DEFPUSHBUTTON, 0, 0x2020},
                        Case{0, 0x11, 0x2020}}) {  // only exactly 1 is the default
    ZuzOzizor b(nullptr, 20, "", c.created);
    if (c.setStyle >= 0) b.setButtonStyle(uint(c.setStyle));
    EXPECT_EQ(b.dialogCode(), c.code) << std::hex << c.created << " " << c.setStyle;
  }
}

TEST(Button, SetStatePressesWithoutACommand) {
  ZuzOzizor b(nullptr, 25, "");
  int commands = 0;
  QObject::connect(&b, &ZuzOzizor::notify, [&] { ++commands; });
  // Any nonzero value means pressed and is read back as 1, so 5 does not return as 5.
  b.setState(5);
  EXPECT_EQ(b.getState(), 1);
  EXPECT_EQ(b.currentLook(), ZuzOzizor::Pressed);
  b.setState(0);
  EXPECT_EQ(b.getState(), 0);
  EXPECT_EQ(commands, 0);
}

TEST(Button, DisabledButtonShowsItsGlyphThroughThePattern) {
  QWidget parent;
  ZuzOzizor on(&parent, 26, "");
  ZuzOzizor off(&parent, 26, "", WS_TABSTOP | WS_DISABLED);
  EXPECT_TRUE(off.flags() & kDisabled);
  EXPECT_FALSE(off.isEnabled());
  const QImage face = Lib(1026).convertToFormat(QImage::Format_RGB32);
  const QImage shown = off.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage pattern = Lib(100).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(pattern.isNull());
  int black = 0, glyph = 0;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      // The picture starts one pixel in from the button's corner, hence the + 1.
      const QRgb px = shown.pixel(x + 1, y + 1);
      // The 8x8 pattern repeats from the button's corner, not the picture's: picture pixel (0, 0)
      // meets pattern pixel (1, 1), and (7, 0) meets (0, 1).
      const bool patternWhite = qRed(pattern.pixel((x + 1) % 8, (y + 1) % 8)) == 255;
      if (face.pixel(x, y) == qRgb(0, 0, 0)) {
        ++glyph;
        EXPECT_EQ(px, patternWhite ? qRgb(192, 192, 192) : qRgb(0, 0, 0)) << x << "," << y;
        black += px == qRgb(0, 0, 0);
      } else {
        EXPECT_NE(px, qRgb(0, 0, 0));
      }
    }
  // Some glyph pixels must stay black and some must turn grey; a pattern of one colour, or one not
  // applied, fails one of these two checks.
  EXPECT_GT(black, 0);
  EXPECT_LT(black, glyph);
  // Enabling it shows the picture itself.
  off.setEnabled(true);
  EXPECT_FALSE(off.flags() & kDisabled);
  EXPECT_EQ(off.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(1, 1, 16, 16), face);
}

TEST(Library, ExportsByNameAndRegistersTheClass) {
  QLibrary lib(QStringLiteral(TRVBTN_LIBRARY_FILE));
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  for (const char* name : {"INITBUTTONS", "LISTCLASSES", "WEP"})
    EXPECT_NE(lib.resolve(name), nullptr) << name;
  auto init = reinterpret_cast<void (*)()>(lib.resolve("INITBUTTONS"));
  ASSERT_NE(init, nullptr);
  // Must come before the lookup below, since QMetaType::fromName finds only registered types.
  init();
  // What a dialog does with a class name from its template.
  const QMetaObject* mo = QMetaType::fromName("ZuzOzizor*").metaObject();
  ASSERT_NE(mo, nullptr);
  QWidget parent;
  // newInstance works only if the class has an invokable constructor with matching argument types;
  // otherwise it returns null. The parent owns the new button.
  QObject* made = mo->newInstance(Q_ARG(QWidget*, &parent), Q_ARG(int, 14),
                                  Q_ARG(QString, QStringLiteral("LEFT")),
                                  Q_ARG(uint, WS_TABSTOP));
  auto* b = qobject_cast<ZuzOzizor*>(made);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parentWidget(), &parent);
  EXPECT_EQ(b->controlId(), 14);
  EXPECT_EQ(uint32_t(b->notificationValue()) >> 16, 76u);
  EXPECT_EQ(WEP(0), 1);
}

}  // namespace
