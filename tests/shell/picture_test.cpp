// Pictures out of the program: Save Picture of a view.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include "shell_fixture.h"
#include "support/spz_builder.h"

namespace {

class PictureTest : public ShellTest {
 protected:
  spz::TempDir dir;

  ViewWindow* DrawnHenon() {
    MakeHenon();
    ViewWindow* view = OpenView(kView2D);
    view->state().dwNumPoints = 300;
    view->command(IDM_DRAW);
    EXPECT_TRUE(RunToEnd(view));
    return view;
  }
};

TEST_F(PictureTest, SavePictureWritesTheViewsPictureAsPng) {
  ViewWindow* view = DrawnHenon();
  view->command(IDM_SAVEPICTURE);  // cancelled: nothing written, nothing said
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"save Save Picture"});
  const std::string path = dir.File("henon.png");
  for (int save = 0; save < 2; ++save) {  // the second replaces the first
    fileNames.push_back(path);
    view->command(IDM_SAVEPICTURE);
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"henon.png"});
  QImage saved(QString::fromStdString(path), "png");
  ASSERT_FALSE(saved.isNull());
  EXPECT_FALSE(saved.hasAlphaChannel());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view->image());
}

TEST_F(PictureTest, SavePictureIntoAReadOnlyFolderIsRefusedAndKeepsTheOldFile) {
  ViewWindow* view = DrawnHenon();
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.File("ro");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/old.png";
  const spz::Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(spz::WriteBytes(path, old));
  fileNames.push_back(path);
  if (::geteuid() == 0) {
    // Root writes anywhere: the save's file access runs as nobody, as a user's would
    // (this thread only, and undone after it; a forked child could not convert the
    // picture, Qt's worker threads being left behind).
    ::setfsgid(65534);
    ::setfsuid(65534);
    view->command(IDM_SAVEPICTURE);
    ::setfsuid(0);
    ::setfsgid(0);
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    view->command(IDM_SAVEPICTURE);
    ::chmod(folder.c_str(), 0755);
  }
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Unable to save file!"});
  EXPECT_EQ(spz::ReadBytes(path), old);
  QDir ro(QString::fromStdString(folder));
  EXPECT_EQ(ro.entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "old.png");
}

}  // namespace
