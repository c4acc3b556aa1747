// A private Xvfb, xwd captures and child processes for the SDL backend's tests.
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tavrin::testing_sdl {

namespace {

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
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

void redirectToNull(int fd) {
  const int null = open("/dev/null", O_RDWR);
  dup2(null, fd);
  close(null);
}

pid_t spawnQuiet(const std::vector<std::string>& argv, int keepFd = -1) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    dieWithParent(parent);
    redirectToNull(0);
    redirectToNull(1);
    redirectToNull(2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) close(fd);
    }
    auto args = argvOf(argv);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

void onWatchdog(int) {
  const char message[] = "\n*** test timed out (watchdog)\n";
  (void)!write(2, message, sizeof message - 1);
  _exit(124);
}

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    if (condition()) return true;
    if (msSince(start) >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool waitUntil(Child& child, const std::function<bool()>& condition, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    const bool running = child.collectErrors(0);
    if (condition()) return true;
    if (!running || msSince(start) >= timeoutMs) return false;
    child.collectErrors(5);  // the pause between checks, cut short by stderr
  }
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
  const pid_t pid = spawnQuiet(argv);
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
  if (!onPath("Xvfb") || !onPath("xwd") || !onPath("xdotool")) {
    why = "Xvfb, xwd and xdotool are needed (apt-get install xvfb x11-apps xdotool)";
    return nullptr;
  }
  if (options.windowManager && !onPath("openbox")) {
    why = "this test needs a window manager: apt-get install openbox";
    return nullptr;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    why = "pipe failed";
    return nullptr;
  }
  std::unique_ptr<XServer> x(new XServer());
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  // -br: a black root, so that what is not ours reads as 0x000000. -noreset: the server
  // keeps going when the last client leaves, between one backend and the next.
  x->server_ = spawnQuiet({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen,
                           "-nolisten", "tcp", "-br", "-noreset"},
                          pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  pollfd p{pipeFds[0], POLLIN, 0};
  const auto started = Clock::now();
  while (msSince(started) < 10000 && (number.empty() || number.back() != '\n')) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(pipeFds[0], &c, 1) != 1) break;
    number += c;
  }
  close(pipeFds[0]);
  if (number.empty() || number.back() != '\n') {
    why = "Xvfb did not start";
    return nullptr;
  }
  number.pop_back();
  x->display_ = ":" + number;
  if (const char* old = std::getenv("DISPLAY")) {
    x->hadDisplay_ = true;
    x->oldDisplay_ = old;
  }
  setenv("DISPLAY", x->display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");

  if (options.windowManager) {
    // Openbox announces itself on the root window before it has grabbed its keys and
    // started handling map requests (a window shown then is never mapped). What it runs
    // with --startup runs once it is done.
    const std::string ready = "/tmp/tavrin-wm-ready-" + std::to_string(getpid()) + "-" + number;
    unlink(ready.c_str());
    x->windowManager_ = spawnQuiet({"openbox", "--sm-disable", "--startup", "touch " + ready});
    while (access(ready.c_str(), F_OK) != 0 && msSince(started) < 20000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool wmReady = access(ready.c_str(), F_OK) == 0;
    unlink(ready.c_str());
    if (!wmReady) {
      why = "openbox did not start";
      return nullptr;
    }
  }
  return x;
}

XServer::~XServer() {
  stop(windowManager_);
  stop(server_);
  if (hadDisplay_) {
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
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
  x_.reset();
  std::filesystem::remove_all(runtime_);
}

void ProgramTest::startServer(const ServerOptions& options) {
  std::string why;
  x_ = XServer::start(options, why);
  if (!x_) GTEST_SKIP() << why;
}

// --- Child ---------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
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
  if (!reaped_ && pid_ > 0) {
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (msSince(started) >= timeoutMs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return reaped_ ? status_ : -1;
}

void Child::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool Child::collectErrors(int timeoutMs) {
  if (err_ < 0 && timeoutMs > 0) poll(nullptr, 0, timeoutMs);  // stderr closed: a pause
  for (int wait = timeoutMs; err_ >= 0; wait = 0) {
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0) break;
    char chunk[65536];
    const ssize_t n = read(err_, chunk, sizeof chunk);
    if (n <= 0) {
      close(err_);
      err_ = -1;
    } else {
      errors_.append(chunk, size_t(n));
    }
  }
  if (pid_ <= 0) return false;
  if (!reaped_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return !reaped_;
}

}  // namespace tavrin::testing_sdl
