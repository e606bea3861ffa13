#include "platform/help.h"

#include <strings.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

// The pages by context number, as the dialogs' Help buttons ask for them.
struct Page {
  unsigned long context;
  const char* file;
};
constexpr Page kPages[] = {
    {25, "attractor.html"},    // attractor dialog
    {27, "settings.html"},     // settings dialog
    {32, "formulas.html"},     // formula collection dialog
    {33, "bifurcation.html"},  // bifurcation command dialog
    {34, "view2d.html"},       // 2D command dialog
    {35, "view3d.html"},       // 3D command dialog
    {36, "index.html"},        // Help / Index
};

QUrl PageUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/help/%1").arg(QLatin1String(file)));
}

// One window for all help: a browser with the usual three buttons above it. A main
// window, so that screen readers see a window of its own (a plain widget is a
// "filler" to them).
class HelpWindow : public QMainWindow {
 public:
  HelpWindow() {
    setObjectName(QStringLiteral("TarvolHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Tarvol Help"));
    auto* central = new QWidget;
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    auto* buttons = new QHBoxLayout;
    auto* contents = new QPushButton(tr("&Contents"));
    auto* back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"));
    auto* forward = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"));
    for (QPushButton* b : {contents, back, forward}) {
      b->setAutoDefault(false);
      b->setFocusPolicy(Qt::TabFocus);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    browser = new QTextBrowser;
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser, 1);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, browser,
            [this] { browser->setSource(PageUrl("index.html")); });
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, [this] {
      // The index is "Tarvol Help" itself.
      const QString title = browser->documentTitle();
      setWindowTitle(title.isEmpty() || title == tr("Tarvol Help")
                         ? tr("Tarvol Help")
                         : tr("Tarvol Help - %1").arg(title));
    });

    // A comfortable reading size: about 100 characters wide, most of the screen high.
    const QFontMetrics fm(font());
    QSize size(fm.averageCharWidth() * 110, fm.height() * 44);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
  }

  // Beside the window of owner (the frame) where the screen has room, else over
  // its right part below its menu bar: never over the menu the user works from.
  void placeBeside(const QWidget* owner) {
    // The frame: a dialog that asks stands on it.
    const QWidget* top = owner ? owner->window() : QApplication::activeWindow();
    while (top && top->parentWidget()) top = top->parentWidget()->window();
    const QScreen* screen = top && top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desk = screen->availableGeometry();
    // The size the window will show with: its layout's minimum taken into account.
    if (layout()) layout()->activate();
    const QSize size = frameGeometry().size().boundedTo(desk.size());
    QRect beside(QPoint(), size);
    if (!top || top == this) {
      beside.moveCenter(desk.center());
    } else {
      const QRect f = top->frameGeometry();
      int y = top->geometry().top();
      if (const auto* main = qobject_cast<const QMainWindow*>(top))
        if (const QWidget* menu = main->menuWidget()) y += menu->height();
      if (desk.right() - f.right() >= size.width())
        beside.moveTopLeft(QPoint(f.right() + 1, f.top()));
      else if (f.left() - desk.left() >= size.width())
        beside.moveTopLeft(QPoint(f.left() - size.width(), f.top()));
      else
        beside.moveTopLeft(QPoint(std::min(f.right(), desk.right()) - size.width() + 1, y));
    }
    // Wholly on the screen.
    beside.moveLeft(std::clamp(beside.left(), desk.left(), desk.right() - size.width() + 1));
    beside.moveTop(std::clamp(beside.top(), desk.top(), desk.bottom() - size.height() + 1));
    move(beside.topLeft());
  }

  QTextBrowser* browser;
};

QPointer<HelpWindow>& window() {
  static QPointer<HelpWindow> w;
  return w;
}

bool IsOurFile(const char* file) {
  if (!file || !*file) return true;
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  return strcasecmp(base, "tarvol.hlp") == 0;
}

}  // namespace

bool WinHelp(QWidget* owner, const char* file, unsigned command, unsigned long data) {
  if (command == HELP_QUIT) {
    if (HelpWindow* w = window()) {
      window() = nullptr;
      w->hide();
      w->deleteLater();
    }
    return true;
  }
  if (command != HELP_CONTEXT || !IsOurFile(file)) return false;
  const Page* page = nullptr;
  for (const Page& p : kPages)
    if (p.context == data) page = &p;
  if (!page) return false;

  // The help window belongs to no dialog: it stays open when the dialog that asked
  // for it closes, as the old help program did, until HELP_QUIT.
  const bool fresh = !window();
  if (fresh) window() = new HelpWindow;
  HelpWindow* w = window();
  // Placed once; where the user then moves it, it stays. Again once shown, when
  // the window's frame is known.
  if (fresh) w->placeBeside(owner);
  w->browser->setSource(PageUrl(page->file));
  w->show();
  if (fresh) w->placeBeside(owner);
  w->raise();
  w->activateWindow();
  return true;
}

QWidget* HelpViewer() { return window(); }
QString HelpViewerPage() {
  HelpWindow* w = window();
  return w ? w->browser->source().toString() : QString();
}
