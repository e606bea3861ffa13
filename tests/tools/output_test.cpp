// Pictures written without destroying anything: names, formats, links, devices,
// the input file, failed writes.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// --- output that never destroys anything -----------------------------------------------------

bool IsSymlink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// The first bytes each format starts with.
struct FormatCase {
  const char* out;  // --out
  std::vector<const char*> files;
  std::string magic;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.out; }

const std::string kPng = "\x89PNG";

class CliRenderFormats : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

// One view: exactly --out. Several: "-N" before the extension of the file name.
// The format follows the extension, PNG when Qt writes no such format.
TEST_P(CliRenderFormats, NameAndFormatFollowOut) {
  const FormatCase& c = GetParam();
  spz::Content one = HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 100});
  spz::Content two = one;
  two.views.push_back(two.views[0]);
  fs::create_directory(Path("dir.d"));
  const std::string file = Write("in.spz", spz::BuildSpz(c.files.size() > 1 ? two : one));
  const Result r = Run({"render", file, "--size", "40x30", "--out", c.out});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* f : c.files) {
    SCOPED_TRACE(f);
    const spz::Bytes b = spz::ReadBytes(Path(f));
    ASSERT_GE(b.size(), c.magic.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + long(c.magic.size())), c.magic);
    EXPECT_EQ(QImage(QString::fromStdString(Path(f))).size(), QSize(40, 30));
  }
  if (c.magic != kPng && c.files.size() == 1) {
    // The bytes Qt's writer makes of the picture's 8-bit RGB copy (which the
    // 32-bit picture is written without).
    ASSERT_EQ(Run({"render", file, "--size", "40x30", "--out", Path("same.png")}).code, 0);
    const QImage rgb =
        QImage(QString::fromStdString(Path("same.png"))).convertToFormat(QImage::Format_RGB888);
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    const std::string ext = fs::path(c.files[0]).extension().string().substr(1);
    QImageWriter writer(&buffer, QByteArray::fromStdString(ext).toLower().replace("jpeg", "jpg"));
    ASSERT_TRUE(writer.write(rgb));
    const spz::Bytes b = spz::ReadBytes(Path(c.files[0]));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())), expected);
    fs::remove(Path("same.png"));
  }
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    if (e.is_regular_file() && e.path().filename() != "in.spz" &&
        e.path().filename() != "stderr.txt")
      names.push_back(fs::relative(e.path(), dir_).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>(c.files.begin(), c.files.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRenderFormats,
    ::testing::Values(FormatCase{"a.png", {"a.png"}, kPng},
                      FormatCase{"a.JPG", {"a.JPG"}, "\xFF\xD8\xFF"},
                      FormatCase{"a.jpeg", {"a.jpeg"}, "\xFF\xD8\xFF"},
                      FormatCase{"a.bmp", {"a.bmp"}, "BM"},
                      FormatCase{"a.ppm", {"a.ppm"}, "P6"},
                      FormatCase{"noext", {"noext"}, kPng},
                      FormatCase{"pic.jpg", {"pic-0.jpg", "pic-1.jpg"}, "\xFF\xD8\xFF"},
                      FormatCase{"pic", {"pic-0", "pic-1"}, kPng},
                      FormatCase{"dir.d/pic", {"dir.d/pic-0", "dir.d/pic-1"}, kPng}));

TEST_F(CliTest, RenderNeverWritesOverItsInput) {
  const spz::Bytes bytes = Henon2D();
  const std::string good = Write("good.spz", bytes);
  fs::create_symlink("good.spz", Path("link.png"));
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  } cases[] = {
      {"the same name", "", {"render", "good.spz", "--view", "0", "--out", "good.spz"}, ""},
      {"another name for it", "", {"render", "./good.spz", "--out", Path("good.spz")}, ""},
      {"a link to it", "", {"render", "good.spz", "--out", "link.png"}, ""},
      {"standard input from it", "", {"render", "-", "--out", "good.spz"}, "<good.spz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = RunShell(c.before, c.args, c.after);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_TRUE(spz::ReadBytes(good) == bytes);
    EXPECT_TRUE(IsSymlink(Path("link.png")));
  }
}

TEST_F(CliTest, RenderFollowsLinksAndWritesDevicesDirectly) {
  const std::string good = Write("good.spz", Henon2D());
  // A link: the file it names gets the picture, the link stays.
  fs::create_directory(Path("real"));
  ASSERT_TRUE(spz::WriteBytes(Path("real/pic.png"), {'o', 'l', 'd'}));
  fs::create_symlink("real/pic.png", Path("pic.png"));
  Result r = Run({"render", good, "--size", "20x10", "--out", "pic.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(IsSymlink(Path("pic.png")));
  EXPECT_EQ(QImage(QString::fromStdString(Path("real/pic.png"))).size(), QSize(20, 10));
  EXPECT_EQ(fs::directory_iterator(Path("real")) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), fs::directory_iterator()), 1);

  // A device stays a device.
  r = Run({"render", good, "--out", "/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // "-" and /dev/stdout (a pipe here): one PNG on standard output; several views
  // need --view.
  for (const char* out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    r = Run({"render", good, "--size", "20x10", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    QImage fromStdout;
    ASSERT_TRUE(fromStdout.loadFromData(QByteArray::fromStdString(r.out), "PNG"));
    EXPECT_EQ(fromStdout.size(), QSize(20, 10));
  }
  spz::Content two = HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 10});
  two.views.push_back(two.views[0]);
  r = Run({"render", Write("two.spz", spz::BuildSpz(two)), "--out", "-"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("--view"), std::string::npos) << r.err;
}

// A picture that cannot be written, into a folder the user may not write or onto a
// full disk: the message, exit status 1, the old picture byte for byte; the next
// render writes it and leaves nothing else in the folder.
TEST_F(CliTest, FailedPictureWritesKeepTheOldPicture) {
  const std::string in = Write("henon.spz", spz::BuildSpz(spz::HenonFixture()));
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // an unprivileged run reaches its input
  const spz::Bytes old = {'o', 'l', 'd'};
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::string before;  // the shell's part before the tool
  };
  const Case cases[] = {
      // A file may not grow beyond 1 block of 512 bytes; the write fails part-way.
      {"disk full", "trap '' XFSZ; ulimit -f 1; "},
      // Root writes anywhere: the tool runs as nobody, as a user would.
      {"folder not writable",
       root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root && c.before.rfind("setpriv", 0) == 0 &&
        std::system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "setpriv is missing: the read-only folder case is not run";
    const std::string folder = Path(c.what);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string picture = folder + "/h.png";
    ASSERT_TRUE(spz::WriteBytes(picture, old));
    if (!root && c.before.empty()) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }

    const Result r = RunShell(c.before, {"render", in, "--view", "0", "--size", "160x120",
                                         "--out", picture}, "");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("h.png: cannot write: "), std::string::npos) << r.err;
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(spz::ReadBytes(picture) == old);

    const Result again = Run({"render", in, "--view", "0", "--size", "160x120", "--out", picture});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"h.png"});
  }
}

}  // namespace
