#include "model/atomicfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/spz_builder.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Text(const std::string& path) {
  const spz::Bytes b = spz::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Links are followed to the file they name, absolute or relative, through chains
// and to a file that does not exist yet; the links stay links.
TEST(AtomicFileTest, SymlinksAreFollowedAndStay) {
  spz::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
  ASSERT_TRUE(spz::WriteBytes(dir.File("sub/real"), {'o', 'l', 'd'}));
  ASSERT_EQ(::symlink("sub/real", dir.File("relative").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("relative").c_str(), dir.File("chain").c_str()), 0);
  ASSERT_EQ(::symlink("new", dir.File("sub/dangling").c_str()), 0);

  struct Case {
    const char* link;
    const char* lands;
  } cases[] = {{"relative", "sub/real"}, {"chain", "sub/real"}, {"sub/dangling", "sub/new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    WriteTarget t;
    ASSERT_TRUE(ResolveWriteTarget(dir.File(c.link), t));
    EXPECT_FALSE(t.direct);
    const std::string written = std::string("through ") + c.link;
    ASSERT_TRUE(ReplaceFileAtomically(dir.File(c.link), Bytes(written)));
    EXPECT_TRUE(IsLink(dir.File(c.link)));
    EXPECT_EQ(Text(dir.File(c.lands)), written);
  }
  // Nothing but the files and links: no temporary file stays behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"chain", "relative", "sub"}));
}

TEST(AtomicFileTest, LoopsAndFoldersAreRefusedWithTheirReason) {
  spz::TempDir dir;
  ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
  ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
  ASSERT_EQ(::symlink(".", dir.File("here").c_str()), 0);
  struct Case {
    std::string path;
    int err;
  } cases[] = {{dir.File("a"), ELOOP}, {dir.path(), EISDIR}, {dir.File("here"), EISDIR},
               {dir.File("none/x"), ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(ReplaceFileAtomically(c.path, Bytes("x")));
    EXPECT_EQ(errno, c.err);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a", "b", "here"}));
}

// A device or a FIFO is written to, never replaced by a regular file.
TEST(AtomicFileTest, NonRegularTargetsAreWrittenDirectly) {
  WriteTarget t;
  ASSERT_TRUE(ResolveWriteTarget("/dev/null", t));
  EXPECT_TRUE(t.direct);
  ASSERT_TRUE(ReplaceFileAtomically("/dev/null", Bytes("gone")));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  spz::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] { ReadWholeFile(fifo, got, 100); });
  EXPECT_TRUE(ReplaceFileAtomically(fifo, Bytes("through the pipe")));
  reader.join();
  EXPECT_EQ(std::string(got.begin(), got.end()), "through the pipe");
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A link of /proc to a pipe (as /dev/stdout is) names no path of its own.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string end = "/proc/self/fd/" + std::to_string(fds[1]);
  ASSERT_TRUE(ResolveWriteTarget(end, t));
  EXPECT_TRUE(t.direct);
  ASSERT_TRUE(ReplaceFileAtomically(end, Bytes("piped")));
  ::close(fds[1]);
  char buf[16] = {};
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "piped");
  ::close(fds[0]);
}

// A read stops at its limit, exactly, whatever the source: a file shorter or
// longer than it, one that crosses the reader's buffer, an endless device.
TEST(AtomicFileTest, ReadsStopAtTheLimit) {
  spz::TempDir dir;
  const struct {
    size_t fileBytes, maxBytes, read;
  } cases[] = {
      {0, 100, 0},       {10, 0, 0},          {10, 4, 4},          {10, 10, 10},
      {10, 11, 10},      {8192, 8192, 8192},  {8193, 8192, 8192},  {20000, 8193, 8193},
      {20000, 16385, 16385}, {20000, 30000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileBytes) + " bytes, at most " + std::to_string(c.maxBytes));
    spz::Bytes bytes(c.fileBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    const std::string path = dir.File("f");
    ASSERT_TRUE(spz::WriteBytes(path, bytes));
    std::vector<uint8_t> got = {1, 2, 3};  // what was there goes
    ASSERT_TRUE(ReadWholeFile(path, got, c.maxBytes));
    ASSERT_EQ(got.size(), c.read);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  }
  std::vector<uint8_t> zeros;
  ASSERT_TRUE(ReadWholeFile("/dev/zero", zeros, 10000));
  EXPECT_EQ(zeros, std::vector<uint8_t>(10000, 0));
}

TEST(AtomicFileTest, ReplacingKeepsTheTargetsPermissions) {
  spz::TempDir dir;
  const std::string path = dir.File("f");
  ASSERT_TRUE(spz::WriteBytes(path, {'a'}));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileAtomically(path, Bytes("bcd")));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Text(path), "bcd");
}

// Bytes written as they are made: the file is replaced when the writer is done;
// a writer that fails half way leaves the old file, its errno and no temporary file.
TEST(AtomicFileTest, StreamedWritesReplaceOnlyWhenComplete) {
  spz::TempDir dir;
  const std::string path = dir.File("f");
  ASSERT_TRUE(spz::WriteBytes(path, {'o', 'l', 'd', '!', '!'}));
  auto twice = [](int fd) { return ::write(fd, "ab", 2) == 2 && ::write(fd, "c", 1) == 1; };
  ASSERT_TRUE(ReplaceFileAtomically(path, twice));
  EXPECT_EQ(Text(path), "abc");
  auto failing = [](int fd) {
    errno = ENOSPC;
    return ::write(fd, "xyz", 3) == 3 && false;
  };
  EXPECT_FALSE(ReplaceFileAtomically(path, failing));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Text(path), "abc");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.File("")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"f"});
}

}  // namespace
