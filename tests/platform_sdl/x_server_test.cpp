// The desktop tests' own support: an X server or window manager that cannot start is a
// failure that says why (the package to install, or what the server said as it ended),
// and waiting on a child ends when it ends, with its stderr.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "x_server.h"

namespace tavrin::testing_sdl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A PATH of one folder: links to the real tools named, and scripts standing in for others.
class FakePath {
 public:
  FakePath() {
    char pattern[] = "/tmp/tavrin-fake-path-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
    if (const char* path = std::getenv("PATH")) old_ = path;
  }
  ~FakePath() {
    if (old_) setenv("PATH", old_->c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FakePath(const FakePath&) = delete;
  FakePath& operator=(const FakePath&) = delete;

  void link(const std::string& program) {
    const std::string real = output({"sh", "-c", "command -v " + program});
    ASSERT_FALSE(real.empty()) << program << " is not installed";
    fs::create_symlink(real.substr(0, real.find('\n')), folder_ / program);
  }
  void script(const std::string& program, const std::string& body) {
    std::ofstream(folder_ / program) << "#!/bin/sh\n" << body << "\n";
    chmod((folder_ / program).c_str(), 0755);
  }
  void use() { setenv("PATH", folder_.c_str(), 1); }

 private:
  fs::path folder_;
  std::optional<std::string> old_;
};

const std::vector<std::string> kToolsButXvfb = {"sh", "xwd", "xdotool", "xwininfo", "xprop"};

// DISPLAY names a display of its own while it lives, so that a test sees whether a server
// that failed or ended left DISPLAY as it found it; then DISPLAY is as before.
class DisplayKept {
 public:
  DisplayKept() {
    if (const char* d = std::getenv("DISPLAY")) old_ = d;
    setenv("DISPLAY", ":tavrin-before", 1);
  }
  ~DisplayKept() {
    if (old_) {
      setenv("DISPLAY", old_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  DisplayKept(const DisplayKept&) = delete;
  DisplayKept& operator=(const DisplayKept&) = delete;
  static std::string now() {
    const char* d = std::getenv("DISPLAY");
    return d ? d : "(unset)";
  }

 private:
  std::optional<std::string> old_;
};

TEST(SdlTestXServer, MissingToolsAreNamedWithTheirPackages) {
  struct Case {
    const char* what;
    std::vector<std::string> installed;
    bool windowManager;
    std::vector<std::string> named, notNamed;
  };
  const Case cases[] = {
      {"no Xvfb", kToolsButXvfb, false, {"Xvfb (Debian package xvfb)"}, {"xdotool", "openbox"}},
      {"no xdotool nor xprop",
       {"sh", "Xvfb", "xwd", "xwininfo"},
       false,
       {"xdotool (Debian package xdotool)", "xprop (Debian package x11-utils)"},
       {"Xvfb", "xwd"}},
      {"no window manager",
       {"sh", "Xvfb", "xwd", "xdotool", "xwininfo", "xprop"},
       true,
       {"openbox (Debian package openbox)"},
       {"Xvfb", "xdotool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayKept kept;
    FakePath path;
    for (const auto& tool : c.installed) ASSERT_NO_FATAL_FAILURE(path.link(tool));
    path.use();
    ServerOptions options;
    options.windowManager = c.windowManager;
    std::string why;
    EXPECT_FALSE(XServer::start(options, why));
    for (const auto& text : c.named) EXPECT_NE(why.find(text), std::string::npos) << why;
    for (const auto& text : c.notNamed) EXPECT_EQ(why.find(text), std::string::npos) << why;
    EXPECT_EQ(DisplayKept::now(), ":tavrin-before");
  }
}

// A server that fails says so at once, with its own words, however long the wait allows.
TEST(SdlTestXServer, AServerThatEndsBeforeItIsReadyIsReportedWithItsOutput) {
  struct Case {
    const char* what;
    const char* xvfb;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"an error and a status",
       "echo 'Fatal server error:' >&2; echo '(EE) Cannot establish any listening sockets' >&2; "
       "exit 1",
       {"Xvfb ended with status 1", "Cannot establish any listening sockets"}},
      {"killed",
       "echo '(EE) out of memory' >&2; kill -KILL $$",
       {"Xvfb ended with signal 9", "out of memory"}},
      {"half a display number",
       "printf 7 > /proc/self/fd/$2; echo 'gone' >&2; exit 2",
       {"Xvfb ended with status 2", "gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayKept kept;
    FakePath path;
    for (const auto& tool : kToolsButXvfb) ASSERT_NO_FATAL_FAILURE(path.link(tool));
    path.script("Xvfb", c.xvfb);
    path.use();
    const auto start = Clock::now();
    std::string why;
    EXPECT_FALSE(XServer::start({}, why));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "waited for a dead server";
    for (const auto& text : c.said) EXPECT_NE(why.find(text), std::string::npos) << why;
    EXPECT_EQ(DisplayKept::now(), ":tavrin-before");
  }
}

// The real Xvfb, with a window manager that does not come up: the failure carries what the
// window manager said, and the display it was given is let go.
TEST(SdlTestXServer, AWindowManagerThatEndsIsReportedWithItsOutput) {
  DisplayKept kept;
  FakePath path;
  for (const auto& tool : {"sh", "Xvfb", "xwd", "xdotool", "xwininfo", "xprop"})
    ASSERT_NO_FATAL_FAILURE(path.link(tool));
  path.script("openbox", "echo \"openbox: cannot open display $DISPLAY\" >&2; exit 1");
  path.use();
  ServerOptions options;
  options.windowManager = true;
  std::string why;
  EXPECT_FALSE(XServer::start(options, why));
  EXPECT_NE(why.find("openbox ended with status 1"), std::string::npos) << why;
  EXPECT_NE(why.find("openbox: cannot open display :"), std::string::npos) << why;
  EXPECT_EQ(DisplayKept::now(), ":tavrin-before");
}

TEST(SdlTestXServer, ARealServerComesUpAndGoesAway) {
  DisplayKept kept;
  std::string why;
  auto x = XServer::start({}, why);
  ASSERT_TRUE(x) << why;
  EXPECT_EQ(DisplayKept::now(), x->display());
  const Screenshot shot = x->capture();
  EXPECT_EQ(shot.width, 1024);
  EXPECT_EQ(shot.height, 768);
  EXPECT_EQ(run({"xdpyinfo"}), 0) << x->log();
  // A client that stays connected until the server goes: another test may have the same
  // display number a moment later, but not this connection.
  Child client({"xprop", "-root", "-spy"});
  ASSERT_TRUE(client.readLine(20000)) << client.errors();
  x.reset();
  EXPECT_EQ(DisplayKept::now(), ":tavrin-before");
  std::string err;
  EXPECT_GT(client.wait(20000, nullptr, &err), 0) << "the server still runs";
  EXPECT_NE(err.find("connection"), std::string::npos) << err;
}

TEST(SdlTestChild, AWaitEndsWhenTheChildEndsAndSaysHowWithItsStderr) {
  Child child({"sh", "-c", "echo 'cannot open the picture' >&2; read line; exit 3"});
  child.send("go");
  const auto start = Clock::now();
  const auto result = waitUntil(
      child, [] { return false; }, 120000);
  EXPECT_FALSE(result);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60)) << "waited past the child's end";
  const std::string message = result.message();
  EXPECT_NE(message.find("sh ended with status 3"), std::string::npos) << message;
  EXPECT_NE(message.find("cannot open the picture"), std::string::npos) << message;
  EXPECT_EQ(child.status(), 3);
}

TEST(SdlTestChild, AWaitThatTimesOutSaysTheChildStillRuns) {
  Child child({"sh", "-c", "echo 'still thinking' >&2; exec cat"});
  const auto result = waitUntil(
      child, [&] { return false; }, 300);
  EXPECT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("did not hold within 300 ms while sh ran"), std::string::npos) << message;
  EXPECT_NE(message.find("still thinking"), std::string::npos) << message;
  EXPECT_EQ(child.status(), -1);
}

TEST(SdlTestChild, WaitGivesUpAtItsDeadlineAndReapsAKilledChild) {
  // The end of its stdin does not end it: only the signal does.
  Child child({"tail", "-f", "/dev/null"});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.wait(200), -1);
  EXPECT_EQ(child.status(), -1);
  child.kill(SIGTERM);
  EXPECT_EQ(child.wait(60000), 128 + SIGTERM);
  EXPECT_EQ(child.status(), 128 + SIGTERM);
}

TEST(SdlTestChild, WaitGivesAllOutputAndTheStatus) {
  // More than a pipe holds, on both streams, so that reading one cannot wait for the other.
  Child child({"sh", "-c",
               "i=0; while [ $i -lt 20000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; "
               "exit 5"});
  std::string out, err;
  EXPECT_EQ(child.wait(60000, &out, &err), 5);
  EXPECT_EQ(out.rfind("out19999\n"), out.size() - 9);
  EXPECT_EQ(err.rfind("err19999\n"), err.size() - 9);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20000);
}

}  // namespace
}  // namespace tavrin::testing_sdl
