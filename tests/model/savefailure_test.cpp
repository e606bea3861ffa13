// Saves that fail, one table for both formats: into a folder the user may not
// write, onto a full disk, and with the process killed between writing and
// renaming, each in a child process; and targets that cannot be written at all.
// The old file stays byte for byte, the user sees the format's message over the
// window that asked (a killed process shows none), a specification keeps no file
// name, and the next successful save leaves no temporary file.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/atomicfile.h"
#include "model/files.h"
#include "support/model_fixture.h"
#include "support/spz_builder.h"

namespace {

constexpr HWND kFormulaDlg = 700;
constexpr uid_t kNobody = 65534;

struct Format {
  const char* name;  // also the extension
  int16_t mode;
  const char* message;  // with the caption "Error"
};
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }
const Format kFormats[] = {
    {"spz", kFileSpecification, "Unable to save file!"},
    {"for", kFileFormulas, "Unable to Save File"},
};

// Runs body in a child process; returns its wait status. The child's exit status
// is body's result.
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Exit codes of a child: what went wrong, for the parent's message.
enum : int { kChildOk = 0, kSaved = 1, kNoMessage = 2, kCannotDropRights = 3 };

class SaveFailureTest : public ModelTest, public ::testing::WithParamInterface<Format> {
 protected:
  spz::TempDir dir;
  uint16_t slot = 0;

  void SetUp() override {
    ModelTest::SetUp();
    slot = MakeAttractor({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
    ASSERT_NE(NewView(kView3D), 0);
  }
  // The window that saves: the formula dialog, or the frame's document area.
  HWND Owner() const { return GetParam().mode == kFileFormulas ? kFormulaDlg : kClient; }
  uint16_t Save(const std::string& path) {
    ui.saveNames.push_back(path);
    if (GetParam().mode == kFileFormulas)
      return SAVEFILE(Owner(), kFileFormulas, 0, nullptr, 0);
    return SAVEFILE(Owner(), kFileSpecification, slot, Attractor[slot].FileName, 1);
  }
  // Whether the last save was refused with exactly the format's message, over the
  // window that saved, and left a specification without a file name.
  bool Refused() const {
    return ui.messages.size() == 1 && ui.messages[0].text == GetParam().message &&
           ui.messages[0].caption == std::string("Error") &&
           ui.messageOwners == std::vector<HWND>{Owner()} &&
           Attractor[slot].FileName[0] == 0;
  }
  // A failed save in the child.
  int RefusedWithMessage(const std::string& path) {
    ui.messages.clear();
    ui.messageOwners.clear();
    if (Save(path) != 0) return kSaved;
    return Refused() ? kChildOk : kNoMessage;
  }
};

using spz::FolderNames;

TEST_P(SaveFailureTest, OldFileStaysAndTheNextSaveLeavesNoTemporaryFile) {
  const std::string file = std::string("target.") + GetParam().name;
  const spz::Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  // Folders an unprivileged child can reach: the test folder is open to all.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  struct Case {
    const char* what;
    std::function<int(const std::string& folder, const std::string& path)> child;
    bool killed;
  };
  const Case cases[] = {
      {"folder not writable",
       [&](const std::string& folder, const std::string& path) {
         if (::geteuid() == 0) {
           // Root writes anywhere: the save runs as nobody, as a user would.
           if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
             return int(kCannotDropRights);
         } else if (::chmod(folder.c_str(), 0555) != 0) {
           return int(kCannotDropRights);
         }
         return RefusedWithMessage(path);
       },
       false},
      {"disk full",
       [&](const std::string&, const std::string& path) {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit small{1000, 1000};
         if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return int(kCannotDropRights);
         return RefusedWithMessage(path);
       },
       false},
      {"killed between writing and renaming",
       [&](const std::string&, const std::string& path) {
         SetBeforeRenameHook([](const char*) { std::raise(SIGKILL); });
         Save(path);
         return int(kSaved);  // not reached
       },
       true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir.File(c.what);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/" + file;
    ASSERT_TRUE(spz::WriteBytes(path, old));

    const int status = InChild([&] { return c.child(folder, path); });
    if (c.killed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      // The complete temporary file is what the crash left besides the old file.
      ASSERT_EQ(FolderNames(folder).size(), 2u);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      ASSERT_NE(WEXITSTATUS(status), int(kCannotDropRights)) << "could not set up the case";
      EXPECT_EQ(WEXITSTATUS(status), int(kChildOk))
          << (WEXITSTATUS(status) == kSaved ? "the save succeeded" : "no message or another one");
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(spz::ReadBytes(path) == old);

    // The next save succeeds and leaves the target alone in its folder.
    ui.messages.clear();
    ASSERT_EQ(Save(path), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{file});
    EXPECT_FALSE(spz::ReadBytes(path) == old);
  }
}

// Targets no save can write: nothing is made, and the message says so.
TEST_P(SaveFailureTest, UnwritableTargetsAreRefused) {
  const std::string file = dir.File(std::string("file.") + GetParam().name);
  ASSERT_TRUE(spz::WriteBytes(file, {'o', 'l', 'd'}));
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  const struct {
    const char* what;
    std::string target;
  } cases[] = {
      {"the folder does not exist", dir.File("nowhere/x")},
      {"the target is a folder", dir.File("sub")},
      {"a part of the folder path is a file", file + "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    ui.messageOwners.clear();
    EXPECT_EQ(Save(c.target), 0);
    EXPECT_TRUE(Refused());
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{std::string("file.") + GetParam().name, "sub"}));
    EXPECT_TRUE(FolderNames(dir.File("sub")).empty());
  }
}

// A folder the user may not write, holding a file the user may: no temporary file
// can be made, so the file is written in place, and only then.
TEST_P(SaveFailureTest, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
  const std::string folder = dir.File("closed");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/target." + GetParam().name;
  const spz::Bytes old(20000, 'o');  // longer than the file saved over it
  ASSERT_TRUE(spz::WriteBytes(path, old));
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const int status = InChild([&] {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return int(kCannotDropRights);
    } else if (::chmod(folder.c_str(), 0555) != 0) {
      return int(kCannotDropRights);
    }
    ui.messages.clear();
    return Save(path) == 1 && ui.messages.empty() ? int(kChildOk) : int(kNoMessage);
  });
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(WEXITSTATUS(status), int(kCannotDropRights)) << "could not set up the case";
  EXPECT_EQ(WEXITSTATUS(status), int(kChildOk));
  // What a save in a writable folder writes, byte for byte.
  const spz::Bytes inPlace = spz::ReadBytes(path);
  const std::string open = dir.File("open." + std::string(GetParam().name));
  ASSERT_EQ(Save(open), 1);
  EXPECT_TRUE(inPlace == spz::ReadBytes(open));
  EXPECT_LT(inPlace.size(), old.size());
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"target." + std::string(GetParam().name)});
}

// What another process's save in progress has in the folder is not taken for the
// leftover of a killed one: its locked file, or the empty file it has just made and
// not yet locked. Unlocked files with bytes, and empty ones a minute old, go.
TEST(SaveLeftovers, OnlyWhatNoLiveSaveCanOwnIsRemoved) {
  spz::TempDir dir;
  const auto file = [&](const char* name, spz::Bytes bytes, int ageSeconds) {
    const std::string p = dir.File(name);
    EXPECT_TRUE(spz::WriteBytes(p, bytes));
    if (ageSeconds) {
      const timespec t[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    }
    return p;
  };
  const std::string locked = file(".tarvol-save-locked", {1}, 0);
  file(".tarvol-save-just-made", {}, 0);
  file(".tarvol-save-killed", {2}, 0);
  file(".tarvol-save-made-long-ago", {}, 120);
  const int fd = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  ASSERT_TRUE(ReplaceFileAtomically(dir.File("a.spz"), bytes));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{".tarvol-save-just-made", ".tarvol-save-locked", "a.spz"}));
  ::close(fd);
  ASSERT_TRUE(ReplaceFileAtomically(dir.File("a.spz"), bytes));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".tarvol-save-just-made", "a.spz"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFailureTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
