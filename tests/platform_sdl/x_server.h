// Test support for the SDL backend: a private Xvfb (optionally with a window manager),
// screen captures through xwd, the desktop tools (xdotool, xprop) run against it, and a
// fixture for tests that start programs on it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/framebuffer.h"

namespace tavrin::testing_sdl {

// A capture of the screen; outside it (or when it failed) at() gives kNoPixel.
using Screenshot = platform::Framebuffer;

struct ServerOptions {
  int width = 1024;
  int height = 768;
  bool windowManager = false;  // openbox, for what only a window manager does
};

// An Xvfb of our own on a display number it picks itself (-displayfd), so that tests
// running side by side never meet. DISPLAY points at it while it lives. It dies with
// the test process even if the test crashes (PR_SET_PDEATHSIG).
class XServer {
 public:
  // Null, with `why` set, when a tool the tests drive the desktop with is not installed
  // (naming its Debian package) or when Xvfb or the window manager does not come up
  // (with what it said and how it ended).
  static std::unique_ptr<XServer> start(const ServerOptions& options, std::string& why);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  Screenshot capture() const;  // the whole root window
  // What Xvfb (and the window manager) wrote on stdout and stderr so far.
  std::string log() const;

 private:
  XServer() = default;
  pid_t server_ = -1;
  int serverPidfd_ = -1;
  int serverLog_ = -1;
  pid_t windowManager_ = -1;
  int windowManagerPidfd_ = -1;
  int windowManagerLog_ = -1;
  std::string display_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
  bool displaySet_ = false;
};

// Checks `condition` every few milliseconds until it holds (true) or timeoutMs has
// passed (false): how tests wait for a pixel, a window, a process or a line of output.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

class Child;
// The same while `child` runs, keeping what it writes on stderr meanwhile (so that a
// talkative child never blocks on a full pipe); a failure at once if the child ends before
// the condition holds. A failure says how the wait ended and carries the child's stderr,
// so that EXPECT_TRUE(waitUntil(program, ...)) shows why.
::testing::AssertionResult waitUntil(Child& child, const std::function<bool()>& condition,
                                     int timeoutMs = 10000);

// Ends the test process with a message if it is still running after `seconds`.
void installWatchdog(int seconds);

// Runs a program (found on PATH) to completion; its exit status, or -1.
int run(const std::vector<std::string>& argv);
// Runs a program and returns what it wrote on stdout.
std::string output(const std::vector<std::string>& argv);
bool onPath(const std::string& program);

// LSAN_OPTIONS=... for a child: the test's own options (if any) followed by `more`.
std::string lsanOptions(const std::string& more);

// A child process talking over its stdin and stdout, one line at a time.
class Child {
 public:
  // Extra environment as NAME=value; an entry "-NAME" removes NAME.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~Child();  // closes stdin, then kills what is still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void send(const std::string& line);
  // The next line of stdout, or nullopt at end of output or after timeoutMs.
  std::optional<std::string> readLine(int timeoutMs);
  // Everything still to come on stdout and stderr (stderr from the start), then the exit
  // status (-1 on timeout).
  int wait(int timeoutMs, std::string* rest = nullptr, std::string* errors = nullptr);
  void kill(int signal);
  // Takes what stderr holds now, waiting up to timeoutMs for some; whether the child
  // still runs.
  bool collectErrors(int timeoutMs);
  // What it wrote on stderr so far.
  const std::string& errors() const { return errors_; }
  const std::string& name() const { return name_; }
  // The exit status once it ended (128 + signal when killed), else -1.
  int status() const { return reaped_ ? status_ : -1; }

 private:
  // Reaps the child if it ends within timeoutMs (0: only if it has ended already).
  void reap(int timeoutMs);

  std::string name_;
  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string errors_;
  int status_ = -1;
  bool reaped_ = false;
};

// A test that starts programs on a private Xvfb. Each test has a runtime folder of its own
// (for XDG_RUNTIME_DIR, 0700 as the program's single-instance socket wants), removed with
// the server after it, and a watchdog of `watchdogSeconds`.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest(const char* runtimePrefix, int watchdogSeconds)
      : runtimePrefix_(runtimePrefix), watchdogSeconds_(watchdogSeconds) {}
  void SetUp() override;
  void TearDown() override;
  // A 1024 × 768 Xvfb unless `options` says otherwise; DISPLAY names it from then on.
  // A fatal failure, with the reason, when it cannot start: call it under
  // ASSERT_NO_FATAL_FAILURE.
  void startServer(const ServerOptions& options = {});

  std::string runtime_;
  std::unique_ptr<XServer> x_;

 private:
  std::string runtimePrefix_;
  int watchdogSeconds_;
};

}  // namespace tavrin::testing_sdl
