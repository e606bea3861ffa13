// The ZuzOzizor picture button: pictures by id, the three looks, the repeat while
// held, and the class's registration.
#include "trvbtn/trvbtn.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMetaType>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <set>

namespace trvbtn {
namespace {

std::function<ScreenInfo(const QWidget*)>& ScreenQuery() {
  static std::function<ScreenInfo(const QWidget*)> query;
  return query;
}

ScreenInfo RealScreen(const QWidget* w) {
  QScreen* s = w ? w->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return {480, 32};  // no screen to ask: the full set
  return {s->geometry().height(), s->depth()};
}

ScreenInfo CurrentScreen(const QWidget* w) {
  return ScreenQuery() ? ScreenQuery()(w) : RealScreen(w);
}

QImage Resource(const QString& prefix, long long n) {
  return QImage(prefix + QString::number(n) + QStringLiteral(".png"));
}

// The library's pictures never change while it is loaded: each is decoded once
// (absent ones too), since a justify dialog makes its buttons anew on every opening.
QImage LibraryPicture(long long n) {
  static QHash<long long, QImage> decoded;
  auto it = decoded.constFind(n);
  if (it == decoded.constEnd()) it = decoded.insert(n, Resource(QStringLiteral(":/trvbtn/"), n));
  return *it;
}

// Handles: the lowest number no living button has, from 1.
std::set<int>& LiveHandles() {
  static std::set<int> live;
  return live;
}

int IssueHandle() {
  int h = 1;
  for (int used : LiveHandles()) {
    if (used != h) break;
    ++h;
  }
  LiveHandles().insert(h);
  return h;
}

// The disabled look: the picture copied onto light grey through the pattern
// (raster operation 0x00A803A9, destination AND (pattern OR source)). The pattern is
// aligned to the button's own corner; without one, the plain grey face.
QImage DisabledLook(const QImage& picture, QPoint at) {
  static const QImage pattern =
      QImage(QStringLiteral(":/trvbtn/100.png")).convertToFormat(QImage::Format_RGB32);
  const QRgb grey = qRgb(192, 192, 192);
  QImage out(picture.size(), QImage::Format_RGB32);
  out.fill(grey);
  if (pattern.isNull()) return out;
  const QImage src = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    const QRgb* p =
        reinterpret_cast<const QRgb*>(pattern.constScanLine((y + at.y()) % pattern.height()));
    QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x)
      d[x] = 0xff000000u | (grey & (p[(x + at.x()) % pattern.width()] | s[x]));
  }
  return out;
}

}  // namespace

int PictureBase(const ScreenInfo& screen) {
  return (screen.height < 480 || screen.depth < 4) ? 2000 : 1000;
}

void SetScreenQuery(std::function<ScreenInfo(const QWidget*)> query) {
  ScreenQuery() = std::move(query);
}

QImage LoadPicture(long long n, int id, const QWidget* w) {
  QImage img = LibraryPicture(n);
  if (img.isNull() && IsWorkshopWindow(w)) img = LoadBitmapRW(QByteArray::number(n).constData());
  // In Qt Designer a form's .qrc is registered too, so a form using the program's
  // resources shows the program's pictures.
  if (img.isNull()) img = Resource(QStringLiteral(":/bitmaps/"), n);
  if (img.isNull()) img = LibraryPicture(n - id);
  return img;
}

}  // namespace trvbtn

using namespace trvbtn;

ZuzOzizor::ZuzOzizor(QWidget* parent, int id, const QString& text, uint style)
    : QWidget(parent), id_(id), style_(style), handle_(IssueHandle()) {
  loadPictures();
  setText(text);
  setWindowStyle(style);
}

ZuzOzizor::~ZuzOzizor() { LiveHandles().erase(handle_); }

void ZuzOzizor::setControlId(int id) {
  id_ = id;
  loadPictures();
}

void ZuzOzizor::setText(const QString& text) {
  text_ = text;
  // A character outside Latin-1 counts as '?'.
  const char c = text.isEmpty() ? 0 : (text[0].unicode() > 0xff ? '?' : text[0].toLatin1());
  const uint32_t high = uint16_t(int16_t(int8_t(c)));
  lParam_ = int(uint32_t(uint16_t(handle_)) | (high << 16));
}

void ZuzOzizor::setWindowStyle(uint style) {
  style_ = style;
  setFlags(kDefault, (style & 0x1f) == BS_DEFPUSHBUTTON);
  setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  setEnabled(!(style & WS_DISABLED));
  setFlags(kDisabled, !isEnabled());
}

void ZuzOzizor::loadPictures() {
  const long long base = PictureBase(CurrentScreen(this)) + (long long)id_;
  pictures_[Normal] = LoadPicture(base, id_, this);
  pictures_[Pressed] = LoadPicture(base + 2000, id_, this);
  pictures_[Focused] = LoadPicture(base + 4000, id_, this);
  if (!pictures_[Pressed].isNull()) {
    setFixedSize(sizeHint());
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  update();
}

QSize ZuzOzizor::sizeHint() const {
  const QImage& p = pictures_[Pressed];
  return p.isNull() ? QSize(18, 18) : p.size() + QSize(2, 2);
}

ZuzOzizor::Look ZuzOzizor::currentLook() const {
  if ((flags_ & (kKeyDown | kMouseDown)) && !(flags_ & kMouseOutside)) return Pressed;
  if (flags_ & kFocused) return Focused;
  return Normal;
}

int ZuzOzizor::getState() const { return (flags_ & kKeyDown) ? 1 : 0; }
void ZuzOzizor::setState(int pressed) { setFlags(kKeyDown, pressed != 0); }
void ZuzOzizor::setButtonStyle(uint type) { setFlags(kDefault, type == BS_DEFPUSHBUTTON); }

int ZuzOzizor::dialogCode() const {
  return DLGC_BUTTON | ((flags_ & kDefault) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void ZuzOzizor::setFlags(int f, bool on) {
  const int next = on ? (flags_ | f) : (flags_ & ~f);
  if (next == flags_) return;
  flags_ = next;
  repaint();  // at once: a receiver may work a while before the loop runs again
}

bool ZuzOzizor::inMe(QPoint p) const { return rect().adjusted(1, 1, -1, -1).contains(p); }

void ZuzOzizor::paintEvent(QPaintEvent*) {
  // The one-pixel margin is left to the parent's background.
  const QImage& img = pictures_[currentLook()];
  if (img.isNull()) return;
  QPainter p(this);
  // A picture pixel is a whole block of device pixels at a whole scale (crisp); at
  // 1.25 or 1.5 blocks of uneven sizes would jitter the glyphs, so it is filtered.
  const double scale = devicePixelRatioF();
  p.setRenderHint(QPainter::SmoothPixmapTransform, scale != std::floor(scale));
  if (flags_ & kDisabled) p.drawImage(1, 1, DisabledLook(img, QPoint(1, 1)));
  else p.drawImage(1, 1, img);
}

void ZuzOzizor::press(QPoint p) {
  if (!inMe(p) || (flags_ & kKeyDown)) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  setFlags(kMouseDown, true);
  // Qt keeps delivering the mouse to the pressed widget until the release.
  repeat_.start(kRepeatMs, Qt::PreciseTimer, this);
}

void ZuzOzizor::track(QPoint p) {
  if (!(flags_ & kMouseDown)) return;
  if (!inMe(p)) {
    setFlags(kMouseOutside, true);
    repeat_.stop();
  } else {
    setFlags(kMouseOutside, false);
    if (!repeat_.isActive()) repeat_.start(kRepeatMs, Qt::PreciseTimer, this);
  }
}

void ZuzOzizor::cancelPress() {
  repeat_.stop();
  setFlags(kMouseDown | kMouseOutside, false);
}

bool ZuzOzizor::send() {
  QPointer<ZuzOzizor> self(this);
  emit notify(id_, lParam_);
  return !self.isNull();
}

bool ZuzOzizor::fire() {
  setFlags(kKeyDown | kMouseDown | kMouseOutside, false);
  return send();
}

void ZuzOzizor::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) press(e->position().toPoint());
}

void ZuzOzizor::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) press(e->position().toPoint());
}

void ZuzOzizor::mouseMoveEvent(QMouseEvent* e) { track(e->position().toPoint()); }

void ZuzOzizor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !(flags_ & kMouseDown)) return;
  // The release point decides, also when no move reported the last position.
  setFlags(kMouseOutside, !inMe(e->position().toPoint()));
  repeat_.stop();
  if (flags_ & kMouseOutside) setFlags(kMouseDown | kMouseOutside, false);
  else fire();
}

void ZuzOzizor::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return QWidget::keyPressEvent(e);
  if (!(flags_ & (kMouseDown | kKeyDown))) setFlags(kKeyDown, true);
}

void ZuzOzizor::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return QWidget::keyReleaseEvent(e);
  // A held key repeats as release-press pairs; only the real release counts.
  if (!e->isAutoRepeat() && (flags_ & kKeyDown)) fire();
}

void ZuzOzizor::focusInEvent(QFocusEvent*) { setFlags(kFocused, true); }

void ZuzOzizor::focusOutEvent(QFocusEvent*) {
  // A press whose release goes elsewhere (a message box, another window) ends
  // without a command instead of repeating on.
  cancelPress();
  setFlags(kKeyDown | kFocused, false);
}

void ZuzOzizor::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    if (!isEnabled()) cancelPress();
    setFlags(kDisabled, !isEnabled());
  }
  QWidget::changeEvent(e);
}

void ZuzOzizor::hideEvent(QHideEvent* e) {
  cancelPress();
  setFlags(kKeyDown, false);
  QWidget::hideEvent(e);
}

void ZuzOzizor::timerEvent(QTimerEvent* e) {
  if (e->timerId() == repeat_.timerId()) send();
  else QWidget::timerEvent(e);
}

extern "C" {

void INITBUTTONS() { qRegisterMetaType<ZuzOzizor*>(); }

int WEP(int) { return 1; }

}  // extern "C"
