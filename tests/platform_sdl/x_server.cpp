// A private Xvfb, xwd captures and child processes for the SDL backend's tests.
#include "x_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tavrin::testing_sdl {

namespace {

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  v.reserve(args.size() + 1);
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// In a freshly forked child: die with the test, whatever way the test ends.
void dieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
}

void redirect(int fd, int to) {
  if (to >= 0) {
    dup2(to, fd);
    return;
  }
  const int null = open("/dev/null", O_RDWR);
  dup2(null, fd);
  close(null);
}

// Starts a program with no input and its stdout and stderr into `outputFd` (or nowhere);
// of the test's descriptors it keeps only `keepFd`.
pid_t spawn(const std::vector<std::string>& argv, int outputFd = -1, int keepFd = -1) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    dieWithParent(parent);
    redirect(0, -1);
    redirect(1, outputFd);
    redirect(2, outputFd);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    auto args = argvOf(argv);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// A file for a server's output that nobody else can open and nothing has to remove: the
// server appends, we read it from the start when something went wrong.
int logFile() {
  char name[] = "/tmp/tavrin-x-log-XXXXXX";
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0) unlink(name);
  return fd;
}

std::string readLog(int fd) {
  std::string text;
  if (fd < 0) return text;
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) break;
    text.append(chunk, size_t(n));
    at += n;
  }
  return text;
}

int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

std::string describeStatus(int status) {
  if (status == 127) return "status 127 (it could not be run)";
  if (status > 128) return "signal " + std::to_string(status - 128);
  return "status " + std::to_string(status);
}

// Polls one descriptor for reading until it is readable (true) or timeoutMs has passed.
bool readable(int fd, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, msLeft(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// The exit status of `pid` once it has ended within timeoutMs, else -1. The pidfd becomes
// readable when the process ends, so this sleeps until then; without one (a kernel older
// than 5.3) only an immediate answer or a blocking wait is possible.
int reapWithin(pid_t pid, int pidfd, int timeoutMs) {
  int status = 0;
  if (pidfd < 0) {
    if (timeoutMs > 0 && waitpid(pid, &status, 0) == pid) return statusOf(status);
    return waitpid(pid, &status, WNOHANG) == pid ? statusOf(status) : -1;
  }
  if (!readable(pidfd, timeoutMs)) return -1;
  return waitpid(pid, &status, 0) == pid ? statusOf(status) : -1;
}

// Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
int openPidfd(pid_t pid) { return pid > 0 ? int(syscall(SYS_pidfd_open, pid, 0)) : -1; }

// Asks a server to end, and insists after two seconds; returns how it ended.
int stop(pid_t& pid, int& pidfd) {
  int status = -1;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    status = reapWithin(pid, pidfd, 2000);
    if (status < 0) {
      ::kill(pid, SIGKILL);
      int raw = 0;
      if (waitpid(pid, &raw, 0) == pid) status = statusOf(raw);
    }
  }
  if (pidfd >= 0) close(pidfd);
  pid = -1;
  pidfd = -1;
  return status;
}

void onWatchdog(int) {
  const char message[] = "\n*** test timed out (watchdog)\n";
  (void)!write(2, message, sizeof message - 1);
  _exit(124);
}

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What the tests drive the desktop with, and the Debian package each comes in.
struct Tool {
  const char* program;
  const char* package;
};
constexpr Tool kDesktopTools[] = {
    {"Xvfb", "xvfb"},          {"xwd", "x11-apps"},    {"xdotool", "xdotool"},
    {"xwininfo", "x11-utils"}, {"xprop", "x11-utils"},
};
constexpr Tool kWindowManager{"openbox", "openbox"};

}  // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    if (condition()) return true;
    if (msSince(start) >= timeoutMs) return false;
    poll(nullptr, 0, 5);  // the pause between checks of a state no event announces
  }
}

::testing::AssertionResult waitUntil(Child& child, const std::function<bool()>& condition,
                                     int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    const bool running = child.collectErrors(0);
    if (condition()) return ::testing::AssertionSuccess();
    if (!running || msSince(start) >= timeoutMs) break;
    child.collectErrors(5);  // the pause between checks, cut short by stderr or an end
  }
  auto failure = ::testing::AssertionFailure();
  if (child.status() >= 0) {
    failure << child.name() << " ended with " << describeStatus(child.status())
            << " before the condition held";
  } else if (!child.started()) {
    failure << child.name() << " could not be started";
  } else {
    failure << "the condition did not hold within " << timeoutMs << " ms while " << child.name()
            << " ran";
  }
  return failure << "; its stderr:\n" << (child.errors().empty() ? "(nothing)\n" : child.errors());
}

void installWatchdog(int seconds) {
  // A test that hangs (a window that never maps, a peer that never answers) ends with a
  // message instead of holding the whole run until CTest's own limit.
  signal(SIGALRM, onWatchdog);
  alarm(unsigned(seconds));
}

bool onPath(const std::string& program) {
  return run({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0;
}

int run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output(const std::vector<std::string>& argv) {
  Child child(argv);
  std::string out;
  child.wait(20000, &out);
  return out;
}

std::string lsanOptions(const std::string& more) {
  const char* own = std::getenv("LSAN_OPTIONS");
  return std::string("LSAN_OPTIONS=") + (own ? std::string(own) + ":" : "") + more;
}

// --- XServer -------------------------------------------------------------------

std::unique_ptr<XServer> XServer::start(const ServerOptions& options, std::string& why) {
  std::vector<Tool> tools(std::begin(kDesktopTools), std::end(kDesktopTools));
  if (options.windowManager) tools.push_back(kWindowManager);
  std::string missing;
  for (const Tool& tool : tools) {
    if (!onPath(tool.program)) {
      missing += std::string(missing.empty() ? "" : ", ") + tool.program + " (Debian package " +
                 tool.package + ")";
    }
  }
  if (!missing.empty()) {
    why = "not installed: " + missing + "; ./dev test installs the test tools";
    return nullptr;
  }

  std::unique_ptr<XServer> x(new XServer());
  if (const char* old = std::getenv("DISPLAY")) {
    x->hadDisplay_ = true;
    x->oldDisplay_ = old;
  }
  int pipeFds[2];
  x->serverLog_ = logFile();
  if (x->serverLog_ < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
    why = std::string("no log file or pipe for Xvfb: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // -br: a black root, so that what is not ours reads as 0x000000. -noreset: the server
  // keeps going when the last client leaves, between one backend and the next. The
  // display number comes on the pipe once the server accepts connections.
  const int writeEnd = fcntl(pipeFds[1], F_DUPFD, 3);  // without O_CLOEXEC, for Xvfb
  close(pipeFds[1]);
  x->server_ = spawn({"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", screen,
                      "-nolisten", "tcp", "-br", "-noreset"},
                     x->serverLog_, writeEnd);
  close(writeEnd);
  x->serverPidfd_ = openPidfd(x->server_);
  // Only Xvfb holds the write end now: end of file on it means Xvfb is gone.
  std::string number;
  bool closed = false;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (number.empty() || number.back() != '\n') {
    if (!readable(pipeFds[0], msLeft(deadline))) break;
    char chunk[32];
    const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n <= 0) {
      closed = true;
      break;
    }
    number.append(chunk, size_t(n));
  }
  close(pipeFds[0]);
  if (number.empty() || number.back() != '\n') {
    // Its descriptors close as it exits, a moment before it can be reaped.
    const int status = reapWithin(x->server_, x->serverPidfd_, closed ? 5000 : 0);
    if (status >= 0) {
      x->server_ = -1;
      why = "Xvfb ended with " + describeStatus(status) + " before it was ready";
    } else {
      why = "Xvfb was not ready within 30 s";
    }
    stop(x->server_, x->serverPidfd_);
    why += "; Xvfb said:\n" + x->log();
    return nullptr;
  }
  number.pop_back();
  x->display_ = ":" + number;
  setenv("DISPLAY", x->display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  x->displaySet_ = true;

  if (options.windowManager) {
    // Openbox announces itself on the root window before it has grabbed its keys and
    // started handling map requests (a window shown then is never mapped). What it runs
    // with --startup runs once it is done: the file it touches appears in a folder we
    // watch.
    char folderName[] = "/tmp/tavrin-wm-XXXXXX";
    if (!mkdtemp(folderName)) {
      why = std::string("no folder for openbox's sign: ") + std::strerror(errno);
      return nullptr;
    }
    const std::string folder = folderName, ready = folder + "/ready";
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_ATTRIB) < 0) {
      why = std::string("inotify: ") + std::strerror(errno);
      if (watch >= 0) close(watch);
      rmdir(folder.c_str());
      return nullptr;
    }
    x->windowManagerLog_ = logFile();
    x->windowManager_ =
        spawn({"openbox", "--sm-disable", "--startup", "touch " + ready}, x->windowManagerLog_);
    x->windowManagerPidfd_ = openPidfd(x->windowManager_);
    const auto wmDeadline = Clock::now() + std::chrono::seconds(30);
    int ended = -1;
    while (access(ready.c_str(), F_OK) != 0) {
      pollfd p[2] = {{watch, POLLIN, 0}, {x->windowManagerPidfd_, POLLIN, 0}};
      const int n = poll(p, x->windowManagerPidfd_ >= 0 ? 2 : 1, msLeft(wmDeadline));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (p[1].revents & POLLIN) {
        ended = reapWithin(x->windowManager_, x->windowManagerPidfd_, 0);
        if (ended >= 0) x->windowManager_ = -1;
        break;
      }
      char events[4096];
      while (read(watch, events, sizeof events) > 0) {
      }
    }
    close(watch);
    const bool wmReady = access(ready.c_str(), F_OK) == 0;
    unlink(ready.c_str());
    rmdir(folder.c_str());
    if (!wmReady) {
      why = ended >= 0 ? "openbox ended with " + describeStatus(ended) + " before it was ready"
                       : std::string("openbox was not ready within 30 s");
      why += " on " + x->display_ + "; openbox and Xvfb said:\n" + x->log();
      return nullptr;
    }
  }
  return x;
}

XServer::~XServer() {
  stop(windowManager_, windowManagerPidfd_);
  stop(server_, serverPidfd_);
  if (serverLog_ >= 0) close(serverLog_);
  if (windowManagerLog_ >= 0) close(windowManagerLog_);
  if (!displaySet_) return;
  if (hadDisplay_) {
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

std::string XServer::log() const {
  std::string text;
  for (const auto& [who, fd] : {std::pair{"Xvfb", serverLog_}, {"openbox", windowManagerLog_}}) {
    if (fd < 0) continue;
    const std::string said = readLog(fd);
    text += std::string("--- ") + who + "\n" + (said.empty() ? "(nothing)\n" : said);
  }
  return text;
}

Screenshot XServer::capture() const {
  Screenshot shot;
  Child xwd({"xwd", "-root", "-silent"});
  std::string data;
  xwd.wait(20000, &data);
  const auto* d = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < 100) return shot;
  const uint32_t headerSize = bigEndian(d);
  const uint32_t depth = bigEndian(d + 12);
  const uint32_t width = bigEndian(d + 16);
  const uint32_t height = bigEndian(d + 20);
  const uint32_t byteOrder = bigEndian(d + 28);
  const uint32_t bitsPerPixel = bigEndian(d + 44);
  const uint32_t bytesPerLine = bigEndian(d + 48);
  const uint32_t colours = bigEndian(d + 76);
  const size_t start = size_t(headerSize) + size_t(colours) * 12;
  // Packed 24-bit pixels come too (in rows still padded to bytesPerLine).
  const uint32_t bytesPerPixel = bitsPerPixel / 8;
  if (depth != 24 || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
      data.size() < start + size_t(bytesPerLine) * height) {
    return shot;
  }
  shot.width = int(width);
  shot.height = int(height);
  shot.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = d + start + size_t(y) * bytesPerLine;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = row + x * bytesPerPixel;
      const uint8_t* last = px + bytesPerPixel - 1;
      const uint32_t v =
          byteOrder == 0 ? uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16
                         : uint32_t(last[0]) | uint32_t(last[-1]) << 8 | uint32_t(last[-2]) << 16;
      shot.pixels[size_t(y) * width + x] = v & 0xFFFFFF;
    }
  }
  return shot;
}

// --- ProgramTest ---------------------------------------------------------------

void ProgramTest::SetUp() {
  installWatchdog(watchdogSeconds_);
  std::string pattern = runtimePrefix_ + "-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  runtime_ = pattern;
  chmod(runtime_.c_str(), 0700);
}

void ProgramTest::TearDown() {
  // A failure may be the server's: what it said goes with the test's output.
  if (HasFailure() && x_)
    std::fprintf(stderr, "%s", ("X server on " + x_->display() + ":\n" + x_->log()).c_str());
  x_.reset();
  std::filesystem::remove_all(runtime_);
}

void ProgramTest::startServer(const ServerOptions& options) {
  std::string why;
  x_ = XServer::start(options, why);
  if (!x_) FAIL() << "no X server for the test: " << why;
}

// --- Child ---------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : name_(argv.empty() ? std::string("(nothing)") : argv[0]) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    dieWithParent(parent);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (const auto& e : env) {
      if (!e.empty() && e[0] == '-') {
        unsetenv(e.c_str() + 1);
      } else if (auto eq = e.find('='); eq != std::string::npos) {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    auto args = argvOf(argv);
    execvp(args[0], args.data());
    _exit(127);
  }
  pidfd_ = openPidfd(pid_);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  signal(SIGPIPE, SIG_IGN);  // a child that died must not take the test with it
}

Child::~Child() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0 && !reaped_) {
    // Give it a moment to finish on its own (end of stdin), then insist.
    if (wait(2000) < 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (pidfd_ >= 0) close(pidfd_);
}

void Child::reap(int timeoutMs) {
  if (reaped_ || pid_ <= 0) return;
  const int status = reapWithin(pid_, pidfd_, timeoutMs);
  if (status >= 0) {
    reaped_ = true;
    status_ = status;
  }
}

void Child::send(const std::string& line) {
  const std::string text = line + "\n";
  if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) {
    close(in_);
    in_ = -1;
  }
}

std::optional<std::string> Child::readLine(int timeoutMs) {
  const auto started = Clock::now();
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const int left = timeoutMs - msSince(started);
    if (out_ < 0 || left <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(chunk, size_t(n));
  }
}

int Child::wait(int timeoutMs, std::string* rest, std::string* errors) {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  const auto started = Clock::now();
  std::string outText = buffer_, errText = errors_;
  buffer_.clear();
  while (out_ >= 0 || err_ >= 0) {
    const int left = timeoutMs - msSince(started);
    if (left <= 0) break;
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(p, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_ : err_;
      if (fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[65536];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? outText : errText).append(chunk, size_t(n));
      }
    }
  }
  errors_ = errText;
  if (rest) *rest = outText;
  if (errors) *errors = errText;
  reap(std::max(0, timeoutMs - msSince(started)));
  return reaped_ ? status_ : -1;
}

void Child::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool Child::collectErrors(int timeoutMs) {
  // Waits for the first of: something on stderr, the child's end, the time.
  for (int wait = timeoutMs; !reaped_ && pid_ > 0; wait = 0) {
    pollfd p[2] = {{err_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int n = poll(p, 2, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[65536];
      const ssize_t got = read(err_, chunk, sizeof chunk);
      if (got <= 0) {
        close(err_);
        err_ = -1;
      } else {
        errors_.append(chunk, size_t(got));
      }
    }
    if (p[1].revents & POLLIN) break;
  }
  // What it wrote just before it ended is in the pipe still.
  reap(0);
  while (reaped_ && err_ >= 0) {
    char chunk[65536];
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    const ssize_t got = read(err_, chunk, sizeof chunk);
    if (got <= 0) {
      close(err_);
      err_ = -1;
    } else {
      errors_.append(chunk, size_t(got));
    }
  }
  return pid_ > 0 && !reaped_;
}

}  // namespace tavrin::testing_sdl
