/*
 * Presents one button class to Qt Designer, taking its name, tooltip, icon and default size from
 * the library's class record. That record is fetched once through Info() and shared by the
 * plugin's methods. On initialization the plugin gives the library a loader that finds bitmaps
 * among the registered resources, then registers a factory for task menus. When Designer asks for
 * a task menu on such a button, the factory makes one whose single action runs the library's style
 * dialog. The accepted style goes back through the form's cursor, or straight to the button when
 * it lies in no form.
 */
#include "trvbtn/designer/plugin.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QExtensionManager>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "trvbtn/trvbtn.h"

namespace {

// BITBTNINFO allocates its record with calloc, so it must be released with free and not with
// delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};

// The class's description, as the library gives it to any dialog editor.
const RWCTLINFO& Info() {
  // The record is fetched on the first call and kept until the program ends, so references to it
  // stay valid. If the allocation failed, callers get a zeroed record with empty strings, no
  // picture and style 0, and need no null check.
  static const std::unique_ptr<RWCTLINFO, Free> info(static_cast<RWCTLINFO*>(BITBTNINFO()));
  static const RWCTLINFO none{};
  return info ? *info : none;
}

// The form's resources, as Designer has registered them: bitmap <name> is a file
// <name>.bmp anywhere outside the library's own pictures. A .bmp file carries a
// 14-byte file header before the bitmap the loader hands on.
QByteArray LoadFromForm(const char* type, const char* name) {
  // An empty array means "not found", which DecodeDib turns into a null image.
  if (std::strcmp(type, "BITMAP") != 0) return {};
  const QString file = QString::fromLatin1(name) + QStringLiteral(".bmp");
  QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.startsWith(QStringLiteral(":/trvbtn/")) || it.fileName() != file) continue;
    QFile f(path);
    // A matching file that can't be opened doesn't end the search; the first one that opens wins,
    // in the iterator's order.
    if (!f.open(QIODevice::ReadOnly)) continue;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("BM")) bytes.remove(0, 14);
    return bytes;
  }
  return {};
}

// Packs the id into the high word and a success flag into the low word: "1000" gives 1000 * 65536
// + 1 = 65536001. Empty text, trailing characters and values above 65535 give 0, so a valid id 0,
// which gives 1, can be told from a failure.
uint32_t StrToId(const char* text) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(text, &end, 10);
  const bool understood = end != text && *end == '\0' && id <= 0xffff;
  return understood ? uint32_t(id) << 16 | 1 : 0;
}

// The result is the length of the full number, even when the buffer is too short: 12345 with len 4
// stores "123" and returns 5.
uint16_t IdToStr(uint16_t id, char* buf, uint16_t len) {
  const int n = std::snprintf(buf, len, "%u", unsigned(id));
  return n < 0 ? 0 : uint16_t(n);
}

}  // namespace

TrvButtonPlugin::TrvButtonPlugin(QObject* parent) : QObject(parent) {}

QString TrvButtonPlugin::name() const { return QString::fromLatin1(Info().szClass); }
QString TrvButtonPlugin::group() const { return QStringLiteral("Tarvol"); }
QString TrvButtonPlugin::toolTip() const { return QString::fromLatin1(Info().Type[0].szDescr); }

QString TrvButtonPlugin::whatsThis() const {
  return QStringLiteral(
      "A push button showing the pictures numbered 1000, 3000 and 5000 + its id (normal, "
      "pressed, focused); it repeats its command every 25 ms while held.");
}

QString TrvButtonPlugin::includeFile() const { return QStringLiteral("trvbtn/trvbtn.h"); }

// The image belongs to the library and is shared, so it is copied into a pixmap here and never
// freed.
QIcon TrvButtonPlugin::icon() const {
  const HBITMAP tool = Info().Type[0].hToolBit;
  return tool ? QIcon(QPixmap::fromImage(*tool)) : QIcon();
}

QWidget* TrvButtonPlugin::createWidget(QWidget* parent) {
  return new ZuzOzizor(parent, 0, name(), Info().Type[0].dwStyle);
}

void TrvButtonPlugin::initialize(QDesignerFormEditorInterface* core) {
  // A second call would replace nothing useful and would register another factory, so only the
  // first one acts.
  if (initialized_) return;
  initialized_ = true;
  // The class list hands the library our loader for the form's pictures.
  std::free(LISTCLASSES("Qt Designer", 0x0100, LoadFromForm, nullptr));
  // The manager is the factory's parent and so deletes it. Without a core or a manager the button
  // still works, but has no task menu.
  if (QExtensionManager* manager = core ? core->extensionManager() : nullptr)
    manager->registerExtensions(new TrvButtonTaskMenuFactory(manager),
                                Q_TYPEID(QDesignerTaskMenuExtension));
}

QString TrvButtonPlugin::domXml() const {
  // A stored size of 0x8010 becomes 16 once the mask has removed the top bit.
  const RWCTLTYPE& t = Info().Type[0];
  // The top bit of the default size says "pixels".
  return QStringLiteral(
             "<ui language=\"c++\" displayname=\"%1\">\n"
             " <widget class=\"%2\" name=\"zuzOzizor\">\n"
             "  <property name=\"geometry\">\n"
             "   <rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect>\n"
             "  </property>\n"
             "  <property name=\"text\"><string>%2</string></property>\n"
             " </widget>\n"
             "</ui>\n")
      .arg(QString::fromLatin1(t.szDescr), name())
      .arg(t.wWidth & 0x7fff)
      .arg(t.wHeight & 0x7fff);
}

TrvButtonTaskMenu::TrvButtonTaskMenu(ZuzOzizor* button, QObject* parent)
    : QObject(parent), button_(button), edit_(new QAction(tr("Edit Style..."), this)) {
  connect(edit_, &QAction::triggered, this, &TrvButtonTaskMenu::editStyle);
}

QAction* TrvButtonTaskMenu::preferredEditAction() const { return edit_; }
QList<QAction*> TrvButtonTaskMenu::taskActions() const { return {edit_}; }

// Copies the button's text, id and style into a CTLSTYLE, lets the dialog change that copy, and
// writes it back only after OK. Until then the button is untouched.
void TrvButtonTaskMenu::editStyle() {
  CTLSTYLE style{};
  // Cutting to CTLTITLE - 1 bytes leaves the last byte of the zeroed struct as the terminator.
  const QByteArray title = button_->text().toLatin1().left(CTLTITLE - 1);
  std::memcpy(style.szTitle, title.constData(), size_t(title.size()));
  style.wId = uint16_t(button_->controlId());
  style.dwStyle = button_->windowStyle();
  // Only 1 means OK; 0 is a cancelled dialog and -1 a missing QApplication.
  if (BITBTNSTYLE(button_, &style, StrToId, IdToStr) != 1) return;
  const QString text = QString::fromLatin1(style.szTitle);
  // Through the form's cursor, so that the change can be undone.
  if (QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(button_)) {
    QDesignerFormWindowCursorInterface* cursor = form->cursor();
    cursor->setWidgetProperty(button_, QStringLiteral("text"), text);
    cursor->setWidgetProperty(button_, QStringLiteral("controlId"), int(style.wId));
    cursor->setWidgetProperty(button_, QStringLiteral("windowStyle"), uint(style.dwStyle));
  } else {
    button_->setText(text);
    button_->setControlId(style.wId);
    button_->setWindowStyle(style.dwStyle);
  }
}

TrvButtonTaskMenuFactory::TrvButtonTaskMenuFactory(QExtensionManager* parent)
    : QExtensionFactory(parent) {}

// Returns null for any other interface or object class. The new menu belongs to the given parent.
QObject* TrvButtonTaskMenuFactory::createExtension(QObject* object, const QString& iid,
                                                   QObject* parent) const {
  if (iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
  if (auto* button = qobject_cast<ZuzOzizor*>(object)) return new TrvButtonTaskMenu(button, parent);
  return nullptr;
}
