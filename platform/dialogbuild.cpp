// Building a dialog from its template: one small function per control kind, then
// the radio groups, the notifications, the mnemonics, the widths the texts need
// and the dialog's place.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

#include "model/frontend.h"  // IDOK, IDCANCEL
#include "platform/dialogparts.h"
#include "platform/messagebox.h"
#include "platform/handles.h"

using namespace dialog_internal;

namespace {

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

// What each maker below is given: the template entry, its text, its place in
// pixels, and the record it fills in.
struct Making {
  Dialog* dialog;
  const ControlTemplate& c;
  QString text;
  QRect rect;
  DialogControl& ctl;
};

void MakePushButton(const Making& m, const QString& caption) {
  auto* b = new QPushButton(caption, m.dialog);
  m.ctl.kind = Kind::PushButton;
  m.ctl.widget = m.ctl.button = b;
  if ((m.c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON || m.c.id == IDOK) b->setDefault(true);
}

// OK, Cancel and Help show their standard captions and icons.
void MakeBorlandButton(const Making& m) {
  QStyle::StandardPixmap icon{};
  QString caption = m.text;
  bool standard = true;
  switch (m.c.id) {
    case IDOK:
      caption = Dialog::tr("OK");
      icon = QStyle::SP_DialogOkButton;
      break;
    case IDCANCEL:
      caption = Dialog::tr("Cancel");
      icon = QStyle::SP_DialogCancelButton;
      break;
    case IDHELP:
      caption = Dialog::tr("Help");
      icon = QStyle::SP_DialogHelpButton;
      break;
    default:
      standard = false;
  }
  MakePushButton(m, caption);
  if (standard) m.ctl.button->setIcon(m.dialog->style()->standardIcon(icon, nullptr, m.dialog));
}

// A picture numbered id + 1000 from the program's resources.
void MakePicture(const Making& m) {
  auto* picture = new QLabel(m.dialog);
  QPixmap pixmap;
  for (const char* ext : {"png", "bmp"}) {
    if (pixmap.load(QStringLiteral(":/bitmaps/%1.%2").arg(m.c.id + 1000).arg(QLatin1String(ext))))
      break;
  }
  if (!pixmap.isNull() && (pixmap.width() > m.rect.width() || pixmap.height() > m.rect.height()))
    pixmap = pixmap.scaled(m.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture->setPixmap(pixmap);
  picture->setAlignment(Qt::AlignCenter);
  picture->setAccessibleName(m.text);
  m.ctl.kind = Kind::Picture;
  m.ctl.widget = m.ctl.label = picture;
}

void MakeCheckBox(const Making& m) {
  auto* b = new QCheckBox(m.text, m.dialog);
  m.ctl.kind = Kind::CheckBox;
  m.ctl.widget = m.ctl.button = b;
}

void MakeRadio(const Making& m) {
  // Auto-exclusive, as a radio button is (it is what tells screen readers its
  // role); the dialog's button group, which takes precedence, says with which others.
  auto* b = new QRadioButton(m.text, m.dialog);
  m.ctl.kind = Kind::Radio;
  m.ctl.widget = m.ctl.button = b;
}

void MakeGroupBox(const Making& m) {
  m.ctl.kind = Kind::GroupBox;
  m.ctl.widget = new QGroupBox(m.text, m.dialog);
}

void MakeShade(const Making& m) {
  auto* shade = new QFrame(m.dialog);
  switch (m.c.style & BSS_TYPEMASK) {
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
  m.ctl.kind = Kind::Shade;
  m.ctl.widget = shade;
}

// The rectangles and frames of "Static".
void MakeFrame(const Making& m) {
  auto* frame = new QFrame(m.dialog);
  frame->setFrameShape((m.c.style & SS_TYPEMASK) <= SS_WHITERECT ? QFrame::Panel : QFrame::Box);
  m.ctl.kind = Kind::Shade;
  m.ctl.widget = frame;
}

void MakeLabel(const Making& m) {
  const uint32_t ss = m.c.style & SS_TYPEMASK;
  auto* l = new QLabel(m.dialog);
  l->setTextFormat(Qt::PlainText);
  l->setText(m.text);
  Qt::Alignment align = Qt::AlignTop;
  align |= ss == SS_CENTER  ? Qt::AlignHCenter
           : ss == SS_RIGHT ? Qt::AlignRight
                            : Qt::AlignLeft;
  l->setAlignment(align);
  l->setWordWrap(ss <= SS_RIGHT);
  m.ctl.kind = Kind::Static;
  m.ctl.widget = m.ctl.label = l;
}

void MakeEdit(const Making& m) {
  auto* e = new QLineEdit(m.text, m.dialog);
  e->setReadOnly(m.c.style & ES_READONLY);
  m.ctl.kind = Kind::Edit;
  m.ctl.widget = m.ctl.edit = e;
}

void MakeListBox(const Making& m) {
  auto* l = new QListWidget(m.dialog);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m.ctl.kind = Kind::ListBox;
  m.ctl.widget = m.ctl.list = l;
  m.ctl.sorted = m.c.style & LBS_SORT;
}

void MakeSimpleCombo(const Making& m) {
  auto* s = new SimpleCombo(m.dialog);
  ShowText(s->edit, m.text);
  m.ctl.sorted = m.c.style & CBS_SORT;
  m.ctl.kind = Kind::ComboSimple;
  m.ctl.widget = s;
  m.ctl.edit = s->edit;
  m.ctl.list = s->list;
}

void MakeDropCombo(const Making& m) {
  auto* box = new QComboBox(m.dialog);
  box->setEditable((m.c.style & CBS_TYPEMASK) == CBS_DROPDOWN);
  if (box->isEditable()) {
    box->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the text
    box->setCompleter(nullptr);                 // nor complete it as it is typed
    box->setEditText(m.text);
    box->lineEdit()->setCursorPosition(0);
    m.ctl.edit = box->lineEdit();
  }
  m.ctl.sorted = m.c.style & CBS_SORT;
  m.ctl.kind = Kind::ComboDrop;
  m.ctl.widget = m.ctl.combo = box;
}

void MakeScrollBar(const Making& m) {
  auto* bar = new QScrollBar((m.c.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, m.dialog);
  // The bar only reports its arrows and pages; the thumb stays in the middle.
  bar->setRange(0, 2);
  bar->setValue(1);
  bar->setPageStep(1);
  m.ctl.kind = Kind::ScrollBar;
  m.ctl.widget = bar;
}

// False when the class is registered nowhere.
bool MakeRegistered(const Making& m) {
  QWidget* w = MakeRegisteredControl(m.c, m.dialog);
  if (!w) return false;
  m.ctl.kind = Kind::Custom;
  m.ctl.widget = w;
  return true;
}

// Makes the control of one template entry; false when its class is unknown.
bool MakeControl(const Making& m) {
  switch (ClassOf(m.c)) {
    case ControlClass::Picture: MakePicture(m); return true;
    case ControlClass::BorlandButton: MakeBorlandButton(m); return true;
    case ControlClass::PushButton: MakePushButton(m, m.text); return true;
    case ControlClass::CheckBox: MakeCheckBox(m); return true;
    case ControlClass::Radio: MakeRadio(m); return true;
    case ControlClass::GroupBox: MakeGroupBox(m); return true;
    case ControlClass::Shade: MakeShade(m); return true;
    case ControlClass::Frame: MakeFrame(m); return true;
    case ControlClass::Label: MakeLabel(m); return true;
    case ControlClass::Edit: MakeEdit(m); return true;
    case ControlClass::ListBox: MakeListBox(m); return true;
    case ControlClass::SimpleCombo: MakeSimpleCombo(m); return true;
    case ControlClass::DropCombo: MakeDropCombo(m); return true;
    case ControlClass::ScrollBar: MakeScrollBar(m); return true;
    case ControlClass::Registered: return MakeRegistered(m);
  }
  return false;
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
    Impl::Control ctl{};
    ctl.id = c.id;
    ctl.kind = Kind::Custom;
    ctl.style = c.style;
    ctl.dlu = QRect(c.x, c.y, c.cx, c.cy);
    const QRect rect(toPixels(c.x, c.y), QSize(toPixels(c.cx, c.cy).x(), toPixels(c.cx, c.cy).y()));
    if (!MakeControl(Making{this, c, ToQt(c.text), rect, ctl})) {
      ok_ = false;
      continue;
    }
    QWidget* w = ctl.widget;
    if (ctl.kind == Kind::Custom && w->metaObject()->indexOfSignal("notify(int,int)") >= 0)
      connect(w, SIGNAL(notify(int, int)), this, SLOT(controlNotify(int, int)));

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
              scroll(id, SB_PAGEUP);
              break;
            case QAbstractSlider::SliderPageStepAdd:
              scroll(id, SB_PAGEDOWN);
              break;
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
    if (c.kind != Kind::Static || (c.style & SS_NOPREFIX) || !HasMnemonic(c.label->text()))
      continue;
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
  // Wide enough for the caption: a small dialog ("Justify") widens, its controls
  // in the middle.
  const int titled = TitleBarWidth(this, windowTitle());
  if (client.width() < titled) {
    const int shift = (titled - client.width()) / 2;
    for (const Impl::Control& c : d_->controls) c.widget->move(c.widget->pos() + QPoint(shift, 0));
    client.setWidth(titled);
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
