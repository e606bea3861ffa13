// libtrvbtn: the "ZuzOzizor" picture button, and its description for a dialog editor.
//
// The program loads the library at start-up and calls INITBUTTONS, which registers
// the class with Qt's meta-type system ("ZuzOzizor*"); from then on a dialog template
// may name the class. The library links only Qt.
//
// A button shows a picture chosen by its control id, in three looks: normal, pressed
// and focused. Picture n (n = base + id, see PictureBase) comes from
//   1. the library:                       :/trvbtn/<n>.png
//   2. inside the dialog editor, the edited form's bitmap (LoadBitmapRW); then the
//      application's:                      :/bitmaps/<n>.png
//   3. the library's generic face:        :/trvbtn/<n - id>.png
// The library's pictures take precedence for the ids it has (0, 1, 10-16, 20-26).
//
// While held down with the left mouse button a button repeats its command every
// 25 ms (not while the pointer is off it), and fires once more when released on it;
// released off it, it gives nothing more. The outermost pixel ring does not react
// to a press. Space fires once, when released.
#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#if defined(TRVBTN_LIBRARY)
#define TRVBTN_EXPORT Q_DECL_EXPORT
#else
#define TRVBTN_EXPORT Q_DECL_IMPORT
#endif

class QCursor;

namespace trvbtn {

// Window styles and button types as dialog templates and the editor write them.
enum : uint32_t {
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  WS_TABSTOP = 0x00010000,
  WS_GROUP = 0x00020000,
  WS_DISABLED = 0x08000000,
  WS_VISIBLE = 0x10000000,
};

// A button's state flags.
enum : int {
  kDisabled = 1,
  kFocused = 2,
  kKeyDown = 4,        // held by Space, or set pressed with setState()
  kMouseDown = 8,      // held by the left mouse button
  kMouseOutside = 16,  // held by the mouse, the pointer off the button
  kDefault = 32,       // default push button
};

// What dialogCode() answers (WM_GETDLGCODE).
enum : int {
  DLGC_DEFPUSHBUTTON = 0x0010,
  DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_BUTTON = 0x2000,
};

inline constexpr int kRepeatMs = 25;

// The screen a button appears on: its height in pixels and its colour depth in bits.
struct ScreenInfo {
  int height;
  int depth;
};
// 1000 for a screen at least 480 pixels high with at least 16 colours, else 2000.
TRVBTN_EXPORT int PictureBase(const ScreenInfo& screen);
// Replaces the screen query buttons make at creation (for tests); an empty function
// restores the real one (the button's screen, else the primary screen).
TRVBTN_EXPORT void SetScreenQuery(std::function<ScreenInfo(const QWidget*)> query);

// Picture n for a button with control id `id` inside `w`, by the three sources
// above; a null image when none has it.
TRVBTN_EXPORT QImage LoadPicture(long long n, int id, const QWidget* w);

}  // namespace trvbtn

class TRVBTN_EXPORT ZuzOzizor : public QWidget {
  Q_OBJECT
  // The control's id, its text and its template style; set at creation in the
  // program, edited as properties in the dialog editor.
  Q_PROPERTY(int controlId READ controlId WRITE setControlId)
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(uint windowStyle READ windowStyle WRITE setWindowStyle)

 public:
  enum Look { Normal, Pressed, Focused };

  // Chooses and loads the pictures and takes the size of the pressed picture + 2
  // (fixed; the top-left corner stays where the caller puts it).
  Q_INVOKABLE explicit ZuzOzizor(QWidget* parent = nullptr, int id = 0,
                                 const QString& text = QString(),
                                 uint style = trvbtn::WS_TABSTOP);
  ~ZuzOzizor() override;

  int controlId() const { return id_; }
  QString text() const { return text_; }
  uint windowStyle() const { return style_; }
  void setControlId(int id);  // loads the pictures again
  void setText(const QString& text);
  void setWindowStyle(uint style);

  // The library's handle of this button: a small nonzero number, unique while it lives.
  int handle() const { return handle_; }
  // The lParam of its notifications: the handle in the low word, the first character
  // of the text (Latin-1, sign-extended) in the high word, 0 for an empty text.
  int notificationValue() const { return lParam_; }
  int flags() const { return flags_; }
  QImage picture(Look look) const { return pictures_[look]; }
  // The look the button shows now.
  Look currentLook() const;

  int getState() const;                // BM_GETSTATE: 1 while kKeyDown is set
  void setState(int pressed);          // BM_SETSTATE: kKeyDown := pressed != 0
  void setButtonStyle(uint type);      // BM_SETSTYLE: default button iff type == BS_DEFPUSHBUTTON
  int dialogCode() const;              // WM_GETDLGCODE: 0x2010 default, else 0x2020

  QSize sizeHint() const override;

 signals:
  // The command: sent synchronously, so the receiver acts before the button goes on.
  void notify(int id, int lParam);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  bool inMe(QPoint p) const;  // inside the client rectangle less one pixel each side
  void loadPictures();
  void setFlags(int f, bool on);  // repaints when the state changes
  void press(QPoint p);
  void track(QPoint p);
  void cancelPress();  // the press ends without a command
  bool fire();         // false when a receiver deleted the button
  bool send();

  int id_;
  QString text_;
  uint style_;
  int handle_;
  int lParam_ = 0;
  int flags_ = 0;
  QImage pictures_[3];
  QBasicTimer repeat_;
};

// --- The dialog-editor interface -------------------------------------------------------
// The records of the editor's custom-control interface, as plain structs. Handles are
// pointers; the editor owns what LISTCLASSES and BITBTNINFO return (release with
// std::free). Texts are Latin-1, zero-terminated.

struct CTLSTYLE;
using HBITMAP = const QImage*;   // owned by the library, lives until it is unloaded
using HCURSOR = const QCursor*;  // likewise; null without a QGuiApplication

// The editor's functions. LPFNLOADRES: the bytes of resource szId of type szType
// ("BITMAP"; numbered resources by their decimal number) of the project being
// edited, or an empty array. LPFNSTRTOID: the id a text names, in the high word, and
// in the low word nonzero when the text was understood. LPFNIDTOSTR: writes the text
// of an id into buf (at most len characters with the terminator), returns its length.
using LPFNLOADRES = QByteArray (*)(const char* szType, const char* szId);
using LPFNEDITRES = int (*)(const char* szType, const char* szId);
using LPFNSTRTOID = uint32_t (*)(const char* text);
using LPFNIDTOSTR = uint16_t (*)(uint16_t id, char* buf, uint16_t len);
// The library's functions that the class list hands to the editor.
using LPFNINFO = void* (*)();
using LPFNSTYLE = int (*)(QWidget* hWnd, CTLSTYLE* hCtlStyle, LPFNSTRTOID, LPFNIDTOSTR);
using LPFNFLAGS = uint16_t (*)(uint32_t dwStyle, char* Buff, uint16_t BuffLength);

enum : int { CTLTYPES = 12, CTLDESCR = 22, CTLCLASS = 20, CTLTITLE = 94 };

struct RWCTLTYPE {
  uint16_t wType;
  uint16_t wWidth;   // top bit set: in pixels
  uint16_t wHeight;
  uint32_t dwStyle;
  char szDescr[CTLDESCR];
  HBITMAP hToolBit;
  HCURSOR hDropCurs;
};

struct RWCTLINFO {
  uint16_t wVersion;
  uint16_t wCtlTypes;
  char szClass[CTLCLASS];
  char szTitle[CTLTITLE];
  char szReserved[10];
  RWCTLTYPE Type[CTLTYPES];
};

struct RWCTLCLASS {
  LPFNINFO fnRWInfo;
  LPFNSTYLE fnRWStyle;
  LPFNFLAGS fnFlags;
  char szClass[CTLCLASS];
};

struct CTLCLASSLIST {
  int16_t nClasses;
  RWCTLCLASS Classes[1];
};

struct CTLSTYLE {
  uint16_t wX, wY, wCx, wCy;
  uint16_t wId;
  uint32_t dwStyle;
  char szClass[CTLCLASS];
  char szTitle[CTLTITLE];
};

// The style call's arguments, carried into the style dialog.
struct PARAMREC {
  CTLSTYLE* CtlStyle;
  LPFNSTRTOID StrToId;
  LPFNIDTOSTR IdToStr;
};

extern "C" {
// Registers the class "ZuzOzizor" with the control registry (Qt's meta types). Shows
// nothing. The program calls it once after loading the library.
TRVBTN_EXPORT void INITBUTTONS();
// The library's exit routine; returns 1.
TRVBTN_EXPORT int WEP(int nParam);
// The editor's entry: a new class list with the one class, or null when out of
// memory. Remembers fnLoad as the loader of the edited project's resources (also
// when it returns null); the other arguments are not used.
TRVBTN_EXPORT CTLCLASSLIST* LISTCLASSES(const char* szAppName, uint16_t wVersion,
                                        LPFNLOADRES fnLoad, LPFNEDITRES fnEdit);
// A new RWCTLINFO describing the class (default size, style, toolbox picture and
// drop cursor), or null.
TRVBTN_EXPORT void* BITBTNINFO();
// Runs the style dialog on *hCtlStyle, owned by hWnd: 1 when the user confirmed it
// (the record is rewritten), 0 when cancelled (unchanged), -1 when the dialog cannot
// be made (no QApplication). Gives the focus back to where it was.
TRVBTN_EXPORT int BITBTNSTYLE(QWidget* hWnd, CTLSTYLE* hCtlStyle, LPFNSTRTOID StrToId,
                              LPFNIDTOSTR IdToStr);
// Writes the style's text, "BS_DEFPUSHBUTTON" or "BS_PUSHBUTTON", into Buff (at most
// BuffLength characters with the terminator); returns 0.
TRVBTN_EXPORT uint16_t BITBTNFLAG(uint32_t dwStyle, char* Buff, uint16_t BuffLength);
}

// True when w runs inside the dialog editor: its top-level window's class is
// "rwswnd" (without regard to case), or it lies on a Qt Designer form.
TRVBTN_EXPORT bool IsWorkshopWindow(const QWidget* w);

// Bitmap `name` of the edited project through the loader LISTCLASSES remembered: a
// device-independent bitmap beginning with a 40-byte BITMAPINFOHEADER, 1, 4, 8 or
// 24 bits per pixel, uncompressed. A null image when there is no loader, no such
// resource, or the bytes are not such a bitmap or are cut short.
TRVBTN_EXPORT QImage LoadBitmapRW(const char* name);

// The style dialog (template 100, "Bit Button Style"), on plain Qt widgets. Controls:
// 100 caption, 101 control id, 105 "D&efault Button", 106 "&Push Button",
// 102 "&Tab Stop", 103 "&Disabled", 104 "&Group", 1 OK, 2 Cancel.
class TRVBTN_EXPORT BITBTNSTYLEDLG : public QDialog {
  Q_OBJECT

 public:
  explicit BITBTNSTYLEDLG(QWidget* owner);

  void initDialog(PARAMREC* param);  // fills the controls from the record
  void command(int id);              // 1: write the record back, end with 1; 2: end with 0
  QWidget* item(int id) const;       // null when there is no such control

 protected:
  void reject() override;  // Escape and the close box: Cancel

 private:
  QPoint du(int x, int y) const;  // dialog units to pixels
  double unitX_ = 1.5, unitY_ = 1.625;  // pixels per dialog unit
  PARAMREC* param_ = nullptr;
};
