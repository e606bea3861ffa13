#include "platform/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMetaMethod>
#include <QMetaType>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/formulasort.h"
#include "model/frontend.h"  // IDOK, IDCANCEL
#include "platform/handles.h"

namespace {

QString ToQt(const char* s) { return s ? QString::fromLatin1(s) : QString(); }
QString ToQt(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
std::string FromQt(const QString& s) { return s.toLatin1().toStdString(); }

// Control kinds the dialog tells apart.
enum class Kind {
  PushButton,
  CheckBox,
  Radio,
  GroupBox,
  Shade,
  Picture,
  Edit,
  Static,
  ListBox,
  ComboSimple,  // edit above a list that is always shown
  ComboDrop,    // QComboBox, editable or not
  ScrollBar,
  Custom,
};

// An edit field above a permanently shown list: the simple combo box.
class SimpleCombo : public QWidget {
 public:
  explicit SimpleCombo(QWidget* parent)
      : QWidget(parent), edit(new QLineEdit), list(new QListWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit);
    layout->addWidget(list, 1);
    list->setFocusPolicy(Qt::NoFocus);  // one tab stop: the edit; arrows move in the list
    setFocusProxy(edit);
    edit->installEventFilter(this);
  }

  // Up and Down in the edit step through the list, as the old combo box did.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == edit && e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if ((key == Qt::Key_Up || key == Qt::Key_Down) && list->count() > 0) {
        const int row = list->currentItem() && list->currentItem()->isSelected()
                            ? list->currentRow() + (key == Qt::Key_Up ? -1 : 1)
                            : 0;
        list->setCurrentRow(std::clamp(row, 0, list->count() - 1));
        return true;
      }
    }
    return QWidget::eventFilter(watched, e);
  }

  QLineEdit* edit;
  QListWidget* list;
};

// Win16 texts mark a mnemonic with '&'; Qt buttons read them the same way.
bool HasMnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return true;
    ++i;
  }
  return false;
}

// The width a text needs on one line in the widget's font.
int TextWidth(const QWidget* w, const QString& text) {
  const QFontMetrics fm(w->font());
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    width = std::max(width, fm.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
  return width;
}

}  // namespace

struct Dialog::Impl {
  struct Control {
    int id;
    Kind kind;
    uint32_t style;
    QWidget* widget;
    QAbstractButton* button = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QListWidget* list = nullptr;
    QComboBox* combo = nullptr;
    QButtonGroup* group = nullptr;
    bool sorted = false;
    QRect dlu;  // the template's place, in dialog units
  };

  std::vector<Control> controls;  // template order
  QSize units;                    // average character width and height
  bool hasCancel = false;
  bool ended = false;
  int result = 0;
  bool released = false;
  int quiet = 0;  // >0 while the dialog itself changes a list: no notifications
  int pendingFocus = 0;
  bool hasPendingFocus = false;

  // The control an id names: the first in template order, a drawing-only one
  // (a shade sharing a button's id) only when nothing else has the id.
  const Control* find(int id) const {
    const Control* shade = nullptr;
    for (const Control& c : controls) {
      if (c.id != id) continue;
      if (c.kind != Kind::Shade && c.kind != Kind::Picture) return &c;
      if (!shade) shade = &c;
    }
    return shade;
  }
  const Control* findByWidget(const QObject* w) const {
    for (const Control& c : controls)
      if (c.widget == w) return &c;
    return nullptr;
  }
};

namespace {

// Tells while the application handles its Quit event, in which Qt closes every
// window and gives up quitting if one refuses.
class QuitWatch : public QObject {
 public:
  static inline bool quitting = false;

  static void Install() {
    static QPointer<QuitWatch> watch;
    QCoreApplication* app = QCoreApplication::instance();
    if (watch || !app) return;
    watch = new QuitWatch;
    watch->setParent(app);
    app->installEventFilter(watch);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Quit || watched != QCoreApplication::instance() || quitting)
      return false;
    quitting = true;
    watched->event(e);  // the application's own handling, closing the windows
    quitting = false;
    return true;
  }
};

struct Quiet {
  explicit Quiet(int& n) : n(n) { ++n; }
  ~Quiet() { --n; }
  int& n;
};

// Where a text goes in a sorted list: after every item that does not sort after it.
int SortedPosition(const QStringList& items, const QString& text) {
  const std::string t = FromQt(text);
  int pos = 0;
  for (const QString& item : items) {
    if (CompareFormulas(FromQt(item).c_str(), t.c_str()) > 0) break;
    ++pos;
  }
  return pos;
}

QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// A program's text shows from its beginning, as the old edit control showed it.
void ShowText(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

// What the user sees of a combo box's edit while the program changes its list:
// the text, and where they are typing in it.
struct KeptEdit {
  explicit KeptEdit(QComboBox* combo)
      : combo(combo->isEditable() ? combo : nullptr),
        text(combo->currentText()),
        cursor(combo->isEditable() ? combo->lineEdit()->cursorPosition() : 0) {}
  ~KeptEdit() {
    if (!combo || combo->currentText() == text) return;
    combo->setEditText(text);
    combo->lineEdit()->setCursorPosition(cursor);
  }
  QComboBox* combo;
  QString text;
  int cursor;
};

int Selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item && item->isSelected() ? list->currentRow() : -1;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& t, QWidget* owner) : QDialog(owner), d_(new Impl) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setWindowTitle(ToQt(t.caption));
  QuitWatch::Install();

  // Dialog units from the dialog's real font: the average width of the letters
  // and the line height, as the old dialog manager measured its font (widened
  // below where the template's labels need it).
  const QFontMetrics fm(font());
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  d_->units = QSize(std::max(1, (letters + 26) / 52), std::max(1, fm.height()));

  // A control at its template place in the current units.
  const auto place = [this](const Impl::Control& ctl) {
    QWidget* w = ctl.widget;
    const QRect rect(toPixels(ctl.dlu.x(), ctl.dlu.y()),
                     QSize(toPixels(ctl.dlu.width(), 0).x(), toPixels(0, ctl.dlu.height()).y()));
    if (ctl.kind == Kind::Custom && w->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed &&
        w->sizePolicy().verticalPolicy() == QSizePolicy::Fixed)
      w->setGeometry(QRect(rect.topLeft(), w->sizeHint()));
    else if (ctl.kind == Kind::ComboDrop)
      // The template's height is that of the dropped list; the box is one line.
      w->setGeometry(rect.x(), rect.y(), rect.width(), w->sizeHint().height());
    else
      w->setGeometry(rect);
    if (ctl.kind == Kind::ComboDrop && rect.height() > w->height()) {
      const int line = std::max(1, QFontMetrics(w->font()).height() + 2);
      ctl.combo->setMaxVisibleItems(std::max(5, (rect.height() - w->height()) / line));
    }
  };

  ok_ = true;
  QButtonGroup* radios = nullptr;  // the radio group being filled
  for (const ControlTemplate& c : t.controls) {
    const std::string cls = c.className ? c.className : "";
    const QString text = ToQt(c.text);
    const QRect rect(toPixels(c.x, c.y), QSize(toPixels(c.cx, c.cy).x(), toPixels(c.cx, c.cy).y()));
    Impl::Control ctl{};
    ctl.id = c.id;
    ctl.kind = Kind::Custom;
    ctl.style = c.style;
    ctl.dlu = QRect(c.x, c.y, c.cx, c.cy);
    const uint32_t type = c.style & 0xf;

    const auto pushButton = [&](const QString& caption) {
      auto* b = new QPushButton(caption, this);
      ctl.kind = Kind::PushButton;
      ctl.widget = ctl.button = b;
      if (type == BS_DEFPUSHBUTTON || c.id == IDOK) b->setDefault(true);
    };
    const auto checkBox = [&] {
      auto* b = new QCheckBox(text, this);
      ctl.kind = Kind::CheckBox;
      ctl.widget = ctl.button = b;
    };
    const auto radio = [&] {
      // Auto-exclusive, as a radio button is (it is what tells screen readers its
      // role); the group below, which takes precedence, says with which others.
      auto* b = new QRadioButton(text, this);
      ctl.kind = Kind::Radio;
      ctl.widget = ctl.button = b;
    };

    if (cls == "BorBtn" && (c.style & BS_BWCC_BITMAP)) {
      // A picture numbered id + 1000 from the program's resources.
      auto* picture = new QLabel(this);
      QPixmap pixmap;
      for (const char* ext : {"png", "bmp"}) {
        if (pixmap.load(QStringLiteral(":/bitmaps/%1.%2").arg(c.id + 1000).arg(QLatin1String(ext))))
          break;
      }
      if (!pixmap.isNull() && (pixmap.width() > rect.width() || pixmap.height() > rect.height()))
        pixmap = pixmap.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      picture->setPixmap(pixmap);
      picture->setAlignment(Qt::AlignCenter);
      picture->setAccessibleName(text);
      ctl.kind = Kind::Picture;
      ctl.widget = ctl.label = picture;
    } else if (cls == "BorBtn") {
      QStyle::StandardPixmap icon{};
      QString caption = text;
      bool standard = true;
      switch (c.id) {
        case IDOK:
          caption = tr("OK");
          icon = QStyle::SP_DialogOkButton;
          break;
        case IDCANCEL:
          caption = tr("Cancel");
          icon = QStyle::SP_DialogCancelButton;
          break;
        case IDHELP:
          caption = tr("Help");
          icon = QStyle::SP_DialogHelpButton;
          break;
        default:
          standard = false;
      }
      pushButton(caption);
      if (standard) ctl.button->setIcon(style()->standardIcon(icon, nullptr, this));
    } else if (cls == "BorRadio") {
      radio();
    } else if (cls == "BorCheck") {
      checkBox();
    } else if (cls == "BorShade") {
      auto* shade = new QFrame(this);
      switch (c.style & 0xf) {
        case BSS_HDIP:
          shade->setFrameShape(QFrame::HLine);
          break;
        case BSS_VDIP:
          shade->setFrameShape(QFrame::VLine);
          break;
        default:
          shade->setFrameShape(QFrame::StyledPanel);
          break;
      }
      shade->setFrameShadow(QFrame::Sunken);
      ctl.kind = Kind::Shade;
      ctl.widget = shade;
    } else if (cls == "Button") {
      switch (type) {
        case 0x2:
        case BS_AUTOCHECKBOX:
          checkBox();
          break;
        case 0x4:
        case BS_AUTORADIOBUTTON:
          radio();
          break;
        case 0x7: {
          auto* box = new QGroupBox(text, this);
          ctl.kind = Kind::GroupBox;
          ctl.widget = box;
          break;
        }
        default:
          pushButton(text);
      }
    } else if (cls == "Edit") {
      auto* e = new QLineEdit(text, this);
      e->setReadOnly(c.style & ES_READONLY);
      ctl.kind = Kind::Edit;
      ctl.widget = ctl.edit = e;
    } else if (cls == "Static") {
      const uint32_t ss = c.style & 0x1f;
      if (ss >= 4 && ss <= 9) {  // the rectangles and frames
        auto* frame = new QFrame(this);
        frame->setFrameShape(ss <= 6 ? QFrame::Panel : QFrame::Box);
        ctl.kind = Kind::Shade;
        ctl.widget = frame;
      } else {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        Qt::Alignment align = Qt::AlignTop;
        align |= ss == SS_CENTER  ? Qt::AlignHCenter
                 : ss == SS_RIGHT ? Qt::AlignRight
                                  : Qt::AlignLeft;
        l->setAlignment(align);
        l->setWordWrap(ss <= SS_RIGHT);
        ctl.kind = Kind::Static;
        ctl.widget = ctl.label = l;
      }
    } else if (cls == "ListBox") {
      auto* l = new QListWidget(this);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      ctl.kind = Kind::ListBox;
      ctl.widget = ctl.list = l;
      ctl.sorted = c.style & LBS_SORT;
    } else if (cls == "ComboBox") {
      ctl.sorted = c.style & CBS_SORT;
      if ((c.style & 0x3) == CBS_SIMPLE) {
        auto* s = new SimpleCombo(this);
        ShowText(s->edit, text);
        ctl.kind = Kind::ComboSimple;
        ctl.widget = s;
        ctl.edit = s->edit;
        ctl.list = s->list;
      } else {
        auto* box = new QComboBox(this);
        box->setEditable((c.style & 0x3) == CBS_DROPDOWN);
        if (box->isEditable()) {
          box->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the text
          box->setCompleter(nullptr);                 // nor complete it as it is typed
          box->setEditText(text);
          box->lineEdit()->setCursorPosition(0);
          ctl.edit = box->lineEdit();
        }
        ctl.kind = Kind::ComboDrop;
        ctl.widget = ctl.combo = box;
      }
    } else if (cls == "ScrollBar") {
      auto* bar = new QScrollBar((c.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, this);
      // The bar only reports its arrows; the thumb stays in the middle.
      bar->setRange(0, 2);
      bar->setValue(1);
      bar->setPageStep(1);
      ctl.kind = Kind::ScrollBar;
      ctl.widget = bar;
    } else {
      // A class registered at run time through Qt's meta-types.
      const QMetaType type = QMetaType::fromName(QByteArray::fromStdString(cls) + '*');
      const QMetaObject* meta = type.isValid() ? type.metaObject() : nullptr;
      QObject* made = nullptr;
      if (meta && meta->inherits(&QWidget::staticMetaObject))
        made = meta->newInstance(Q_ARG(QWidget*, this), Q_ARG(int, c.id), Q_ARG(QString, text),
                                 Q_ARG(uint, uint(c.style)));
      auto* w = qobject_cast<QWidget*>(made);
      if (!w) {
        delete made;
        ok_ = false;
        continue;
      }
      if (w->parentWidget() != this) w->setParent(this);
      if (w->metaObject()->indexOfSignal("notify(int,int)") >= 0)
        connect(w, SIGNAL(notify(int, int)), this, SLOT(controlNotify(int, int)));
      ctl.kind = Kind::Custom;
      ctl.widget = w;
    }

    QWidget* w = ctl.widget;
    place(ctl);
    if (c.style & WS_DISABLED) w->setEnabled(false);
    if (ctl.kind == Kind::Shade || ctl.kind == Kind::Picture) {
      // Drawing only: behind the controls it surrounds, and never in the mouse's way.
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
      w->setFocusPolicy(Qt::NoFocus);
      w->lower();
    }

    // Radio groups: a WS_GROUP control, or any control but a label or a shade,
    // ends a group; consecutive radios share one.
    if (ctl.kind == Kind::Radio) {
      if (!radios || (c.style & WS_GROUP)) {
        radios = new QButtonGroup(this);
        radios->setExclusive(true);
      }
      radios->addButton(ctl.button);
      ctl.group = radios;
    } else if ((c.style & WS_GROUP) ||
               (ctl.kind != Kind::Static && ctl.kind != Kind::Shade && ctl.kind != Kind::Picture)) {
      radios = nullptr;
    }
    if (c.id == IDCANCEL && ctl.kind != Kind::Shade && ctl.kind != Kind::Picture)
      d_->hasCancel = true;
    d_->controls.push_back(ctl);
  }

  // Notifications, wired after all controls exist so that filling the template's
  // texts above reported nothing.
  for (const Impl::Control& c : d_->controls) {
    const int id = c.id;
    if (c.button) {
      connect(c.button, &QAbstractButton::clicked, this, [this, id] { command(id, BN_CLICKED); });
    }
    switch (c.kind) {
      case Kind::Edit:
        // As the old edit control did, a change made by the program reports too.
        connect(c.edit, &QLineEdit::textChanged, this, [this, id] { command(id, EN_CHANGE); });
        break;
      case Kind::ListBox:
        connect(c.list, &QListWidget::itemSelectionChanged, this, [this, id] {
          if (!d_->quiet) command(id, LBN_SELCHANGE);
        });
        connect(c.list, &QListWidget::itemDoubleClicked, this,
                [this, id] { command(id, LBN_DBLCLK); });
        break;
      case Kind::ComboSimple: {
        QLineEdit* edit = c.edit;
        QListWidget* list = c.list;
        connect(edit, &QLineEdit::textEdited, this, [this, id] { command(id, CBN_EDITCHANGE); });
        connect(list, &QListWidget::itemSelectionChanged, this, [this, id, edit, list] {
          if (d_->quiet) return;
          const int row = Selected(list);
          if (row >= 0) ShowText(edit, list->item(row)->text());
          command(id, CBN_SELCHANGE);
        });
        break;
      }
      case Kind::ComboDrop:
        if (c.edit)
          connect(c.edit, &QLineEdit::textEdited, this,
                  [this, id] { command(id, CBN_EDITCHANGE); });
        connect(c.combo, &QComboBox::activated, this, [this, id] { command(id, CBN_SELCHANGE); });
        break;
      case Kind::ScrollBar: {
        auto* bar = static_cast<QScrollBar*>(c.widget);
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, id, bar](int action) {
          bar->setSliderPosition(1);
          switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
              scroll(id, SB_LINEUP);
              break;
            case QAbstractSlider::SliderSingleStepAdd:
              scroll(id, SB_LINEDOWN);
              break;
            case QAbstractSlider::SliderPageStepSub:
              scroll(id, 2);
              break;  // SB_PAGEUP
            case QAbstractSlider::SliderPageStepAdd:
              scroll(id, 3);
              break;  // SB_PAGEDOWN
            default:
              break;
          }
        });
        connect(bar, &QAbstractSlider::sliderReleased, bar, [bar] { bar->setValue(1); });
        break;
      }
      default:
        break;
    }
  }

  // A label with a mnemonic moves the focus to the control after it.
  for (size_t i = 0; i < d_->controls.size(); ++i) {
    const Impl::Control& c = d_->controls[i];
    if (c.kind != Kind::Static || (c.style & 0x80) || !HasMnemonic(c.label->text())) continue;
    for (size_t j = i + 1; j < d_->controls.size(); ++j) {
      if (d_->controls[j].widget->focusPolicy() & Qt::TabFocus) {
        c.label->setBuddy(d_->controls[j].widget);
        break;
      }
    }
  }

  // Texts must not be cut where the desktop's font is wider than the one the
  // template was laid out for. The width a control's text needs:
  const auto needed = [this](const Impl::Control& c) {
    QWidget* w = c.widget;
    const QFontMetrics wfm(w->font());
    switch (c.kind) {
      case Kind::Static:
        // A label one line high must not wrap its second line out of sight.
        if (!c.label->wordWrap() || w->height() < 2 * wfm.height())
          return TextWidth(w, c.label->text()) + 1;
        return 0;
      case Kind::CheckBox:
      case Kind::Radio:
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
               style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) +
               TextWidth(w, c.button->text()) + 4;
      case Kind::PushButton:
        if (c.button->text().isEmpty()) return 0;
        return TextWidth(w, c.button->text()) + 2 * wfm.averageCharWidth() +
               (c.button->icon().isNull() ? 0 : c.button->iconSize().width() + 4);
      default:
        return 0;
    }
  };
  // First the whole layout widens, by up to a quarter, until its labels fit: a
  // font whose digits and signs are wider than its letters' average needs it, and
  // the controls keep their places relative to each other.
  const int fontWidth = d_->units.width();
  int width = fontWidth;
  for (const Impl::Control& c : d_->controls)
    if ((c.kind == Kind::Static || c.kind == Kind::CheckBox || c.kind == Kind::Radio) &&
        c.dlu.width() > 0)
      width = std::max(width, (needed(c) * 4 + c.dlu.width() - 1) / c.dlu.width());
  width = std::min(width, fontWidth + std::max(1, fontWidth / 4));
  if (width != fontWidth) {
    d_->units.setWidth(width);
    for (const Impl::Control& c : d_->controls) place(c);
  }
  // Then a control whose text still does not fit grows to it, and the dialog to
  // its controls.
  QSize client(toPixels(t.cx, t.cy).x(), toPixels(t.cx, t.cy).y());
  for (const Impl::Control& c : d_->controls) {
    QWidget* w = c.widget;
    const QFontMetrics wfm(w->font());
    const int need = needed(c);
    QRect g = w->geometry();
    if (need > g.width()) {
      const int grow = need - g.width();
      if (c.kind == Kind::Static && (c.label->alignment() & Qt::AlignRight))
        g.setLeft(std::max(0, g.left() - grow));
      else if (c.kind == Kind::Static && (c.label->alignment() & Qt::AlignHCenter))
        g.adjust(-grow / 2, 0, grow - grow / 2, 0);
      else
        g.setWidth(need);
    }
    if ((c.kind == Kind::Static || c.kind == Kind::CheckBox || c.kind == Kind::Radio) &&
        g.height() < wfm.height())
      g.setHeight(wfm.height());
    w->setGeometry(g);
    if (c.kind != Kind::Shade) {
      client.setWidth(std::max(client.width(), g.x() + g.width()));
      client.setHeight(std::max(client.height(), g.y() + g.height()));
    }
  }
  setFixedSize(client);

  // F1 is Help where the dialog has a Help button.
  if (const Impl::Control* help = d_->find(IDHELP); help && help->button) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
      if (isItemEnabled(IDHELP)) command(IDHELP, BN_CLICKED);
    });
  }

  // Placed relative to the owner's client area (the desktop without an owner),
  // kept on the screen.
  QPoint origin;
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (auto* main = qobject_cast<QMainWindow*>(owner); main && main->centralWidget())
    origin = main->centralWidget()->mapToGlobal(QPoint(0, 0));
  else if (owner)
    origin = owner->mapToGlobal(QPoint(0, 0));
  else if (screen)
    origin = screen->availableGeometry().topLeft();
  QPoint pos = origin + toPixels(t.x, t.y);
  if (screen) {
    const QRect avail = screen->availableGeometry();
    pos.setX(
        std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() - client.width())));
    pos.setY(
        std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() - client.height())));
  }
  move(pos);

  handle_ = IssueHandle(this);
}

Dialog::~Dialog() {
  // The controls die after this part of the dialog; nothing they send on the way
  // may reach a procedure that no longer exists.
  for (QObject* o : findChildren<QObject*>()) QObject::disconnect(o, nullptr, this, nullptr);
  if (!d_->released && WindowFromHandle(handle_) == this) ReleaseHandle(handle_);
  delete d_;
}

int Dialog::runModal(intptr_t param) {
  if (!ok_) return -1;
  modal_ = true;
  d_->ended = false;
  // Modal to its owner's windows, not to the whole program: the help window
  // stays usable while a dialog waits.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  initDialog(param);
  // A procedure may end the dialog while it initialises: it then never shows.
  if (d_->ended) return d_->result;
  exec();
  return d_->result;
}

bool Dialog::openModeless(intptr_t param) {
  if (!ok_) return false;
  modal_ = false;
  d_->ended = false;
  setModal(false);
  initDialog(param);
  if (d_->ended) return true;
  show();
  raise();
  activateWindow();
  return true;
}

void Dialog::end(int result) {
  d_->ended = true;
  d_->result = result;
  if (modal_) {
    done(result);
    return;
  }
  hide();
  if (!d_->released && WindowFromHandle(handle_) == this) ReleaseHandle(handle_);
  d_->released = true;
  deleteLater();
}

void Dialog::initDialog(intptr_t) {}

void Dialog::command(int id, int) {
  if (id == IDOK) end(1);
  if (id == IDCANCEL) end(0);
}

void Dialog::scroll(int, int) {}
void Dialog::activated(bool) {}
void Dialog::moved() {}
void Dialog::sysClose() { command(IDCANCEL, BN_CLICKED); }

QWidget* Dialog::item(int id) const {
  const Impl::Control* c = d_->find(id);
  return c ? c->widget : nullptr;
}

QLineEdit* Dialog::itemEdit(int id) const {
  const Impl::Control* c = d_->find(id);
  return c ? c->edit : nullptr;
}

void Dialog::setItemText(int id, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  const QString t = ToQt(text);
  if (c->edit) {
    ShowText(c->edit, t);
  } else if (c->kind == Kind::ComboDrop) {
    // A list without an edit shows the item of that text, if it has one.
    c->combo->setCurrentIndex(c->combo->findText(t, Qt::MatchFixedString));
  } else if (c->label) {
    c->label->setText(t);
  } else if (c->button) {
    c->button->setText(t);
  } else if (auto* box = qobject_cast<QGroupBox*>(c->widget)) {
    box->setTitle(t);
  } else if (c->widget->metaObject()->indexOfProperty("text") >= 0) {
    c->widget->setProperty("text", t);
  }
}

namespace {

// The text of a control, whatever its kind (a template: the control record is private).
template <class Control>
QString ControlText(const Control* c) {
  if (c->edit) return c->edit->text();
  if (c->kind == Kind::ComboDrop) return c->combo->currentText();
  if (c->label) return c->label->text();
  if (c->button) return c->button->text();
  if (auto* box = qobject_cast<QGroupBox*>(c->widget)) return box->title();
  if (c->widget->metaObject()->indexOfProperty("text") >= 0)
    return c->widget->property("text").toString();
  return {};
}

}  // namespace

std::string Dialog::itemText(int id, int maxChars) const {
  const Impl::Control* c = d_->find(id);
  if (!c || maxChars <= 0) return {};
  return FromQt(ControlText(c).left(maxChars));
}

bool Dialog::itemTextBelow(int id, char32_t limit) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return true;
  for (char32_t u : ControlText(c).toUcs4())
    if (u >= limit) return false;
  return true;
}

void Dialog::setChecked(int id, bool checked) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  if (c->button) {
    if (c->group && !checked && c->button->isChecked()) {
      // An exclusive group keeps one button checked unless told otherwise.
      c->group->setExclusive(false);
      c->button->setChecked(false);
      c->group->setExclusive(true);
    } else {
      c->button->setChecked(checked);
    }
  } else if (c->widget->metaObject()->indexOfProperty("checked") >= 0) {
    c->widget->setProperty("checked", checked);
  }
}

bool Dialog::isChecked(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return false;
  if (c->button) return c->button->isChecked();
  return c->widget->property("checked").toBool();
}

void Dialog::enableItem(int id, bool enabled) {
  if (QWidget* w = item(id)) w->setEnabled(enabled);
}

bool Dialog::isItemEnabled(int id) const {
  QWidget* w = item(id);
  return w && !w->testAttribute(Qt::WA_Disabled);
}

void Dialog::focusItem(int id) {
  QWidget* w = item(id);
  if (!w) return;
  if (isVisible()) {
    w->setFocus(Qt::OtherFocusReason);
  } else {
    d_->pendingFocus = id;
    d_->hasPendingFocus = true;
  }
}

void Dialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (d_->hasPendingFocus) {
    d_->hasPendingFocus = false;
    if (QWidget* w = item(d_->pendingFocus)) w->setFocus(Qt::OtherFocusReason);
  }
}

// --- Lists ---------------------------------------------------------------------------
// A drop-down combo box must not select or show an item by itself when one is
// added or removed, as QComboBox does; these operations keep its selection and
// its edit text as they were.

int Dialog::listAdd(int id, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  int pos = -1;
  if (c->list)
    pos = c->sorted ? SortedPosition(Items(c->list), ToQt(text)) : c->list->count();
  else if (c->combo)
    pos = c->sorted ? SortedPosition(Items(c->combo), ToQt(text)) : c->combo->count();
  else
    return -1;
  return listInsert(id, pos, text);
}

int Dialog::listInsert(int id, int index, const std::string& text) {
  const Impl::Control* c = d_->find(id);
  if (!c || (!c->list && !c->combo)) return -1;
  const int count = listCount(id);
  if (index < 0) index = count;
  if (index > count) return -1;
  Quiet quiet(d_->quiet);
  if (c->list) {
    c->list->insertItem(index, ToQt(text));
  } else {
    const int selected = c->combo->currentIndex();
    const KeptEdit kept(c->combo);
    c->combo->insertItem(index, ToQt(text));
    c->combo->setCurrentIndex(selected < 0 ? -1 : selected + (index <= selected ? 1 : 0));
  }
  return index;
}

void Dialog::listDelete(int id, int index) {
  const Impl::Control* c = d_->find(id);
  if (!c || index < 0 || index >= listCount(id)) return;
  Quiet quiet(d_->quiet);
  if (c->list) {
    const int selected = Selected(c->list);
    delete c->list->takeItem(index);
    // The selection stays on its item; a deleted selected item leaves none.
    c->list->clearSelection();
    c->list->setCurrentRow(-1);
    if (selected >= 0 && selected != index) c->list->setCurrentRow(selected - (index < selected));
  } else {
    const int selected = c->combo->currentIndex();
    const KeptEdit kept(c->combo);
    c->combo->removeItem(index);
    c->combo->setCurrentIndex(selected < 0 || selected == index ? -1
                                                                : selected - (index < selected));
  }
}

int Dialog::listFindPrefix(int id, int start, const std::string& prefix) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  const int count = listCount(id);
  if (count <= 0) return -1;
  if (start < 0 || start >= count) start = -1;
  const QString p = ToQt(prefix);
  for (int k = 1; k <= count; ++k) {
    const int i = (start + k) % count;
    if (ToQt(listText(id, i)).startsWith(p, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

int Dialog::listCount(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  if (c->list) return c->list->count();
  if (c->combo) return c->combo->count();
  return -1;
}

std::string Dialog::listText(int id, int index) const {
  const Impl::Control* c = d_->find(id);
  if (!c || index < 0) return {};
  if (c->list)
    return index < c->list->count() ? FromQt(c->list->item(index)->text()) : std::string();
  if (c->combo)
    return index < c->combo->count() ? FromQt(c->combo->itemText(index)) : std::string();
  return {};
}

void Dialog::listReset(int id) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  Quiet quiet(d_->quiet);
  // As CB_RESETCONTENT did, a combo box loses the text of its edit field too.
  if (c->list) c->list->clear();
  if (c->combo) c->combo->clear();
  if (c->edit) c->edit->clear();
}

int Dialog::listSelection(int id) const {
  const Impl::Control* c = d_->find(id);
  if (!c) return -1;
  if (c->list) return Selected(c->list);
  if (c->combo) return c->combo->currentIndex();
  return -1;
}

void Dialog::listSelect(int id, int index) {
  const Impl::Control* c = d_->find(id);
  if (!c) return;
  Quiet quiet(d_->quiet);
  const int count = listCount(id);
  if (index >= count) return;
  if (c->list) {
    if (index < 0) {
      c->list->clearSelection();
      c->list->setCurrentRow(-1);
    } else {
      c->list->setCurrentRow(index);
      c->list->scrollToItem(c->list->item(index));
    }
    // A combo box shows the selected item in its edit field.
    if (c->edit) ShowText(c->edit, index < 0 ? QString() : c->list->item(index)->text());
  } else if (c->combo) {
    c->combo->setCurrentIndex(index < 0 ? -1 : index);
    if (c->edit) c->edit->setCursorPosition(0);
  }
}

// --- Place -------------------------------------------------------------------------

QRect Dialog::frameRect() const { return frameGeometry(); }

QPoint Dialog::clientOrigin() const { return mapToGlobal(QPoint(0, 0)); }

void Dialog::moveFrameTo(QPoint topLeft) { move(topLeft); }

void Dialog::setFrameRect(const QRect& r) {
  const QSize frame = frameGeometry().size() - geometry().size();
  move(r.topLeft());
  const QSize client = r.size() - frame;
  if (client.isValid() && !client.isEmpty()) setFixedSize(client);
}

QPoint Dialog::toPixels(int x, int y) const {
  // Rounded to the nearest pixel, halves away from zero, as MulDiv rounds.
  const auto scale = [](int v, int base, int div) {
    return int(std::lround(double(v) * base / div));
  };
  return QPoint(scale(x, d_->units.width(), 4), scale(y, d_->units.height(), 8));
}

QSize Dialog::baseUnits() const { return d_->units; }

// --- Events ------------------------------------------------------------------------

void Dialog::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::ActivationChange) activated(isActiveWindow());
}

void Dialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  moved();
}

void Dialog::closeEvent(QCloseEvent* e) {
  // The program quitting closes every window, and a dialog gives way. Otherwise
  // the close box asks the procedure, which decides whether to end.
  if (QuitWatch::quitting) {
    e->accept();
    return;
  }
  e->ignore();
  sysClose();
  // A dialog that ended has closed, and says so (close() returns true).
  if (d_->ended) e->accept();
}

void Dialog::reject() {
  if (d_->hasCancel) command(IDCANCEL, BN_CLICKED);
}

void Dialog::controlNotify(int id, int lParam) {
  const Impl::Control* c = d_->findByWidget(sender());
  command(c ? c->id : id, int((unsigned(lParam) >> 16) & 0xffff));
}

Dialog* DialogFromHandle(HWND h) { return WindowAs<Dialog>(h); }
