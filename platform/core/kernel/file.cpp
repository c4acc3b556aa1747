// KERNEL files: _lopen, _lread, _llseek and _lclose over POSIX descriptors. Only files
// opened here are accepted, so a stray number never reaches another descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>

#include "kernel/kernel.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

std::set<int>& openFiles() {
  static std::set<int>* files = new std::set<int>;
  return *files;
}

bool isOpen(HFILE file) { return openFiles().count(file) != 0; }

}  // namespace

void closeAllFiles() {
  for (int fd : openFiles()) ::close(fd);
  openFiles().clear();
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

HFILE _lopen(LPCSTR path, int16_t mode) {
  // Reading is all the program does; the share-mode bits (0x70) do not matter to one process.
  constexpr int kAccessMask = 0x0003;
  if (!path || !*path || (mode & kAccessMask) != OF_READ) return HFILE_ERROR;
  // Paths are the system's own: a backslash is an ordinary character in a file name.
  // Only regular files are files here: opening without blocking means a FIFO (or a
  // device) of that name cannot hold the program up before it is turned away.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return HFILE_ERROR;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return HFILE_ERROR;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  openFiles().insert(fd);
  return fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  if (!isOpen(file) || (!buffer && count)) return UINT(HFILE_ERROR);
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(file, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? UINT(done) : UINT(HFILE_ERROR);
    if (n == 0) break;  // end of file: fewer bytes than asked
    done += size_t(n);
  }
  return UINT(done);
}

LONG _llseek(HFILE file, LONG offset, int16_t origin) {
  if (!isOpen(file)) return HFILE_ERROR;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return HFILE_ERROR;
  }
  off_t before = ::lseek(file, 0, SEEK_CUR);
  off_t after = ::lseek(file, off_t(offset), whence);
  if (after < 0) return HFILE_ERROR;
  if (after > off_t(INT32_MAX)) {
    // Not reportable in 32 bits: stay where we were and fail.
    ::lseek(file, before, SEEK_SET);
    return HFILE_ERROR;
  }
  return LONG(after);
}

HFILE _lclose(HFILE file) {
  if (!isOpen(file)) return HFILE_ERROR;
  openFiles().erase(file);
  return ::close(file) == 0 ? 0 : HFILE_ERROR;
}
