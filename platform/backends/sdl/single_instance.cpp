// The single-instance handshake over a per-user Unix socket.
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace tavrin::sdl {

namespace {

constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAck = "ok\n";
// A connection that has not sent a request by then is dropped, so a peer that connects
// and stays silent cannot hold a slot for long.
constexpr uint64_t kPendingTimeoutMs = 5000;
constexpr size_t kMaxPending = 8;
constexpr int kListenBacklog = 8;

uint64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A directory fit to hold the socket: a real directory (not a symlink), owned by `uid`,
// that nobody else can enter.
bool isPrivateDirectory(const std::string& path, uid_t uid, std::string& why) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = path + " is not a directory";
    return false;
  }
  if (st.st_uid != uid) {
    why = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    why = path + " is open to other users";
    return false;
  }
  return true;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::optional<uid_t> peerUidOf(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

// Holds the lock file while one start decides whether it is first, so that two starts
// at the same moment cannot both replace a stale socket.
class DecisionLock {
 public:
  explicit DecisionLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    // Others hold it only for a few system calls; give up after two seconds rather than
    // hang behind an instance that stopped in the middle.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      usleep(10000);
    }
  }
  ~DecisionLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  DecisionLock(const DecisionLock&) = delete;
  DecisionLock& operator=(const DecisionLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// The part of a display name that tells displays apart, fit for a file name: ":0.0" and
// ":0" are the same display.
std::string displayKey(const std::optional<std::string>& given) {
  std::string d;
  if (given) {
    d = *given;
  } else if (const char* x = std::getenv("DISPLAY"); x && *x) {
    d = x;
  } else if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) {
    d = w;
  }
  if (const auto colon = d.rfind(':'); colon != std::string::npos) {
    if (const auto dot = d.find('.', colon); dot != std::string::npos) d.erase(dot);
  }
  for (char& c : d) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '-') c = '_';
  }
  return d;
}

}  // namespace

SingleInstance::SingleInstance(const SingleInstanceOptions& options)
    : peerUid_(options.peerUid.value_or(getuid())) {
  const std::string display = displayKey(options.display);
  const std::string base = display.empty() ? options.name : options.name + "-" + display;
  std::vector<std::string> refused;
  // The same places in the same order for every start, so that a second start meets
  // the first wherever that one settled.
  for (const std::string& dir : candidateDirectories(options, refused)) {
    const std::string stem = std::string(dir).append("/").append(base);
    socketPath_ = stem + ".sock";
    lockPath_ = stem + ".lock";
    sockaddr_un addr{};
    if (!fillAddress(socketPath_, addr)) {
      refused.push_back(socketPath_ + ": path too long for a socket");
      continue;
    }
    reason_.clear();
    claim();
    if (role_ != Role::Alone) {
      directory_ = dir;
      return;
    }
    refused.push_back(reason_);
  }
  socketPath_.clear();
  lockPath_.clear();
  reason_.clear();
  for (const auto& r : refused) reason_ += (reason_.empty() ? "" : "; ") + r;
}

SingleInstance::~SingleInstance() {
  for (auto& p : pending_) close(p.fd);
  if (listener_ < 0) return;
  close(listener_);
  // Remove the socket only while it is still the one we bound: a later instance may
  // have found ours unresponsive and replaced it.
  DecisionLock lock(lockPath_);
  struct stat st {};
  if (lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDev_ && st.st_ino == socketIno_) {
    unlink(socketPath_.c_str());
  }
}

std::vector<std::string> SingleInstance::candidateDirectories(const SingleInstanceOptions& options,
                                                              std::vector<std::string>& refused) {
  std::vector<std::string> dirs;
  const uid_t uid = getuid();
  std::string runtime = options.runtimeDir;
  if (runtime.empty()) {
    if (const char* env = std::getenv("XDG_RUNTIME_DIR")) runtime = env;
  }
  std::string why;
  if (!runtime.empty() && runtime.front() == '/') {
    if (isPrivateDirectory(runtime, uid, why)) {
      dirs.push_back(runtime);
    } else {
      refused.push_back(why);
    }
  }

  std::string base = options.tempDir;
  if (base.empty()) {
    const char* env = std::getenv("TMPDIR");
    base = env && env[0] == '/' ? env : "/tmp";
  }
  const std::string own = base + "/" + options.name + "-" + std::to_string(uid);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    refused.push_back(own + ": " + std::strerror(errno));
    return dirs;
  }
  // Whether we just made it or found it, it must be ours alone; one that is not is
  // refused, never repaired, since someone else may have put it there.
  if (isPrivateDirectory(own, uid, why)) {
    dirs.push_back(own);
  } else {
    refused.push_back(why);
  }
  return dirs;
}

std::vector<int> SingleInstance::descriptors() const {
  std::vector<int> fds;
  if (listener_ < 0) return fds;
  fds.push_back(listener_);
  for (const auto& p : pending_) fds.push_back(p.fd);
  return fds;
}

int SingleInstance::connectToFirst() {
  sockaddr_un addr{};
  fillAddress(socketPath_, addr);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A listener with a full backlog makes connect wait; a second start must not hang
  // on an instance that stopped answering.
  timeval timeout{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  errno = 0;
  return fd;
}

void SingleInstance::claim() {
  DecisionLock lock(lockPath_);
  if (!lock.locked()) {
    reason_ = lockPath_ + ": cannot take the lock";
    return;
  }

  const int probe = connectToFirst();
  if (probe >= 0) {
    const auto uid = peerUidOf(probe);
    close(probe);
    if (uid && *uid == peerUid_) {
      role_ = Role::Second;
    } else {
      reason_ = socketPath_ + ": listener belongs to another user";
    }
    return;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS) {
    // Someone listens but does not accept: an instance that is alive but stuck.
    role_ = Role::Second;
    return;
  }
  if (errno != ECONNREFUSED && errno != ENOENT) {
    reason_ = socketPath_ + ": " + std::strerror(errno);
    return;
  }

  // Nobody listens: a socket left there is stale (its instance crashed). Replace it.
  if (unlink(socketPath_.c_str()) != 0 && errno != ENOENT) {
    reason_ = socketPath_ + ": cannot remove the stale socket: " + std::strerror(errno);
    return;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    reason_ = std::string("socket: ") + std::strerror(errno);
    return;
  }
  sockaddr_un addr{};
  fillAddress(socketPath_, addr);
  // The directory already keeps others out; the socket file is made private as well.
  const mode_t oldMask = umask(0177);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int bindError = errno;
  umask(oldMask);
  struct stat st {};
  if (bound != 0 || listen(fd, kListenBacklog) != 0 || lstat(socketPath_.c_str(), &st) != 0) {
    reason_ = socketPath_ + ": " + std::strerror(bound != 0 ? bindError : errno);
    close(fd);
    return;
  }
  listener_ = fd;
  socketDev_ = st.st_dev;
  socketIno_ = st.st_ino;
  role_ = Role::First;
}

bool SingleInstance::requestRaise(int timeoutMs) {
  if (role_ != Role::Second) return false;
  const int fd = connectToFirst();
  if (fd < 0) return false;
  bool acknowledged = false;
  const auto uid = peerUidOf(fd);
  if (uid && *uid == peerUid_ &&
      send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) == ssize_t(kRequest.size())) {
    pollfd p{fd, POLLIN, 0};
    char reply[8] = {};
    if (poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
      acknowledged = n == ssize_t(kAck.size()) && std::string_view(reply, size_t(n)) == kAck;
    }
  }
  close(fd);
  return acknowledged;
}

bool SingleInstance::readPending(Pending& p) {
  char buffer[16];
  for (;;) {
    const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      p.received.append(buffer, size_t(n));
      if (p.received.size() > kRequest.size() ||
          kRequest.substr(0, p.received.size()) != p.received) {
        return true;  // not our protocol
      }
      if (p.received == kRequest) {
        ++requests_;
        send(p.fd, kAck.data(), kAck.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return true;
      }
      continue;
    }
    if (n == 0) return true;  // closed before asking (a second start's probe)
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return monotonicMs() - p.acceptedAt > kPendingTimeoutMs;
    }
    return true;
  }
}

int SingleInstance::takeRaiseRequests() {
  if (listener_ < 0) return 0;
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing more waiting
    }
    const auto uid = peerUidOf(fd);
    if (!uid || *uid != peerUid_) {
      close(fd);
      continue;
    }
    if (pending_.size() >= kMaxPending) {
      close(pending_.front().fd);
      pending_.erase(pending_.begin());
    }
    pending_.push_back({fd, monotonicMs(), {}});
  }
  for (size_t i = 0; i < pending_.size();) {
    if (readPending(pending_[i])) {
      close(pending_[i].fd);
      pending_.erase(pending_.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  const int n = requests_;
  requests_ = 0;
  return n;
}

}  // namespace tavrin::sdl
