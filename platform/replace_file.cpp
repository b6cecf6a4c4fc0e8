#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::atomic<std::uint32_t> gTempFileCounter{0};

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The process id in a temporary name "<pid>.<n>" (what follows "<file>.tmp."), or 0 when
// the name is not of that form.
long tempNamePid(const char* rest) {
  long pid = 0;
  const char* p = rest;
  for (; *p >= '0' && *p <= '9' && pid <= 0x7FFFFFFF; ++p) pid = pid * 10 + (*p - '0');
  if (p == rest || *p != '.' || pid > 0x7FFFFFFF) return 0;
  const char* n = ++p;
  while (*p >= '0' && *p <= '9') ++p;
  return p != n && *p == '\0' ? pid : 0;
}

// Removes the temporary files of path that processes no longer running left behind, so
// that they do not pile up. Only names of the form these writes use are touched, and a
// link among them is removed, never followed.
void removeStaleTemporaries(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const long self = static_cast<long>(::getpid());
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const long pid = tempNamePid(e->d_name + prefix.size());
    if (pid <= 0 || pid == self) continue;
    // Only a process that does not exist is stale; one we may not signal still runs.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// Creates a new temporary file for path and opens it for writing. The name is taken
// exclusively: an entry already there (a link included) is never opened or followed, and
// the next number is tried instead.
int createTemporary(const std::string& path, std::string& temp, unsigned mode) {
  const std::string prefix = path + ".tmp." + std::to_string(static_cast<long>(::getpid())) + ".";
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = prefix + std::to_string(gTempFileCounter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool ReplaceFile(const std::string& path, const void* data, std::size_t size, unsigned mode) {
  removeStaleTemporaries(path);
  std::string temp;
  const int fd = createTemporary(path, temp, mode);
  if (fd < 0) return false;
  bool ok = writeAll(fd, static_cast<const unsigned char*>(data), size);
  // A user's choice of permissions survives the rewrite.
  struct stat old;
  if (ok && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  // The data must be on disk before the rename makes it the file, or a crash could
  // leave an empty file in place of the old one.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (::close(fd) != 0) ok = false;
  // rename replaces the old file in one step: readers see the old or the new file,
  // never neither, and a failed rename leaves the old file in place.
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace platform
