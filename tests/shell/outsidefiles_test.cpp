// Files from outside: program arguments and drops open as Attractor / Open... and
// the collection's Load do, with their messages, one box per file that cannot be read.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "model/files.h"
#include "shell/commandline.h"
#include "shell/outsidefiles.h"
#include "shell_fixture.h"

namespace {

QString Fixture(const char* name) { return QStringLiteral(TARVOL_FIXTURES "/") + name; }

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the program holds after a load: the attractors, their file names and the
// titles of the open views, and the collection.
std::vector<std::string> Holdings(FrameWindow& frame) {
  std::vector<std::string> h;
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed != kSlotFree)
      h.push_back(std::to_string(i) + " " + Attractor[i].name + " <" + Attractor[i].FileName + ">");
  for (QMdiSubWindow* w : frame.client()->subWindowList(QMdiArea::CreationOrder))
    h.push_back("view " + w->windowTitle().toStdString());
  h.push_back("active " + std::to_string(ActAttraktor));
  for (int i = 0; i < AnzFormel; ++i) h.push_back(std::string("formula ") + AlleFormeln[i]);
  return h;
}

}  // namespace

class OutsideFilesTest : public ShellTest {
 protected:
  QTemporaryDir dir;

  void Reset() {
    for (int i = 0; i < kMaxAttractors; ++i)
      if (Attractor[i].bUsed != kSlotFree) CloseAttractor(i);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InitAlleFormeln();
    messages.clear();
  }

  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();  // the drop opens its files once it has ended
  }
};

// Each file through Attractor / Open... (or the collection's Load) and through the
// command line gives the same attractors, views, collection and messages.
TEST_F(OutsideFilesTest, EachFileOpensAsOpenOrLoadWould) {
  QByteArray damaged = ReadBytes(Fixture("henon.spz"));
  damaged.truncate(kSpzHeaderBytes - 1);
  QByteArray oldSpz = ReadBytes(Fixture("henon.spz"));
  std::memcpy(oldSpz.data(), "TRVSPZ", 6);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool formulas;  // through the collection's Load rather than Open
  } cases[] = {
      {"henon.spz", ReadBytes(Fixture("henon.spz")), false},
      {"logistic.spz", ReadBytes(Fixture("logistic.spz")), false},
      {"damaged.spz", damaged, false},
      {"old.spz", oldSpz, false},
      {"foreign.spz", "GIF89a and more", false},
      {"empty.spz", "", false},
      {"startup.for", ReadBytes(Fixture("startup.for")), true},
      {"old.for", ReadBytes(Fixture("old.for")), true},
      {"foreign.for", "WINSPZ but not formulas", true},
      {"STARTUP.FOR", ReadBytes(Fixture("startup.for")), true},
      // Neither extension: the first bytes decide.
      {"collection.bak", ReadBytes(Fixture("startup.for")), true},
      {"henon", ReadBytes(Fixture("henon.spz")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    WriteBytes(path, c.bytes);

    Reset();
    fileNames = {path.toStdString()};
    if (c.formulas) {
      LoadFormulaData(hwndFrame, path.toStdString(),
                      std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                size_t(c.bytes.size())));
    } else {
      frame->command(kCmdOpen);
    }
    const std::vector<std::string> byMenu = Holdings(*frame);
    const std::vector<std::string> menuMessages = MessageTexts();

    Reset();
    fileDialogs.clear();
    frame->openFiles({path});
    EXPECT_TRUE(fileDialogs.empty());
    EXPECT_EQ(Holdings(*frame), byMenu);
    EXPECT_EQ(MessageTexts(), menuMessages);
  }
}

TEST_F(OutsideFilesTest, EachUnreadableFileGetsOneBoxAndTheRestStillOpen) {
  const QString henon = dir.filePath("henon.spz");
  QFile::copy(Fixture("henon.spz"), henon);
  const QString folder = dir.filePath("folder.spz");
  QDir().mkdir(folder);
  const QString missing = dir.filePath("missing.spz");
  const QString unreadable = dir.filePath("locked.spz");
  QFile::copy(Fixture("logistic.spz"), unreadable);
  QFile::setPermissions(unreadable, QFileDevice::WriteOwner);

  const QStringList files = {missing, henon, folder, unreadable,
                             QStringLiteral("relative-missing.for")};
  if (::geteuid() == 0) {
    // Root reads anyway: the files are opened as nobody, as a user's would be
    // (this thread's file access only, and undone after it).
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    ::setfsgid(65534);
    ::setfsuid(65534);
    frame->openFiles(files);
    ::setfsuid(0);
    ::setfsgid(0);
  } else {
    frame->openFiles(files);
  }
  const std::vector<std::string> expected = {
      "Error: Unable to open file!\n\n" + missing.toStdString() + "\nNo such file.",
      "Error: Unable to open file!\n\n" + folder.toStdString() + "\nNot a regular file.",
      "Error: Unable to open file!\n\n" + unreadable.toStdString() + "\nPermission denied",
      "Error: Unable to open file!\n\n" +
          QDir::current().absoluteFilePath("relative-missing.for").toStdString() +
          "\nNo such file.",
  };
  EXPECT_EQ(MessageTexts(), expected);
  // The good files opened all the same, with their whole names.
  ASSERT_EQ(Attractor[0].bUsed, kSlotInUse);
  EXPECT_EQ(std::string(Attractor[0].FileName), henon.toStdString());
  EXPECT_EQ(Attractor[1].bUsed, kSlotFree);
}

TEST_F(OutsideFilesTest, DroppedFilesOpenAndOtherDropsAreRefused) {
  const QString henon = dir.filePath("henon.spz");
  const QString formulas = dir.filePath("mine.for");
  QFile::copy(Fixture("henon.spz"), henon);
  QFile::copy(Fixture("old.for"), formulas);

  Drop({QUrl(QStringLiteral("https://example.org/henon.spz"))});
  EXPECT_EQ(Attractor[0].bUsed, kSlotFree);
  Drop({QUrl::fromLocalFile(henon), QUrl(QStringLiteral("https://example.org/x.spz")),
        QUrl::fromLocalFile(formulas)});
  ASSERT_EQ(Attractor[0].bUsed, kSlotInUse);
  EXPECT_EQ(std::string(Attractor[0].FileName), henon.toStdString());
  EXPECT_FALSE(frame->client()->subWindowList().isEmpty());
  EXPECT_GT(AnzFormel, 0);
  EXPECT_TRUE(messages.empty()) << MessageTexts().front();
  EXPECT_TRUE(frame->acceptDrops());
}

// Closing the frame while a file's box is up (its event loop runs) opens nothing more.
TEST_F(OutsideFilesTest, FilesStillWaitingAreDroppedWhenTheFrameCloses) {
  const QString henon = dir.filePath("henon.spz");
  QFile::copy(Fixture("henon.spz"), henon);
  int boxes = 0;
  SetMessageBoxHook([&](const char*, const char*, unsigned) {
    if (++boxes == 1) frame->close();
    return IDOK;
  });
  frame->openFiles({dir.filePath("missing.spz"), henon, dir.filePath("missing.for")});
  EXPECT_EQ(boxes, 1);
  for (int i = 0; i < kMaxAttractors; ++i) EXPECT_EQ(Attractor[i].bUsed, kSlotFree) << i;
  frame->openFiles({henon});  // and nothing opens afterwards
  EXPECT_EQ(Attractor[0].bUsed, kSlotFree);
}

TEST(CommandLine, FilesAndOptions) {
  std::optional<int> status;
  EXPECT_EQ(FileArguments({"tarvol", "a.spz", "--", "-b.for"}, status),
            QStringList({"a.spz", "-b.for"}));
  EXPECT_FALSE(status);
  EXPECT_TRUE(FileArguments({"tarvol"}, status).isEmpty());
  EXPECT_FALSE(status);
  EXPECT_TRUE(FileArguments({"tarvol", "--bogus", "a.spz"}, status).isEmpty());
  EXPECT_EQ(status, 2);
}

// --help and --version answer without a display: with none, a window would abort.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  const QString program = QStringLiteral(TARVOL_BUTTON_DIR "/tarvol");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  struct Case {
    QStringList args;
    const char* starts;
  } cases[] = {
      {{"--help"}, "Usage: "},
      {{"-h", "henon.spz"}, "Usage: "},
      {{"--version"}, "Tarvol " TARVOL_TEST_VERSION "\n"},
      {{"-v"}, "Tarvol " TARVOL_TEST_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, c.args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String(c.starts))) << out.toStdString();
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
  }
}
