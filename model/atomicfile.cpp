#include "model/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr char kTemporaryPrefix[] = ".tarvol-save-";
BeforeRenameHook beforeRename = nullptr;

// Temporary files that a save killed between writing and renaming left in folder.
// A save takes a lock on its temporary file right after making it, before it writes
// a byte, and holds it until the rename. So a file whose lock can be taken belongs to
// no live save if it holds bytes; an empty one may be a save between making and
// locking its file, and counts as left over only once it is a minute old. Only the
// user's own files are touched.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) continue;
    const std::string path = folder + "/" + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_size > 0 || now - st.st_mtime > 60) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The mode a new file would get: an existing target keeps its own.
mode_t TargetMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Overwrites an existing regular file from its start and cuts it to the new length.
// Bytes up to the old length take no new space, so a full disk is met, if at all,
// only beyond it. False, with errno, when the file cannot be opened for writing.
bool WriteInPlace(const std::string& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    errno = EINVAL;
  }
  ok = ok && WriteAll(fd, bytes.data(), bytes.size());
  ok = ok && ::ftruncate(fd, off_t(bytes.size())) == 0;
  ok = ok && ::fsync(fd) == 0;
  const int err = errno;
  if (::close(fd) != 0 && ok) return false;
  if (!ok) errno = err;
  return ok;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = err;
    return false;
  }
  uint8_t buf[8192];
  while (out.size() < maxBytes) {
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
    if (r < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      out.clear();
      errno = err;
      return false;
    }
    if (r == 0) break;
    out.insert(out.end(), buf, buf + r);
  }
  ::close(fd);
  return true;
}

bool ResolveWriteTarget(const std::string& path, WriteTarget& out) {
  out = WriteTarget{};
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // What the path names in the end, as open() follows it: also through the links
  // of /proc (/dev/stdout), which name no path when they lead to a pipe.
  struct stat reached {};
  if (::stat(path.c_str(), &reached) == 0) {
    if (S_ISDIR(reached.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(reached.st_mode)) {
      out.path = path;
      out.direct = true;
      return true;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  // A regular file, or none yet: the file the links name, for a temporary file
  // beside it.
  std::string p = path;
  // As many links as the kernel itself follows before it calls it a loop.
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      out.path = p;  // a new file, perhaps named by a dangling link
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (links >= 40) {
        errno = ELOOP;
        return false;
      }
      std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
      const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
      if (n < 0) return false;
      if (size_t(n) >= buf.size()) {  // the link changed meanwhile
        --links;
        continue;
      }
      const std::string target(buf.data(), size_t(n));
      p = !target.empty() && target[0] == '/' ? target : FolderOf(p) + "/" + target;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    out.path = p;
    out.direct = !S_ISREG(st.st_mode);
    return true;
  }
}

bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  WriteTarget target;
  if (!ResolveWriteTarget(path, target)) return false;
  if (target.direct) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    const int err = errno;
    if (::close(fd) != 0 || !ok) {
      if (!ok) errno = err;
      return false;
    }
    return true;
  }

  const std::string folder = FolderOf(target.path);
  std::string temp = folder + "/" + kTemporaryPrefix + "XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    // A folder the user may not write, holding a file the user may: only in place.
    const int err = errno;
    struct stat st {};
    if ((err == EACCES || err == EPERM) && ::stat(target.path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && ::access(target.path.c_str(), W_OK) == 0)
      return WriteInPlace(target.path, bytes);
    errno = err;
    return false;
  }
  // Held until the rename: a temporary file with bytes but without its lock is one a
  // killed save left behind (RemoveStaleTemporaries). Nothing is written without it.
  const int lock = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    const int err = errno;
    if (lock >= 0) ::close(lock);
    ::close(fd);
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }

  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  ok = ok && ::fchmod(fd, TargetMode(target.path)) == 0;
  ok = ok && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && beforeRename) beforeRename(temp.c_str());
  if (ok && std::rename(temp.c_str(), target.path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    ::close(lock);
    errno = err;  // why it failed, not what the clean-up said
    return false;
  }
  ::close(lock);
  RemoveStaleTemporaries(folder);
  // Make the rename itself durable; the file is complete either way.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void SetBeforeRenameHook(BeforeRenameHook hook) { beforeRename = hook; }
