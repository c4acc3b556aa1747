// Output files through a temporary file and a rename, and their removal on a signal.
#include "sweep/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "sweep/option_table.h"

namespace sweep {
namespace {

// Temporary paths for the signal handler, which may only read what is already in place.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;
char slotPaths[kSlots][kPathBytes];
volatile std::sig_atomic_t slotUsed[kSlots];

int takeSlot(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (!slotUsed[i]) {
      std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
      slotUsed[i] = 1;
      return i;
    }
  return -1;
}

// Whole files and the folder of a package that is not yet in place, gone too on a signal:
// the files first, then the folder.
constexpr int kPlaces = 16;
char placePaths[kPlaces][kPathBytes];
volatile std::sig_atomic_t placeUsed[kPlaces];

// Slots matter only where the handler runs; a front end without it (the Python module,
// whose threads may write at once) takes none.
std::atomic<bool> handlerInstalled{false};

void onSignal(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (slotUsed[i]) unlink(slotPaths[i]);
  for (int i = 0; i < kPlaces; ++i)
    if (placeUsed[i]) unlink(placePaths[i]);
  for (int i = 0; i < kPlaces; ++i)
    if (placeUsed[i]) rmdir(placePaths[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The process's umask. Emscripten's C library keeps one of its own with every bit set, which
// would leave each file unreadable: under node the process's is node's.
mode_t processUmask() {
#ifdef __EMSCRIPTEN__
  return mode_t(EM_ASM_INT({ return process.umask(); }));
#else
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
#endif
}

std::string reason(const std::string& path, const char* what, int error) {
  return what + std::string(" ") + quoted(path) + ": " + std::strerror(error);
}

}  // namespace

void removeOutputsOnSignals() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
  handlerInstalled = true;
}

int removeOnSignal(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  sigset_t block, previous;
  sigemptyset(&block);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &previous);
  int slot = -1;
  for (int i = 0; i < kPlaces && slot < 0; ++i)
    if (!placeUsed[i]) {
      std::memcpy(placePaths[i], path.c_str(), path.size() + 1);
      placeUsed[i] = 1;
      slot = i;
    }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return slot;
}

void keepOnSignal(int slot) {
  if (slot >= 0 && slot < kPlaces) placeUsed[slot] = 0;
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot write " + quoted(path) + ": it is a folder";
    return false;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + name + ".tmp-XXXXXX";
  // Block the signals while the file and its slot come into being, so no file escapes.
  sigset_t block, previous;
  sigemptyset(&block);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &previous);
  fd_ = mkstemp(pattern.data());
  const int openErrno = errno;
  const bool guarded = handlerInstalled;
  if (fd_ >= 0) {
    temporary_ = pattern;
    if (guarded) slot_ = takeSlot(temporary_);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) {
    error = reason(path, "cannot write", openErrno);
    return false;
  }
  if (guarded && slot_ < 0) {
    discard();
    error = "cannot write " + quoted(path) + ": too many outputs or too long a name";
    return false;
  }
  // mkstemp makes the file private; the result gets the permissions of a new file.
  fchmod(fd_, 0666 & ~processUmask());
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  while (!bytes.empty() && writeErrno_ == 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EINTR) writeErrno_ = errno;
      continue;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return writeErrno_ == 0;
}

bool OutputFile::commit(std::string& error) {
  if (writeErrno_ == 0 && fsync(fd_) != 0 && errno != EINVAL) writeErrno_ = errno;
  const int closed = close(fd_);
  fd_ = -1;
  if (writeErrno_ == 0 && closed != 0) writeErrno_ = errno;
  if (writeErrno_ == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) writeErrno_ = errno;
  if (writeErrno_ != 0) {
    error = reason(path_, "cannot write", writeErrno_);
    discard();
    return false;
  }
  if (slot_ >= 0) slotUsed[slot_] = 0;
  slot_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  if (slot_ >= 0) slotUsed[slot_] = 0;
  slot_ = -1;
}

}  // namespace sweep
