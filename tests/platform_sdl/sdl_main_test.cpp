// The desktop main, run as a real program (a stand-in WinMain linked with the backend's
// main): no display, how WinMain is called, and a second start handing over to the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_server.h"

namespace {

using tavrin::testing_sdl::Child;
using tavrin::testing_sdl::XServer;
namespace fs = std::filesystem;

// Both starts of a test get the same XDG_RUNTIME_DIR, the fixture's runtime_, so they look for
// each other there and the tests can check the socket files by path.
class SdlMainTest : public tavrin::testing_sdl::ProgramTest {
 protected:
  SdlMainTest() : ProgramTest("/tmp/tavrin-main-test", 120) {}
  // Under LeakSanitizer, its report of suppressions used would be one more line on stderr.
  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR=" + runtime_,
            tavrin::testing_sdl::lsanOptions("print_suppressions=0")};
  }
};

TEST_F(SdlMainTest, WithoutADisplayItSaysSoAndExitsWithOne) {
  std::vector<std::string> environment = env();
  // This test starts no server, and the minus entries name the variables that could still lead SDL
  // to a display or to another video driver.
  environment.insert(environment.end(), {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"});
  Child program({SDL_MAIN_PROBE, "report"}, environment);
  std::string out, err;
  EXPECT_EQ(program.wait(20000, &out, &err), 1);
  EXPECT_EQ(out, "") << "WinMain ran without a display";
  // This has to stop the test when err is empty: size() - 1 would then wrap round to npos, equal
  // to what find() returns, and the one-line check below would pass.
  ASSERT_FALSE(err.empty());
  // The first newline has to be the last character, so a second line fails, and so does a line
  // without its newline.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  EXPECT_NE(err.find("graphical display"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
  EXPECT_NE(err.find("xvfb-run"), std::string::npos) << err;
}

TEST_F(SdlMainTest, WinMainGetsTheInstanceTheCommandLineAndItsStatusIsTheExitStatus) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Child program({SDL_MAIN_PROBE, "report", "two words"}, env());
  std::string out, err;
  // With no earlier instance, the probe's "report" ends with 3. That differs from the 1 of a
  // missing display and the 0 of a handover, so it shows that WinMain's own result came through.
  EXPECT_EQ(program.wait(20000, &out, &err), 3) << err;
  // The two arguments arrive as one string joined by a space, without the program's name.
  EXPECT_EQ(out, "winmain instance=set previous=null show=1 cmdline='report two words'\n");
}

TEST_F(SdlMainTest, SecondStartRaisesTheFirstAndEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Child first({SDL_MAIN_PROBE, "serve"}, env());
  ASSERT_EQ(first.readLine(10000).value_or(""),
            "winmain instance=set previous=null show=1 cmdline='serve'");
  // The second start must not begin before this line, or it could find nobody listening and become
  // the first itself.
  ASSERT_EQ(first.readLine(5000).value_or(""), "listening");

  // Taken before the second process starts, so the ten seconds below cover its launch, the
  // handover and the first's reaction.
  const auto start = std::chrono::steady_clock::now();
  Child second({SDL_MAIN_PROBE, "report"}, env());
  std::string out, err;
  EXPECT_EQ(second.wait(20000, &out, &err), 0) << err;
  EXPECT_EQ(out, "winmain instance=set previous=set show=1 cmdline='report'\n");
  EXPECT_EQ(first.readLine(5000).value_or("(nothing)"), "raised");
  // The first notices at once, and the second waited for its answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // No signal is sent here: the first has to end by itself, with status 0, once it has been
  // raised.
  std::string firstErr;
  EXPECT_EQ(first.wait(20000, nullptr, &firstErr), 0) << firstErr;
}

TEST_F(SdlMainTest, AfterTheFirstIsKilledTheNextStartIsFirst) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  {
    Child first({SDL_MAIN_PROBE, "serve"}, env());
    first.readLine(10000);
    ASSERT_EQ(first.readLine(5000).value_or(""), "listening");
    // SIGKILL cannot be caught, so the first has no chance to remove its socket. The wait then
    // makes sure that it is gone before the next start.
    first.kill(SIGKILL);
    first.wait(5000);
  }
  // Checks the premise: without a leftover socket, the next start would be first for a trivial
  // reason.
  ASSERT_TRUE(fs::exists(runtime_ + "/tavrin-" + x_->display() + ".sock"))
      << "the killed instance left no socket";
  Child next({SDL_MAIN_PROBE, "report"}, env());
  std::string out, err;
  EXPECT_EQ(next.wait(20000, &out, &err), 3) << err;
  EXPECT_EQ(out, "winmain instance=set previous=null show=1 cmdline='report'\n");
}

// Where the single instance cannot work as it should, the program still runs and says
// why in one line; where another place works, the two starts meet there.
TEST_F(SdlMainTest, SingleInstanceFallbacks) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  const std::string temp = runtime_ + "/temp";
  fs::create_directory(temp);
  chmod(temp.c_str(), 0777);
  // Adds 21 characters a turn until the path has at least 120, more than the 108 bytes a Linux
  // socket address holds. Each level is created in turn because create_directory makes only the
  // last one.
  std::string deep = runtime_;
  while (deep.size() < 120) {
    deep += "/dddddddddddddddddddd";
    fs::create_directory(deep);
  }
  // The per-user folder inside the temp directory, where the starts go when the runtime directory
  // does not do.
  const std::string own = temp + "/tavrin-" + std::to_string(getuid());
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::function<void()> arrange;
    bool stopFirst;
    const char* previous;    // what the second start's WinMain gets
    const char* secondSays;  // in its one line on stderr; "" for silence
  };
  const Case cases[] = {
      {"a directory where the socket goes",
       {"TMPDIR=" + temp},
       [&] { fs::create_directory(runtime_ + "/tavrin-" + x_->display() + ".sock"); },
       false,
       "set",
       ""},
      {"a runtime path too long for a socket",
       {"XDG_RUNTIME_DIR=" + deep, "TMPDIR=" + temp},
       [] {},
       false,
       "set",
       ""},
      {"a temp folder another user made first",
       {"-XDG_RUNTIME_DIR", "TMPDIR=" + temp},
       [&] {
         fs::create_directory(own);
         chmod(own.c_str(), 0700);
         // Only root may give a folder away. GTEST_SKIP returns from this lambda alone, which is
         // why the loop asks IsSkipped() after arranging.
         if (chown(own.c_str(), 65534, 65534) != 0)
           GTEST_SKIP() << "needs root to give a folder away";
       },
       false,
       "null",
       "belongs to another user"},
      {"a first instance that does not answer", {}, [] {}, true, "set", "does not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    if (IsSkipped()) return;
    std::vector<std::string> env = this->env();
    // The case's entries follow the fixture's so that they can override XDG_RUNTIME_DIR. Both
    // starts get the same list and so try the same places.
    env.insert(env.end(), c.env.begin(), c.env.end());
    Child first({SDL_MAIN_PROBE, "serve"}, env);
    ASSERT_EQ(first.readLine(10000).value_or(""),
              "winmain instance=set previous=null show=1 cmdline='serve'");
    ASSERT_EQ(first.readLine(5000).value_or(""), "listening");
    // A stopped process keeps its listening socket open: the second can still connect, but nobody
    // answers.
    if (c.stopFirst) first.kill(SIGSTOP);
    Child second({SDL_MAIN_PROBE, "report"}, env);
    std::string out, err;
    const int status = second.wait(20000, &out, &err);
    EXPECT_EQ(out, std::string("winmain instance=set previous=") + c.previous +
                       " show=1 cmdline='report'\n");
    // A second that found a previous instance ends with 0, even if that one never answered. One
    // that found none runs as a first and ends with 3.
    EXPECT_EQ(status, std::string(c.previous) == "set" ? 0 : 3) << err;
    if (*c.secondSays) {
      EXPECT_NE(err.find(c.secondSays), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(first.readLine(5000).value_or("(nothing)"), "raised");
    }
    // Killed before it is continued, a stopped first never runs again and cannot answer late.
    first.kill(SIGKILL);
    first.kill(SIGCONT);
    std::string firstErr;
    first.wait(5000, nullptr, &firstErr);
    // Where no place works, the first start had the same trouble as the second and must have given
    // the same reason.
    if (std::string(c.previous) == "null") {
      EXPECT_NE(firstErr.find(c.secondSays), std::string::npos) << firstErr;
    }
    // Removes a socket or an arranged directory alike, so that the next case does not inherit this
    // one's obstacle.
    fs::remove_all(runtime_ + "/tavrin-" + x_->display() + ".sock");
    fs::remove_all(own);
  }
}

}  // namespace
