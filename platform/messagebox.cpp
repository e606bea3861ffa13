#include "platform/messagebox.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>
#include <QString>

namespace {

MessageBoxHook& messageHook() {
  static MessageBoxHook hook;
  return hook;
}

FileDialogHook& fileHook() {
  static FileDialogHook hook;
  return hook;
}

BeepHook& beepHook() {
  static BeepHook hook;
  return hook;
}

// Texts come as UTF-8 (the program's own, file paths) or as the bytes of a model
// field (Latin-1); each is shown as what it is.
QString Text(const char* s) {
  if (!s) return {};
  const QByteArray bytes(s);
  const QString utf8 = QString::fromUtf8(bytes);
  if (utf8.contains(QChar::ReplacementCharacter) && !bytes.contains("\xef\xbf\xbd"))
    return QString::fromLatin1(bytes);
  return utf8;
}

// "*.spz" -> "spz"; empty when the pattern names no single extension.
QString SuffixOf(const char* pattern) {
  const QString p = QString::fromUtf8(pattern ? pattern : "");
  if (!p.startsWith(QLatin1String("*.")) || p.contains(QLatin1Char(';'))) return {};
  const QString suffix = p.mid(2);
  return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

QWidget*& shownExtra() {
  static QWidget* extra = nullptr;
  return extra;
}

std::string RunFileDialog(QWidget* owner, const FileDialog& dialog, bool saving,
                          QWidget* extra = nullptr) {
  // The extra controls are the caller's: the dialog borrows them while it runs.
  struct Borrow {
    QWidget* before;
    explicit Borrow(QWidget* e) : before(shownExtra()) { shownExtra() = e; }
    ~Borrow() { shownExtra() = before; }
  } borrow(extra);
  if (fileHook()) return fileHook()(dialog, saving);

  QFileDialog box(owner, Text(dialog.title));
  if (extra) {
    // Qt's own dialog, whose layout takes a row of ours below its own.
    box.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
  }
  struct GiveBack {
    QWidget* extra;
    ~GiveBack() {
      if (extra) extra->setParent(nullptr);
    }
  } giveBack{extra};
  const QString pattern = QString::fromUtf8(dialog.pattern ? dialog.pattern : "*");
  QStringList filters;
  filters << QStringLiteral("%1 (%2)").arg(Text(dialog.filterName), pattern);
  if (pattern != QLatin1String("*")) filters << QStringLiteral("All files (*)");
  box.setNameFilters(filters);

  if (saving) {
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setDefaultSuffix(SuffixOf(dialog.pattern));
    box.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.flags & OFN_OVERWRITEPROMPT));
  } else {
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode((dialog.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  }
  if (box.exec() != QDialog::Accepted) return {};
  const QStringList files = box.selectedFiles();
  if (files.isEmpty()) return {};
  return files.first().toStdString();
}

}  // namespace

int TitleBarWidth(const QWidget* window, const QString& caption) {
  QFont bold = window->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // The window manager's title font may be a little larger than ours; the icon on
  // the left and three buttons on the right are each about a line high with some
  // margin; then the frame's edges.
  return fm.horizontalAdvance(caption) * 5 / 4 + 4 * (fm.height() + 6) + 24;
}

namespace {

MessageBatch*& gatheringBatch() {
  static MessageBatch* batch = nullptr;
  return batch;
}

int ShowBox(QWidget* owner, const char* text, const char* caption, unsigned flags,
            const std::string& details) {
  if (messageHook()) return messageHook()(text ? text : "", caption ? caption : "", flags);

  const bool okCancel = (flags & 0xf) == MB_OKCANCEL;
  QMessageBox box(owner);
  box.setWindowTitle(Text(caption));
  // Formulas such as "x<y" are shown as typed, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(Text(text));
  // A result (the Lyapunov exponents) or an error is there to be copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (!details.empty()) box.setDetailedText(Text(details.c_str()));
  box.setIcon((flags & MB_ICONINFORMATION) ? QMessageBox::Information : QMessageBox::NoIcon);
  if (okCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  // A short text makes a narrow box; its caption is to be read whole all the same
  // (QMessageBox sizes itself from its layout, so the room goes in as a spacer).
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(TitleBarWidth(&box, box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  // Closing the box any other way than with OK is a Cancel where there is one.
  return box.clickedButton() == box.button(QMessageBox::Ok) || !okCancel ? IDOK : IDCANCEL;
}

}  // namespace

int MessageBox(QWidget* owner, const char* text, const char* caption, unsigned flags) {
  MessageBatch* batch = MessageBatch::current();
  if (batch && (flags & 0xf) != MB_OKCANCEL) {
    batch->keep(text, caption, flags);
    return IDOK;
  }
  return ShowBox(owner, text, caption, flags, {});
}

MessageBatch::MessageBatch() {
  if (gatheringBatch()) return;
  gatheringBatch() = this;
  gathering_ = true;
}

MessageBatch::~MessageBatch() {
  if (gathering_) gatheringBatch() = nullptr;
}

MessageBatch* MessageBatch::current() { return gatheringBatch(); }
bool MessageBatch::gathering() const { return gathering_; }
void MessageBatch::about(const std::string& file) { file_ = file; }

void MessageBatch::keep(const char* text, const char* caption, unsigned flags) {
  const std::string t = text ? text : "", c = caption ? caption : "";
  for (Said& s : said_)
    if (s.text == t && s.caption == c) {
      if (s.files.empty() || s.files.back() != file_) s.files.push_back(file_);
      return;
    }
  said_.push_back({t, c, flags, {file_}});
}

std::string MessageBatch::text() const {
  std::string out;
  for (const Said& s : said_) {
    if (!out.empty()) out += "\n\n";
    for (size_t k = 0; k < s.files.size() && k < kListedFiles; ++k) out += s.files[k] + "\n";
    if (s.files.size() > kListedFiles)
      out += "and " + std::to_string(s.files.size() - kListedFiles) + " more files\n";
    out += s.text;
  }
  return out;
}

void MessageBatch::show(QWidget* owner) {
  if (gathering_) gatheringBatch() = nullptr;
  gathering_ = false;
  if (said_.empty()) return;
  std::string caption = said_.front().caption, details;
  for (const Said& s : said_) {
    if (s.caption != caption) caption = "Error";
    if (s.files.size() <= kListedFiles) continue;
    details += (details.empty() ? "" : "\n") + s.text + "\n";
    for (const std::string& f : s.files) details += "  " + f + "\n";
  }
  const std::string shown = text();
  const unsigned flags = said_.front().flags;
  said_.clear();
  ShowBox(owner, shown.c_str(), caption.c_str(), flags, details);
}

void MessageBeep() {
  if (beepHook())
    beepHook()();
  else
    QApplication::beep();
}

std::string GetOpenFileName(QWidget* owner, const FileDialog& dialog) {
  return RunFileDialog(owner, dialog, false);
}

std::string GetSaveFileName(QWidget* owner, const FileDialog& dialog, QWidget* extra) {
  return RunFileDialog(owner, dialog, true, extra);
}

QWidget* FileDialogExtra() { return shownExtra(); }

bool RegularFileOrNew(QWidget* owner, const std::string& name) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  const std::string text = "\"" + name + "\" is not a regular file.";
  MessageBox(owner, text.c_str(), "Error", MB_OK | MB_ICONINFORMATION);
  return false;
}

void SetMessageBoxHook(MessageBoxHook hook) { messageHook() = std::move(hook); }
void SetFileDialogHook(FileDialogHook hook) { fileHook() = std::move(hook); }
void SetBeepHook(BeepHook hook) { beepHook() = std::move(hook); }
