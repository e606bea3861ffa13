// Files from outside: program arguments and drops open as Attractor / Open... and
// the collection's Load do, with their messages, each batch's gathered into one box
// that names the files.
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

// TARVOL_FIXTURES has to be a string literal, since it is joined to "/" at compile time.
QString Fixture(const char* name) { return QStringLiteral(TARVOL_FIXTURES "/") + name; }

// The QFile closes when the function returns, so the bytes are on disk before the caller opens the
// path. The ASSERT leaves only this helper: the calling test goes on with its failure recorded.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened reads as empty, just like one with no bytes.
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
  // Creation order keeps the list independent of which view was activated last, so two loads can
  // be compared line by line.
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

  // Brings both ways of opening a file to the same start, so that Holdings and the messages of one
  // can be compared with those of the other.
  void Reset() {
    for (int i = 0; i < kMaxAttractors; ++i)
      if (Attractor[i].bUsed != kSlotFree) CloseAttractor(i);
    // Objects given to deleteLater go only when their deferred delete is delivered, and no event
    // loop runs here to do it. Without this, windows of the last load could still be listed by
    // Holdings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InitAlleFormeln();
    messages.clear();
  }

  // Plays a drag as two events sent straight to the frame. A refused enter ends it without a drop,
  // so callers check what was opened rather than a result.
  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // It also has to happen while data, a local that both events point to, still exists.
    QCoreApplication::processEvents();  // the drop opens its files once it has ended
  }
};

// Each file through Attractor / Open... (or the collection's Load) and through the
// command line gives the same attractors, views, collection and messages, the
// command line's in one box with the file's name above each text.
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
    std::vector<std::string> expected;
    if (!messages.empty()) {
      std::string caption = messages.front().caption, text;
      for (const Message& m : messages) {
        if (m.caption != caption) caption = "Error";
        text += (text.empty() ? "" : "\n\n") + path.toStdString() + "\n" + m.text;
      }
      expected = {caption + ": " + text};
    }

    Reset();
    fileDialogs.clear();
    frame->openFiles({path});
    EXPECT_TRUE(fileDialogs.empty());
    EXPECT_EQ(Holdings(*frame), byMenu);
    EXPECT_EQ(MessageTexts(), expected);
  }
}

TEST_F(OutsideFilesTest, UnreadableFilesAreNamedInOneBoxAndTheRestStillOpen) {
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
  // One box: each text once, below the files it was said of.
  const std::string expected =
      "Error: " + missing.toStdString() + "\n" +
      QDir::current().absoluteFilePath("relative-missing.for").toStdString() +
      "\nUnable to open file!\nNo such file.\n\n" + folder.toStdString() +
      "\nUnable to open file!\nNot a regular file.\n\n" + unreadable.toStdString() +
      "\nUnable to open file!\nPermission denied";
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{expected});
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
  // One local file is enough for the drop to be taken. The web address among them is passed over
  // without a box.
  Drop({QUrl::fromLocalFile(henon), QUrl(QStringLiteral("https://example.org/x.spz")),
        QUrl::fromLocalFile(formulas)});
  ASSERT_EQ(Attractor[0].bUsed, kSlotInUse);
  EXPECT_EQ(std::string(Attractor[0].FileName), henon.toStdString());
  EXPECT_FALSE(frame->client()->subWindowList().isEmpty());
  EXPECT_GT(AnzFormel, 0);
  // The streamed text is evaluated only on failure, when there is a first message to show.
  EXPECT_TRUE(messages.empty()) << MessageTexts().front();
  EXPECT_TRUE(frame->acceptDrops());
}

// The refusals of one batch (the command line's files, or one drop) come in one
// box: each text once, the files it was said of above it, at most ten of them
// listed; a later batch gets a box of its own.
TEST_F(OutsideFilesTest, RefusalsOfABatchShareOneBox) {
  const std::string notSpz = "Not a specification file!\n This program only speaks 'Tarvol'!";
  const auto file = [&](const std::string& name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromStdString(name));
    WriteBytes(path, bytes);
    return path;
  };
  QByteArray old = ReadBytes(Fixture("henon.spz"));
  std::memcpy(old.data(), "TRVSPZ", 6);
  QStringList twelve, henons;
  std::string listed;
  for (int i = 0; i < 12; ++i) {
    twelve << file("f" + std::to_string(i + 10) + ".spz", "GIF89a");
    if (i < 10) listed += twelve.back().toStdString() + "\n";
    henons << file("h" + std::to_string(i + 10) + ".spz", ReadBytes(Fixture("henon.spz")));
  }
  const QString foreign = file("foreign.spz", "GIF89a"), other = file("other.spz", "GIF89a");
  const QString oldSpz = file("old.spz", old), missing = dir.filePath("missing.spz");
  const auto name = [](const QString& p) { return p.toStdString(); };
  const struct {
    const char* what;
    QStringList files;
    std::string box;
  } cases[] = {
      {"one refused", {foreign}, "Information: " + name(foreign) + "\n" + notSpz},
      {"one text, two files",
       {foreign, other},
       "Information: " + name(foreign) + "\n" + name(other) + "\n" + notSpz},
      {"more files than listed", twelve, "Information: " + listed + "and 2 more files\n" + notSpz},
      {"two texts",
       {foreign, oldSpz},
       "Information: " + name(foreign) + "\n" + notSpz + "\n\n" + name(oldSpz) +
           "\nOld TRV format not yet supported!"},
      {"two captions",
       {foreign, missing},
       "Error: " + name(foreign) + "\n" + notSpz + "\n\n" + name(missing) +
           "\nUnable to open file!\nNo such file."},
      // Ten slots: the last two are refused, in one box.
      {"more files than slots", henons,
       "Error: " + name(henons[10]) + "\n" + name(henons[11]) +
           "\nMaximum number of attractors reached!\n"
           "Close an open attractor before creating a new one."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    frame->openFiles(c.files);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.box});
  }
  Reset();
  Drop({QUrl::fromLocalFile(foreign), QUrl::fromLocalFile(other)});
  Drop({QUrl::fromLocalFile(oldSpz)});
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{
                "Information: " + name(foreign) + "\n" + name(other) + "\n" + notSpz,
                "Information: " + name(oldSpz) + "\nOld TRV format not yet supported!"}));
}

// Closing the frame while a batch's box is up (its event loop runs) opens nothing
// more: the batch that came meanwhile is dropped.
TEST_F(OutsideFilesTest, FilesStillWaitingAreDroppedWhenTheFrameCloses) {
  const QString henon = dir.filePath("henon.spz");
  QFile::copy(Fixture("henon.spz"), henon);
  int boxes = 0;
  SetMessageBoxHook([&](const char*, const char*, unsigned) {
    if (++boxes == 1) {
      frame->openFiles({henon, dir.filePath("missing.for")});  // a drop while the box is up
      frame->close();
    }
    return IDOK;
  });
  frame->openFiles({dir.filePath("missing.spz")});
  EXPECT_EQ(boxes, 1);
  for (int i = 0; i < kMaxAttractors; ++i) EXPECT_EQ(Attractor[i].bUsed, kSlotFree) << i;
  frame->openFiles({henon});  // and nothing opens afterwards
  EXPECT_EQ(Attractor[0].bUsed, kSlotFree);
}

TEST(CommandLine, FilesAndOptions) {
  std::optional<int> status;
  // "--" is itself dropped and ends the options, so "-b.for" after it counts as a file. An unset
  // status means the program should carry on.
  EXPECT_EQ(FileArguments({"tarvol", "a.spz", "--", "-b.for"}, status),
            QStringList({"a.spz", "-b.for"}));
  EXPECT_FALSE(status);
  EXPECT_TRUE(FileArguments({"tarvol"}, status).isEmpty());
  EXPECT_FALSE(status);
  // A wrong option yields no files, not even the good a.spz after it, and sets the exit status.
  EXPECT_TRUE(FileArguments({"tarvol", "--bogus", "a.spz"}, status).isEmpty());
  EXPECT_EQ(status, 2);
}

// --help and --version answer without a display: with none, a window would abort.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  const QString program = QStringLiteral(TARVOL_BUTTON_DIR "/tarvol");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: an offscreen setting inherited from the test run would let a window
  // open without a display.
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
    // False as well when the program could not be started, which ends the test here.
    ASSERT_TRUE(p.waitForFinished(60000));
    // Checked beside the exit code, which means nothing after a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String(c.starts))) << out.toStdString();
    EXPECT_TRUE(p.readAllStandardError().isEmpty());
  }
}
