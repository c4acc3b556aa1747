// Output files through a temporary file and a rename, and their removal on a signal.
#include "sweep/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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

// The thread that writes the outputs, which alone removes them on a signal: it holds the
// signals back while it makes a file and the slot that names it, and any other thread that
// gets one hands it on to this one, so that the removal never runs in the middle.
pthread_t writingThread;

// The signals that remove the outputs.
constexpr int kInterrupting[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
sigset_t interrupting() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kInterrupting) sigaddset(&set, s);
  return set;
}

// Holds the interrupting signals back from this thread while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = interrupting();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

void onSignal(int signal) {
#ifndef __EMSCRIPTEN__  // WebAssembly's program is one thread
  if (!pthread_equal(pthread_self(), writingThread)) {
    pthread_kill(writingThread, signal);
    return;
  }
#endif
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

// The folder that holds path ("." for a bare name).
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is on disk only once the folder that holds it is: flushes the folder of path.
// Zero, or the error; a file system that cannot flush folders (or WebAssembly's, which
// may not have folders to open) has nothing to flush.
int syncFolderOf(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int synced = fsync(fd) == 0 ? 0 : errno;
  const bool unflushable =
      synced == EINVAL || synced == EROFS || synced == ENOSYS || synced == ENOTSUP;
  close(fd);
  return unflushable ? 0 : synced;
}

}  // namespace

void removeOutputsOnSignals() {
  writingThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_mask = interrupting();
  for (const int s : kInterrupting) sigaction(s, &action, nullptr);
  handlerInstalled = true;
}

int removeOnSignal(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  const SignalsHeld held;
  int slot = -1;
  for (int i = 0; i < kPlaces && slot < 0; ++i)
    if (!placeUsed[i]) {
      std::memcpy(placePaths[i], path.c_str(), path.size() + 1);
      placeUsed[i] = 1;
      slot = i;
    }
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
  // A device, pipe or socket (/dev/null, /dev/stdout, a FIFO) is written straight: there is
  // no file to keep whole, and a rename would put a plain file in its place.
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      writeErrno_ = errno;
      error = reason(path, "cannot write", errno);
      return false;
    }
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + name + ".tmp-XXXXXX";
  const bool guarded = handlerInstalled;
  int openErrno = 0;
  {
    // The file and its slot come into being together, so that no file escapes.
    const SignalsHeld held;
    fd_ = mkstemp(pattern.data());
    openErrno = errno;
    if (fd_ >= 0) {
      temporary_ = pattern;
      if (guarded) slot_ = takeSlot(temporary_);
    }
  }
  if (fd_ < 0) {
    writeErrno_ = openErrno;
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
    written_ += std::size_t(n);
  }
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // The disk starts on what is written while the rest is made, so that commit's fsync of a
  // large file (a merge's means) waits for the last stretch only.
  constexpr std::size_t kWriteBackBytes = std::size_t(8) << 20;
  if (writeErrno_ == 0 && written_ - writtenBack_ >= kWriteBackBytes) {
    sync_file_range(fd_, off64_t(writtenBack_), off64_t(written_ - writtenBack_),
                    SYNC_FILE_RANGE_WRITE);
    writtenBack_ = written_;
  }
#endif
  return writeErrno_ == 0;
}

bool OutputFile::commit(std::string& error) {
  if (writeErrno_ == 0 && fsync(fd_) != 0 && errno != EINVAL) writeErrno_ = errno;
  const int closed = close(fd_);
  fd_ = -1;
  if (writeErrno_ == 0 && closed != 0) writeErrno_ = errno;
  if (writeErrno_ == 0 && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0)
    writeErrno_ = errno;
  if (writeErrno_ != 0) {
    error = reason(path_, "cannot write", writeErrno_);
    discard();
    return false;
  }
  if (!temporary_.empty()) {
    temporary_.clear();  // in place: no longer the temporary file to remove
    if (const int synced = syncFolderOf(path_); synced != 0) {
      writeErrno_ = synced;
      error = reason(path_, "cannot flush the folder of", synced);
      discard();
      return false;
    }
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

std::string PackageFolder::whyNot(const std::string& path) {
  const auto free = [&] {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    bool empty = true;
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(d);
    return empty;
  };
  if (free()) return {};
  return "--package needs a folder that does not exist or is empty, not " + quoted(path);
}

bool PackageFolder::open(const std::string& place, std::string& error) {
  place_ = place;
  while (place_.size() > 1 && place_.back() == '/') place_.pop_back();
  if (error = whyNot(place); !error.empty()) return false;
  const std::size_t slash = place_.rfind('/');
  const std::string parent = slash == std::string::npos ? "./" : place_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? place_ : place_.substr(slash + 1);
  std::string pattern = parent + "." + base + ".partial-XXXXXX";
  bool made = false, guarded = false;
  int makeErrno = 0;
  {
    // The folder and its slot come into being together, so that no folder escapes.
    const SignalsHeld held;
    made = mkdtemp(pattern.data()) != nullptr;
    makeErrno = errno;
    if (made) {
      temporary_ = pattern;
      guarded = protect(temporary_);
    }
  }
  if (!made) {
    error = reason(place_, "cannot create a folder beside", makeErrno);
    return false;
  }
  if (!guarded) {
    error = "cannot write " + quoted(place_) + ": too long a name";
    return false;
  }
  // mkdtemp's folder is private; the package is as any other output the umask allows.
  chmod(temporary_.c_str(), 0777 & ~processUmask());
  return true;
}

PackageFolder::~PackageFolder() {
  for (const int slot : slots_) keepOnSignal(slot);
  if (temporary_.empty()) return;
  for (const std::string& name : written_) unlink(pathOf(name).c_str());
  rmdir(temporary_.c_str());
}

bool PackageFolder::add(const std::string& name, std::string_view bytes, std::string& error) {
  if (!claim(name, error)) return false;
  OutputFile file;
  if (!file.open(pathOf(name), error) || (file.write(bytes), !file.commit(error))) {
    if (file.failure() != 0) error = failed(name, file.failure());
    return false;
  }
  return true;
}

std::string PackageFolder::failed(const std::string& name, int error) const {
  return "cannot write the package " + quoted(place_) + " (its file " + quoted(name) +
         "): " + std::strerror(error);
}

bool PackageFolder::claim(const std::string& name, std::string& error) {
  written_.push_back(name);
  if (protect(pathOf(name))) return true;
  error = "cannot write " + quoted(place_) + ": too many files";
  return false;
}

bool PackageFolder::finish(std::string& error) {
  // The files' names in the hidden folder, then the folder's name beside the others.
  if (const int synced = syncFolderOf(pathOf("datapackage.json")); synced != 0) {
    error = failed("datapackage.json", synced);
    return false;
  }
  if (rename(temporary_.c_str(), place_.c_str()) != 0) {
    // Another writer's package took the place since open: it stays, and this one goes.
    if (errno == ENOTEMPTY || errno == EEXIST)
      error = "cannot put the package in place at " + quoted(place_) +
              ": another package was put there while this one was written";
    else
      error = reason(place_, "cannot put the package in place at", errno);
    return false;
  }
  temporary_.clear();
  for (const int slot : slots_) keepOnSignal(slot);
  slots_.clear();
  if (const int synced = syncFolderOf(place_); synced != 0) {
    error = reason(place_, "cannot flush the folder of", synced);
    return false;
  }
  return true;
}

// An interrupting signal removes the folder and the files in it until it is in place.
bool PackageFolder::protect(const std::string& path) {
  if (!handlerInstalled) return true;
  const int slot = removeOnSignal(path);
  if (slot >= 0) slots_.push_back(slot);
  return slot >= 0;
}

}  // namespace sweep
