// The SDL backend against a real X server (a private Xvfb per test): what a surface
// shows and where, what input arrives as, waiting, grab, clipboard, caption drag.
// Tests that need a window manager run openbox on their own Xvfb.
#include "tavrin/sdl_backend.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "event_text.h"
#include "single_instance.h"
#include "x_server.h"

namespace tavrin::sdl {
namespace {

using platform::EventType;
using platform::Framebuffer;
using platform::InputEvent;
using platform::MouseButton;
using platform::Rect;
using platform::SurfaceId;
using testing_sdl::Child;
using testing_sdl::describe;
using testing_sdl::Screenshot;
using testing_sdl::ServerOptions;
using testing_sdl::XServer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlack = 0x000000;  // the test server's desktop

// A picture in which every pixel tells where it is: a shifted, flipped or channel-swapped
// copy fails on the first pixel looked at. Never black, unlike the desktop.
uint32_t patternAt(int x, int y) {
  // The modulo keeps red between 0x40 and 0xFF, so the shift below cannot spill one channel into
  // the next. Pixel (200, 10) gives red 0x40 + 8 = 0x48, green 0x4A and blue 0x80 | (610 & 0x7F) =
  // 0xE2, together 0x484AE2.
  const uint32_t r = 0x40 + uint32_t(x % 192);
  const uint32_t g = 0x40 + uint32_t(y % 192);
  // Red and green repeat every 192 pixels; blue tells such pixels apart, because a step of 192 in
  // x or in y shifts its low seven bits by 64.
  const uint32_t b = 0x80 | uint32_t((x * 3 + y) & 0x7F);
  return r << 16 | g << 8 | b;
}

// Framebuffer coordinates double as surface coordinates, so the screen pixel to compare with is
// the surface's corner plus (x, y).
Framebuffer pattern(int w, int h) {
  Framebuffer fb(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) fb.row(y)[x] = patternAt(x, y);
  }
  return fb;
}

// Leading zeros are dropped: pure green 0x00FF00 reads "ff00" in a failure message.
std::string hexColour(uint32_t c) {
  std::ostringstream s;
  s << std::hex << c;
  return s.str();
}

// For failure messages; an empty list still prints a line, so a timeout without input is
// recognisable in the test log.
std::string eventsText(const std::vector<InputEvent>& events) {
  std::string s;
  for (const auto& e : events) s += "  " + describe(e) + "\n";
  return s.empty() ? "  (none)\n" : s;
}

// CPU time of the whole process, its other threads included and its children not, so a helper
// program's work does not count against a wait. Two readings have to be subtracted.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Times the process went to sleep of its own accord: a wait that polls instead of
// sleeping shows up here as one per poll, even when each poll costs little CPU.
long sleeps() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Voluntary context switches, summed over the threads of the process. Other threads add to the
  // figure, which is why the tests compare a difference against a limit with some slack.
  return usage.ru_nvcsw;
}

// Rounds down to whole milliseconds and uses the steady clock, so a change of the system time
// cannot distort a measured wait.
int msSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Holds one X server and one backend per test. A test body starts with START_DISPLAY; until that
// has succeeded backend_ is null and b() must not be called. Events go through collectUntil, which
// may park some in backlog_, so calling the backend's pollEvents or waitEvents directly after a
// collectUntil that stopped early misses the parked ones.
class SdlBackendTest : public ::testing::Test {
 protected:
  static Options alone() { return {}; }
  static ServerOptions withWindowManager() {
    ServerOptions o;
    o.windowManager = true;
    return o;
  }
  // Brings up the server first and then the backend on it. The skip and the assertion below return
  // from this function alone, not from the test that called it, so tests go through START_DISPLAY,
  // which checks for both.
  void startDisplay(const ServerOptions& server = {}, const Options& options = alone()) {
    testing_sdl::installWatchdog(120);
    std::string why;
    x_ = XServer::start(server, why);
    // A machine on which no X server can be started skips the test with the reason; a server that
    // runs but that SDL cannot open is a failure.
    if (!x_) GTEST_SKIP() << why;
    std::string error;
    backend_ = SdlBackend::open(options, &error);
    ASSERT_TRUE(backend_) << "SDL could not open " << x_->display() << ": " << error;
  }
  void TearDown() override {
    // The backend goes first, while the server it is connected to still runs. Both resets also
    // work on null pointers, as after a skipped start.
    backend_.reset();
    x_.reset();
  }

  // Valid between a successful startDisplay and TearDown.
  SdlBackend& b() { return *backend_; }

  // Creates, shows and paints a surface, and leaves its picture in fb_ for expectOnScreen. A
  // second call replaces fb_, so after two surfaces it describes the later one. The events of the
  // 100 ms pump, including any backlog, are discarded.
  SurfaceId showPattern(const Rect& r) {
    const SurfaceId id = b().createSurface(r);
    EXPECT_NE(id, 0u);
    fb_ = pattern(r.width(), r.height());
    b().showSurface(id, true);
    b().present(id, fb_, fb_.bounds());
    pump(100);
    return id;
  }

  // Collects events up to the first that satisfies `stop` (which is then the last one
  // returned), or for timeoutMs. Events that came in the same batch after it are kept
  // for the next call.
  std::vector<InputEvent> collectUntil(const std::function<bool(const InputEvent&)>& stop,
                                       int timeoutMs) {
    std::vector<InputEvent> all;
    // Moves events over up to and including the first match and parks the rest. With Move, Up,
    // Move and a stop on Up, two events are returned and the last Move waits in backlog_.
    const auto take = [&](std::vector<InputEvent>& from) {
      for (size_t i = 0; i < from.size(); ++i) {
        all.push_back(from[i]);
        if (stop(from[i])) {
          backlog_.assign(from.begin() + ptrdiff_t(i) + 1, from.end());
          return true;
        }
      }
      from.clear();
      return false;
    };
    // Leftovers are looked at before waiting, so a match among them returns at once. They are
    // moved into a vector of their own because `take` may assign to backlog_ while reading from
    // its argument.
    std::vector<InputEvent> batch = std::move(backlog_);
    backlog_.clear();
    if (take(batch)) return all;
    const uint32_t deadline = b().tickCount() + uint32_t(timeoutMs);
    // Taking the difference as signed survives the wrap of the 32-bit tick counter: with the
    // deadline at 0x10 and the clock at 0xFFFFFFF0 it is 32 ms, not a huge negative number. It
    // holds for timeouts below 2^31 ms.
    while (int32_t(deadline - b().tickCount()) > 0) {
      batch.clear();
      // May come back before the deadline with events that do not match, hence the loop around it.
      b().waitEvents(deadline, batch);
      if (take(batch)) return all;
    }
    // After a timeout the last event is not a match, or the list is empty. Callers therefore test
    // for emptiness before back() and then check its type or position.
    return all;
  }
  // The condition is never met, so this runs for the full time, empties the backlog and leaves
  // nothing parked. It is also how a test gives the backend time to answer the server, which a
  // plain sleep would not do.
  std::vector<InputEvent> pump(int ms) {
    return collectUntil([](const InputEvent&) { return false; }, ms);
  }

  // Waits for xdotool to finish without reading this process's events meanwhile; they queue up
  // until the next pump. The assertion ends this helper but not the calling test, which continues
  // after a failed command.
  static void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(testing_sdl::run(argv), 0) << "xdotool " << args[0];
  }

  // For xdotool commands whose effect depends on this process reading its events while
  // they run (typing characters the keyboard lacks: xdotool maps a spare key for each
  // and unmaps it straight after, so the press must be read while the mapping lasts).
  std::vector<InputEvent> xdoWhilePumping(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child tool(argv);
    std::vector<InputEvent> events;
    int status = -1;
    // Up to 500 rounds of at most 10 ms, so about five seconds before a hanging tool is reported.
    // A negative status means the tool has not ended yet. Events pile up in `events` over the
    // rounds, and backlog_ is not consulted.
    for (int i = 0; i < 500 && status < 0; ++i) {
      const uint32_t deadline = b().tickCount() + 10;
      b().waitEvents(deadline, events);
      status = tool.wait(0);
    }
    EXPECT_EQ(status, 0) << "xdotool " << args[0];
    return events;
  }

  // The common body of two tests, one with and one without a window manager; each starts its
  // display before calling it.
  void dragAMessageBoxDuringTheGrab();

  // Presses the left button at `from`, moves `steps` times by `step`, releases; returns
  // every event that arrived meanwhile.
  std::vector<InputEvent> dragWithTheMouse(platform::Point from, platform::Point step, int steps) {
    xdo({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    // Lets the backend handle the press before the pointer moves on, so that the drag starts at
    // `from`.
    std::vector<InputEvent> events = pump(50);
    for (int i = 1; i <= steps; ++i) {
      // Each position is computed from the start, so the pointer ends exactly at from + steps *
      // step: ten steps of (10, 5) from (150, 110) end at (250, 160).
      xdo({"mousemove", std::to_string(from.x + i * step.x), std::to_string(from.y + i * step.y)});
      for (const auto& e : pump(20)) events.push_back(e);
    }
    xdo({"mouseup", "1"});
    // A longer wait than between steps, because the final position may be reported some time after
    // the release.
    for (const auto& e : pump(300)) events.push_back(e);
    return events;
  }
  // A drag can report several intermediate places, and the tests judge the last. The result points
  // into `events`, so that vector must outlive it unchanged; null means the surface was not
  // reported as moved.
  static const InputEvent* lastMoved(const std::vector<InputEvent>& events, SurfaceId id) {
    const InputEvent* last = nullptr;
    for (const auto& e : events) {
      if (e.type == EventType::Moved && e.surface == id) last = &e;
    }
    return last;
  }

  // Every pixel of the surface's rectangle on screen is the framebuffer's.
  void expectOnScreen(const Screenshot& shot, const Framebuffer& fb, Rect at) {
    // Keeps the pixel reads below inside the capture. The loops run over the framebuffer's size,
    // so `at` has to be just as large and must not start left of or above the screen.
    ASSERT_TRUE(at.right <= shot.width && at.bottom <= shot.height) << "no usable capture";
    // Gives up after five wrong pixels: a misplaced 622 × 321 picture would otherwise print close
    // to 200,000 failures.
    int wrong = 0;
    for (int y = 0; y < fb.height && wrong < 5; ++y) {
      for (int x = 0; x < fb.width && wrong < 5; ++x) {
        const uint32_t got = shot.at(at.left + x, at.top + y);
        if (got != fb.at(x, y)) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the surface, screen ("
                        << at.left + x << ", " << at.top + y << "): got " << hexColour(got)
                        << ", want " << hexColour(fb.at(x, y));
          ++wrong;
        }
      }
    }
  }

  // Declared before the backend, so that even without TearDown the members would be destroyed in
  // the right order, backend first.
  std::unique_ptr<XServer> x_;
  std::unique_ptr<SdlBackend> backend_;
  // The picture the screen is expected to show, set by showPattern or by the test itself.
  Framebuffer fb_;
  // What followed the stopping event in its batch; the next collectUntil or pump takes it first.
  std::vector<InputEvent> backlog_;
};

// A macro, because the return has to leave the test body itself. The do/while (0) makes it a
// single statement that takes a semicolon.
#define START_DISPLAY(...)                                  \
  do {                                                      \
    startDisplay(__VA_ARGS__);                              \
    if (IsSkipped() || HasFatalFailure()) return;           \
  } while (0)

// --- Presenting -------------------------------------------------------------------

TEST_F(SdlBackendTest, PresentedPixelsAppearAtTheSurfacePlace) {
  START_DISPLAY();
  // Where the program centres its window on a 1024 × 768 screen.
  const Rect r{202, 228, 202 + 622, 228 + 321};
  showPattern(r);
  const Screenshot shot = x_->capture();
  expectOnScreen(shot, fb_, r);
  // Nothing spills over: the four neighbours of the rectangle are desktop.
  EXPECT_EQ(shot.at(r.left - 1, r.top), kBlack);
  // Right and bottom are exclusive: the surface covers columns 202 to 823, and column 824 is
  // already desktop.
  EXPECT_EQ(shot.at(r.right, r.top), kBlack);
  EXPECT_EQ(shot.at(r.left, r.top - 1), kBlack);
  EXPECT_EQ(shot.at(r.left, r.bottom), kBlack);
}

// Presents a full red frame and then a full blue one of which 50 × 25 pixels are declared dirty.
// Blue outside that rectangle means too much was copied, red inside it too little.
TEST_F(SdlBackendTest, PresentCopiesOnlyTheDirtyRectangle) {
  START_DISPLAY();
  const Rect r{50, 40, 250, 190};
  const SurfaceId id = b().createSurface(r);
  Framebuffer red(200, 150, 0xFF0000);
  b().showSurface(id, true);
  b().present(id, red, red.bounds());
  Framebuffer blue(200, 150, 0x0000FF);
  const Rect dirty{10, 20, 60, 45};
  b().present(id, blue, dirty);
  pump(50);
  const Screenshot shot = x_->capture();
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint32_t want = dirty.contains({x, y}) ? 0x0000FFu : 0xFF0000u;
      // Stops at the first wrong pixel, since a wrong copy could fail at up to 30,000 of them.
      ASSERT_EQ(shot.at(r.left + x, r.top + y), want) << "surface pixel (" << x << ", " << y << ")";
    }
  }
}

// The frame is presented once, before the surface is shown, and not again. The backend therefore
// has to keep the pixels until there is a visible window to put them in.
TEST_F(SdlBackendTest, FramePresentedWhileHiddenShowsWhenShown) {
  START_DISPLAY();
  const Rect r{300, 300, 400, 380};
  const SurfaceId id = b().createSurface(r);
  fb_ = pattern(100, 80);
  b().present(id, fb_, fb_.bounds());
  pump(50);
  EXPECT_EQ(x_->capture().at(350, 340), kBlack) << "a hidden surface is on screen";
  b().showSurface(id, true);
  pump(100);
  expectOnScreen(x_->capture(), fb_, r);
}

// Hiding and destroying are checked side by side: (50, 30) lies in the hidden surface and (250,
// 30) in the destroyed one, and both must be back to desktop black.
TEST_F(SdlBackendTest, HideAndDestroyTakeTheSurfaceOffScreen) {
  START_DISPLAY();
  const SurfaceId a = showPattern({10, 10, 110, 60});
  const SurfaceId c = showPattern({200, 10, 300, 60});
  b().showSurface(a, false);
  b().destroySurface(c);
  pump(100);
  const Screenshot shot = x_->capture();
  EXPECT_EQ(shot.at(50, 30), kBlack);
  EXPECT_EQ(shot.at(250, 30), kBlack);
  // A destroyed or unknown surface is ignored, not a crash.
  b().present(c, fb_, fb_.bounds());
  // No surface with this number was created here. These calls have nothing to check afterwards;
  // the test passes by getting through them.
  b().showSurface(999, true);
  b().placeSurface(999, {0, 0, 5, 5});
  b().destroySurface(999);
}

TEST_F(SdlBackendTest, MoveSurfaceMovesAndResizes) {
  START_DISPLAY();
  const SurfaceId id = showPattern({10, 10, 110, 60});
  const Rect moved{400, 300, 400 + 250, 300 + 120};
  b().placeSurface(id, moved);
  // The new frame matches the new size of 250 × 120. Its picture differs in size from the old 100
  // × 50 one, so leftover pixels of the first frame do not pass the comparison.
  fb_ = pattern(250, 120);
  // After a resize the window's pixels are new: the backend copies the whole frame
  // even though the program says only a corner changed.
  b().present(id, fb_, {0, 0, 5, 5});
  pump(100);
  const Screenshot shot = x_->capture();
  expectOnScreen(shot, fb_, moved);
  // (50, 30) is inside the old rectangle and outside the new one.
  EXPECT_EQ(shot.at(50, 30), kBlack) << "still drawn at the old place";
}

// A window of another process covers part of ours and is then unmapped. The test presents nothing
// after that, so the picture can come back only from what the backend holds.
TEST_F(SdlBackendTest, UncoveredSurfaceIsRepaintedAndReported) {
  START_DISPLAY();
  const Rect r{100, 100, 300, 250};
  const SurfaceId id = showPattern(r);
  Child other({SDL_PROBE});
  other.send("show 150 150 100 50 00ff00");
  // The reply is "shown " followed by the window's number; substr(6) below cuts off the prefix to
  // get the number for xdotool.
  const auto shown = other.readLine(10000);
  ASSERT_TRUE(shown && shown->rfind("shown ", 0) == 0) << shown.value_or("(nothing)");
  pump(100);
  ASSERT_EQ(x_->capture().at(160, 160), 0x00FF00u) << "the other window should cover ours";
  xdo({"windowunmap", shown->substr(6)});
  const auto events = collectUntil([&](const InputEvent& e) {
    return e.type == EventType::Expose && e.surface == id;
  }, 3000);
  ASSERT_FALSE(events.empty());
  // Needed because collectUntil also returns on a timeout, with whatever else had arrived by then.
  EXPECT_EQ(events.back().type, EventType::Expose) << eventsText(events);
  // The capture follows without another pump, so the repaint has to be done by the time the Expose
  // event is handed out.
  expectOnScreen(x_->capture(), fb_, r);
}

TEST_F(SdlBackendTest, NoGlStackIsLoaded) {
  // Not even when the environment asks SDL for an accelerated window surface.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
  START_DISPLAY();
  // The variable was in place while the backend opened SDL; it is removed so that later tests in
  // this process do not inherit it.
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  showPattern({0, 0, 622, 321});
  // Lists the files mapped into this process, so a library pulled in indirectly or loaded at run
  // time shows up as well.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int mapped = 0;
  while (std::getline(maps, line)) {
    ++mapped;
    for (const char* gl : {"libGL", "libEGL", "libGLX", "libOpenGL", "libGLdispatch", "_dri.so"}) {
      EXPECT_EQ(line.find(gl), std::string::npos) << line;
    }
  }
  // Without this an unreadable maps file would pass, as there would be no line to find a GL
  // library in.
  EXPECT_GT(mapped, 0);
}

// --- Screen, clock, waiting ----------------------------------------------------

TEST_F(SdlBackendTest, ScreenSizeIsTheDisplays) {
  // Differs from the 1024 × 768 used elsewhere, so a fixed answer would fail.
  ServerOptions small;
  small.width = 800;
  small.height = 600;
  START_DISPLAY(small);
  EXPECT_EQ(b().screenSize(), (platform::Size{800, 600}));
}

TEST_F(SdlBackendTest, TickCountIsMilliseconds) {
  START_DISPLAY();
  const uint32_t t0 = b().tickCount();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t elapsed = b().tickCount() - t0;
  const int real = msSince(start);
  // Compared with the time that really passed and not with 300, because sleep_for may oversleep on
  // a busy machine. The 5 ms allow for rounding and for the two clocks being read one after the
  // other.
  EXPECT_GE(int(elapsed), real - 5);
  EXPECT_LE(int(elapsed), real + 5);
}

TEST_F(SdlBackendTest, WaitReturnsAtTheDeadlineWithoutSpinning) {
  START_DISPLAY();
  showPattern({0, 0, 100, 100});
  std::vector<InputEvent> events;
  // Takes away what showing the window left behind; such an event would end the wait below early.
  b().pollEvents(events);
  events.clear();
  const double cpu0 = cpuMs();
  const long sleeps0 = sleeps();
  const auto start = Clock::now();
  const uint32_t deadline = b().tickCount() + 500;
  b().waitEvents(deadline, events);
  const int waited = msSince(start);
  const double cpu = cpuMs() - cpu0;
  // Complements the CPU limit: a loop that looks every 10 ms would sleep about 50 times in 500 ms,
  // yet might stay under 30 ms of CPU.
  EXPECT_LT(sleeps() - sleeps0, 20) << "the wait polled";
  EXPECT_TRUE(events.empty()) << eventsText(events);
  // The signed difference stays right if the tick counter wraps during the wait.
  EXPECT_GE(int32_t(b().tickCount() - deadline), 0) << "returned before the deadline";
  EXPECT_LT(waited, 1500);
  EXPECT_LT(cpu, 30.0) << "an idle wait of 500 ms burnt " << cpu << " ms of CPU";
}

// The same limits with no surface created, in case the way of waiting depends on having a window.
TEST_F(SdlBackendTest, WaitBeforeAnyWindowExistsIsIdleToo) {
  START_DISPLAY();
  std::vector<InputEvent> events;
  const double cpu0 = cpuMs();
  const long sleeps0 = sleeps();
  b().waitEvents(b().tickCount() + 500, events);
  const double cpu = cpuMs() - cpu0;
  EXPECT_LT(sleeps() - sleeps0, 20) << "the wait polled";
  EXPECT_LT(cpu, 30.0) << "an idle wait without windows burnt " << cpu << " ms of CPU";
}

// The deadline is 10 ms gone. Read as an unsigned distance that would be 4294967286 ms, a wait of
// more than 49 days, so the backend has to compare ticks as signed.
TEST_F(SdlBackendTest, DeadlineInThePastReturnsAtOnce) {
  START_DISPLAY();
  std::vector<InputEvent> events;
  const auto start = Clock::now();
  b().waitEvents(b().tickCount() - 10, events);
  b().pollEvents(events);
  EXPECT_LT(msSince(start), 150);  // well below one 250 ms wait slice, with room for a busy machine
}

TEST_F(SdlBackendTest, WaitWithoutDeadlineSleepsUntilInput) {
  START_DISPLAY();
  showPattern({0, 0, 200, 200});
  std::vector<InputEvent> events;
  b().pollEvents(events);
  events.clear();
  // The shell sleeps first and then moves the pointer to (50, 60), inside the surface, so the
  // input comes from outside while this process is already waiting.
  Child later({"sh", "-c", "sleep 0.6; xdotool mousemove 50 60"});
  const long sleeps0 = sleeps();
  const double cpu0 = cpuMs();
  const auto start = Clock::now();
  // No deadline: input alone ends this wait.
  b().waitEvents(std::nullopt, events);
  const int waited = msSince(start);
  const double cpu = cpuMs() - cpu0;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].type, EventType::MouseMove) << eventsText(events);
  // Less than the child's 600 ms, because its sleep begins before `start` is taken.
  EXPECT_GE(waited, 500);
  EXPECT_LT(cpu, 30.0) << "waiting for input burnt " << cpu << " ms of CPU";
  EXPECT_LT(sleeps() - sleeps0, 20) << "the wait polled";
}

TEST_F(SdlBackendTest, ListeningForASecondStartKeepsTheWaitIdleAndWakesItPromptly) {
  // A writable array, since mkdtemp replaces the X's in place. The directory of its own keeps the
  // test apart from an instance of the program that may be running on the machine.
  char pattern[] = "/tmp/tavrin-sdl-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  SingleInstanceOptions listenerOptions;
  listenerOptions.runtimeDir = runtime;
  SingleInstance listener(listenerOptions);
  // The listener must hold the first role, otherwise the forked process below would have nobody to
  // ask.
  ASSERT_EQ(listener.role(), SingleInstance::Role::First) << listener.reason();
  START_DISPLAY();
  b().listenForSecondStarts(&listener);
  showPattern({0, 0, 100, 100});
  std::vector<InputEvent> events;
  b().pollEvents(events);
  events.clear();

  // Idle: the wait is cut into slices, but each slice sleeps.
  double cpu0 = cpuMs();
  const long sleeps0 = sleeps();
  b().waitEvents(b().tickCount() + 1000, events);
  const double idleCpu = cpuMs() - cpu0;
  // Four slices of 250 ms, each one sleep (and a little for the socket's poll).
  EXPECT_LT(sleeps() - sleeps0, 30) << "the listening wait polled";
  EXPECT_TRUE(events.empty()) << eventsText(events);
  EXPECT_LT(idleCpu, 30.0) << "a listening wait of 1 s burnt " << idleCpu << " ms of CPU";

  // A second start 300 ms into a long wait ends it within about one slice.
  const pid_t pid = fork();
  // The child plays the second start: it uses the same runtime directory, asks for a raise and
  // reports through its exit status whether it got an answer. It leaves with _exit, so the
  // destructors and exit handlers copied by the fork do not run and cannot disturb the parent's X
  // connection or test state.
  if (pid == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SingleInstanceOptions o;
    o.runtimeDir = runtime;
    SingleInstance second(o);
    _exit(second.requestRaise(5000) ? 0 : 1);
  }
  const auto start = Clock::now();
  // With a deadline ten seconds away, an early return has to come from the request.
  b().waitEvents(b().tickCount() + 10000, events);
  const int waited = msSince(start);
  int status = 0;
  // Reaping the child and removing the directory come before the assertions, because a failed
  // ASSERT leaves the test at once.
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(runtime);
  ASSERT_EQ(events.size(), 1u) << eventsText(events);
  EXPECT_EQ(events[0].type, EventType::RaiseRequest);
  // A little under the child's 300 ms, as the parent's clock starts after the fork.
  EXPECT_GE(waited, 250);
  // With a slice of 250 ms the limit is 950 ms: the child's delay, one slice, and 400 ms for a
  // busy machine.
  EXPECT_LT(waited, 300 + SdlBackend::kListenerSliceMs + 400);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start got no answer";
}

// The surfaces overlap between (200, 200) and (300, 300), so the pixel at (250, 250) tells which
// is on top. Nothing is presented after the raise; the red that was covered must appear without
// the program's help.
TEST_F(SdlBackendTest, RaiseBringsASurfaceAboveTheProgramsOthers) {
  START_DISPLAY();
  const SurfaceId lower = b().createSurface({100, 100, 300, 300});
  const SurfaceId upper = b().createSurface({200, 200, 400, 400});
  Framebuffer red(200, 200, 0xFF0000), blue(200, 200, 0x0000FF);
  b().showSurface(lower, true);
  b().present(lower, red, red.bounds());
  b().showSurface(upper, true);
  b().present(upper, blue, blue.bounds());
  pump(100);
  ASSERT_EQ(x_->capture().at(250, 250), 0x0000FFu) << "the later window should start on top";
  b().raiseSurface(lower);
  pump(200);
  EXPECT_EQ(x_->capture().at(250, 250), 0xFF0000u);
}

// If each of the ten polls waited one 250 ms slice, the loop would take 2.5 seconds.
TEST_F(SdlBackendTest, PollEventsDoesNotWait) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  std::vector<InputEvent> events;
  const auto start = Clock::now();
  for (int i = 0; i < 10; ++i) b().pollEvents(events);
  EXPECT_LT(msSince(start), 150);  // well below one 250 ms wait slice, with room for a busy machine
}

// --- Mouse -------------------------------------------------------------------------

TEST_F(SdlBackendTest, MouseEventsAtScreenCoordinates) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 80, 300, 230});
  struct Click {
    const char* button;
    MouseButton expected;
  };
  // (150, 130) on screen is (50, 50) in the surface, so an event that carries window coordinates
  // fails the comparison.
  xdo({"mousemove", "150", "130"});
  auto events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().screen, (platform::Point{150, 130})) << eventsText(events);
  EXPECT_EQ(events.back().surface, id);

  // X numbers the buttons 1 left, 2 middle, 3 right. Testing all three catches middle and right
  // being swapped.
  for (const Click& c : {Click{"1", MouseButton::Left}, Click{"3", MouseButton::Right},
                         Click{"2", MouseButton::Middle}}) {
    xdo({"click", c.button});
    events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
    std::vector<InputEvent> buttons;
    for (const auto& e : events) {
      if (e.type == EventType::MouseDown || e.type == EventType::MouseUp) buttons.push_back(e);
    }
    // Exactly one press and one release; an assertion, because the next lines index both.
    ASSERT_EQ(buttons.size(), 2u) << "button " << c.button << "\n" << eventsText(events);
    EXPECT_EQ(buttons[0].type, EventType::MouseDown);
    EXPECT_EQ(buttons[1].type, EventType::MouseUp);
    for (const auto& e : buttons) {
      EXPECT_EQ(e.button, c.expected) << "button " << c.button;
      EXPECT_EQ(e.screen, (platform::Point{150, 130})) << describe(e);
      // Zero on the press too: the held button itself is not reported among the modifiers.
      EXPECT_EQ(e.modifiers, 0) << describe(e);
    }
  }
}

TEST_F(SdlBackendTest, MouseEventsCarryShiftAndControl) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "120", "90"});
  pump(100);
  struct Held {
    const char* key;
    uint16_t modifiers;
  };
  for (const Held& h : {Held{"shift", MK_SHIFT}, Held{"ctrl", MK_CONTROL}}) {
    // One command presses the key, clicks and releases the key. Collection stops at MouseUp, so
    // the key's release may turn up in the next round, which does no harm as just MouseDown events
    // are examined there.
    xdo({"keydown", h.key, "click", "1", "keyup", h.key});
    const auto events =
        collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
    // Without this flag a click that did not arrive would pass, as the loop would compare nothing.
    bool sawDown = false;
    for (const auto& e : events) {
      if (e.type != EventType::MouseDown) continue;
      sawDown = true;
      EXPECT_EQ(e.modifiers, h.modifiers) << h.key << ": " << describe(e);
    }
    EXPECT_TRUE(sawDown) << h.key << "\n" << eventsText(events);
  }
}

TEST_F(SdlBackendTest, MouseCoordinatesFollowAMovedSurface) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 80, 300, 230});
  b().placeSurface(id, {500, 400, 700, 550});
  pump(100);
  xdo({"mousemove", "510", "405"});
  auto events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().screen, (platform::Point{510, 405})) << eventsText(events);
  // And after the desktop moved it (no Moved echo for the program's own move above).
  const std::string window = std::to_string(b().nativeWindow(id));
  xdo({"windowmove", window, "600", "300"});
  events = collectUntil([](const InputEvent& e) { return e.type == EventType::Moved; }, 3000);
  // Collection ends at the first Moved event. A late echo of the program's own move would be that
  // event and fail with (500, 400) instead of (600, 300); a count of zero means that no move was
  // reported within three seconds.
  int movedEvents = 0;
  for (const auto& e : events) {
    if (e.type != EventType::Moved) continue;
    ++movedEvents;
    EXPECT_EQ(e.screen, (platform::Point{600, 300})) << describe(e);
    EXPECT_EQ(e.surface, id);
  }
  EXPECT_EQ(movedEvents, 1) << eventsText(events);
  // This is (5, 10) inside the surface. A backend still adding the old corner (500, 400) would
  // report (505, 410).
  xdo({"mousemove", "605", "310"});
  events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().screen, (platform::Point{605, 310})) << eventsText(events);
}

// --- Keyboard --------------------------------------------------------------------

struct KeyCase {
  const char* xdotoolKey;
  std::vector<std::string> expected;  // KeyDown and Char events, in order
};

TEST_F(SdlBackendTest, KeysArriveAsVirtualKeysWithTheirCharacters) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "150", "130"});  // the keyboard goes where the pointer is
  pump(100);
  const std::string noMods = " mods 0";
  const std::string shift = " mods " + std::to_string(MK_SHIFT);
  const std::string ctrl = " mods " + std::to_string(MK_CONTROL);
  // Shift and Ctrl are already in the modifiers of their own KeyDown. Ctrl with a letter gives a
  // control character, C being 67 - 64 = 3, while Delete, the cursor keys and F5 give no Char at
  // all. KP_Enter is expected to look exactly like Return.
  const KeyCase cases[] = {
      {"a", {"KeyDown 65" + noMods, "Char 97" + noMods}},
      {"5", {"KeyDown 53" + noMods, "Char 53" + noMods}},
      {"shift+a", {"KeyDown 16" + shift, "KeyDown 65" + shift, "Char 65" + shift}},
      {"ctrl+c", {"KeyDown 17" + ctrl, "KeyDown 67" + ctrl, "Char 3" + ctrl}},
      {"ctrl+v", {"KeyDown 17" + ctrl, "KeyDown 86" + ctrl, "Char 22" + ctrl}},
      {"BackSpace", {"KeyDown 8" + noMods, "Char 8" + noMods}},
      {"Return", {"KeyDown 13" + noMods, "Char 13" + noMods}},
      {"KP_Enter", {"KeyDown 13" + noMods, "Char 13" + noMods}},
      {"Escape", {"KeyDown 27" + noMods, "Char 27" + noMods}},
      {"Tab", {"KeyDown 9" + noMods, "Char 9" + noMods}},
      {"space", {"KeyDown 32" + noMods, "Char 32" + noMods}},
      {"Delete", {"KeyDown 46" + noMods}},
      {"Left", {"KeyDown 37" + noMods}},
      {"Home", {"KeyDown 36" + noMods}},
      {"End", {"KeyDown 35" + noMods}},
      {"F5", {"KeyDown 116" + noMods}},
      {"minus", {"KeyDown 189" + noMods, "Char 45" + noMods}},
      {"period", {"KeyDown 190" + noMods, "Char 46" + noMods}},
      {"KP_Home", {"KeyDown 36" + noMods}},  // keypad 7 with Num Lock off
  };
  for (const auto& c : cases) {
    xdo({"key", c.xdotoolKey});
    // Every key of the combination comes up again; the last release ends the case.
    const std::string combination = c.xdotoolKey;
    // "ctrl+c" contains one plus sign, so two releases are awaited.
    const int keys = 1 + int(std::count(combination.begin(), combination.end(), '+'));
    int ups = 0;
    // The condition counts as it goes: the counter rises on KeyUp events alone, thanks to the
    // short circuit. Ending at the last release keeps one case's events out of the next.
    const auto events = collectUntil(
        [&](const InputEvent& e) { return e.type == EventType::KeyUp && ++ups == keys; }, 3000);
    std::vector<std::string> got;
    for (const auto& e : events) {
      if (e.type == EventType::KeyDown || e.type == EventType::Char) got.push_back(describe(e));
    }
    // Whole lists are compared, so a missing, additional or reordered event fails as well as a
    // wrong code.
    EXPECT_EQ(got, c.expected) << "xdotool key " << c.xdotoolKey << "\n" << eventsText(events);
  }
}

TEST_F(SdlBackendTest, TypedTextArrivesAsWindows1252Characters) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "150", "130"});
  pump(100);
  // é and € exist in 1252; the Cyrillic letter does not and must not read as a digit.
  auto events = xdoWhilePumping({"type", "--delay", "40", "a1\xC3\xA9\xE2\x82\xAC\xD0\x96"});
  // Picks up what was still under way when xdotool ended.
  for (const auto& e : pump(200)) events.push_back(e);
  std::vector<int> chars;
  for (const auto& e : events) {
    if (e.type == EventType::Char) chars.push_back(e.character);
  }
  // In 1252 é is 0xE9 and € is 0x80. The Cyrillic letter arrives as 0xBF, the inverted question
  // mark, which no typed digit or letter here could be confused with.
  EXPECT_EQ(chars, (std::vector<int>{'a', '1', 0xE9, 0x80, 0xBF})) << eventsText(events);
  // Each character comes after the key press that typed it.
  ASSERT_GE(events.size(), 2u);
  // Positions are stored plus one, so that zero can mean "not found" and an event at index 0 still
  // counts.
  size_t keyA = 0, charA = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].type == EventType::KeyDown && events[i].key == 'A' && !keyA) keyA = i + 1;
    if (events[i].type == EventType::Char && events[i].character == 'a' && !charA) charA = i + 1;
  }
  EXPECT_TRUE(keyA && charA && keyA < charA) << eventsText(events);
}

// --- Clipboard ---------------------------------------------------------------------

TEST_F(SdlBackendTest, ClipboardRoundTripsWindows1252) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  // Contains €, é and a CR LF line end, three things that have another form in UTF-8 text with
  // plain newlines and must come back byte for byte.
  const std::string text = "50 \x80 caf\xE9\r\nnext";
  b().setClipboardText(text);
  EXPECT_EQ(b().clipboardText(), text);
}

TEST_F(SdlBackendTest, ClipboardCrossesToAnotherProgramAsUtf8) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  Child other({SDL_PROBE});
  other.send("show 600 400 50 50 00ff00");
  // Waits until the other program has its window before the clipboard is used.
  ASSERT_TRUE(other.readLine(10000));
  // Ours to theirs: they read while we keep answering the desktop's requests.
  b().setClipboardText("12\x80\r\n");
  other.send("clipboard");
  std::optional<std::string> reply;
  // An X selection is served by the program that owns it, so this process must keep handling
  // events while the other one reads. Blocking in readLine would leave both waiting; short pumps
  // with a 1 ms read alternate instead, for about two seconds at most.
  for (int i = 0; i < 100 && !reply; ++i) {
    pump(20);
    reply = other.readLine(1);
  }
  // The other program is an SDL backend too, so it hands back 1252: what crossed the
  // desktop was "12€\n" in UTF-8, and it converted that back.
  EXPECT_EQ(reply.value_or("(none)"), "clip 3132800d0a");
  // Theirs to ours: they own the selection now and answer while we read.
  other.send("setclipboard e937");
  ASSERT_EQ(other.readLine(5000).value_or(""), "ok");
  // The text was sent as the hex bytes e9 37. The literal is split because "\xE97" would be read
  // as one escape with three digits.
  EXPECT_EQ(b().clipboardText(), "\xE9" "7");
}

// --- Grab ------------------------------------------------------------------------------

TEST_F(SdlBackendTest, GrabKeepsThePointerInsideUntilReleased) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 100, 400, 300});
  xdo({"mousemove", "200", "200"});
  pump(100);
  b().setInputGrab(id);
  pump(200);
  // Asks for a place far outside the surface; the grab has to stop the pointer at the border.
  xdo({"mousemove", "900", "700"});
  pump(100);
  const std::string inside = testing_sdl::output({"xdotool", "getmouselocation"});
  // Right 400 and bottom 300 are exclusive, so (399, 299) is the last pixel inside. Just the start
  // of the line is compared, as xdotool prints more after the position.
  EXPECT_EQ(inside.rfind("x:399 y:299", 0), 0u) << inside;
  b().setInputGrab(std::nullopt);
  pump(100);
  xdo({"mousemove", "900", "700"});
  const std::string free = testing_sdl::output({"xdotool", "getmouselocation"});
  EXPECT_EQ(free.rfind("x:900 y:700", 0), 0u) << free;
}

TEST_F(SdlBackendTest, DestroyingTheGrabbingSurfaceReleasesTheGrab) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 100, 400, 300});
  xdo({"mousemove", "200", "200"});
  b().setInputGrab(id);
  pump(200);
  // Destroyed without a setInputGrab(std::nullopt) first: giving up the grab is left to the
  // backend here.
  b().destroySurface(id);
  pump(100);
  xdo({"mousemove", "900", "700"});
  const std::string free = testing_sdl::output({"xdotool", "getmouselocation"});
  EXPECT_EQ(free.rfind("x:900 y:700", 0), 0u) << free;
}

TEST_F(SdlBackendTest, GrabTakesClicksAndKeysFromOtherPrograms) {
  START_DISPLAY();
  const SurfaceId id = showPattern({0, 0, 300, 200});
  Child other({SDL_PROBE});
  other.send("show 500 400 200 150 00ff00");
  const auto shown = other.readLine(10000);
  ASSERT_TRUE(shown && shown->rfind("shown ", 0) == 0);
  // Asks the other program for its events and reads lines up to "end", or until one takes longer
  // than five seconds. Pointer motion is left out, because the test judges clicks and keys.
  const auto theirEvents = [&] {
    other.send("events");
    std::vector<std::string> lines;
    while (auto line = other.readLine(5000)) {
      if (*line == "end") break;
      if (line->rfind("MouseMove", 0) != 0) lines.push_back(*line);
    }
    return lines;
  };

  b().setInputGrab(id);
  pump(300);
  theirEvents();  // whatever happened before
  // The other program takes the focus and the user clicks and types over there.
  xdo({"windowfocus", shown->substr(6)});
  pump(300);
  // (600, 450) lies in the other program's window and well outside ours, so without the grab this
  // click would be theirs.
  xdo({"mousemove", "600", "450", "click", "1"});
  xdo({"key", "x"});
  // Half a second for the click and the key to arrive; both must show up here, not merely be
  // absent over there.
  const auto ours = pump(500);
  bool gotClick = false, gotKey = false;
  for (const auto& e : ours) {
    gotClick |= e.type == EventType::MouseDown;
    gotKey |= e.type == EventType::KeyDown && e.key == 'X';
  }
  EXPECT_TRUE(gotClick) << eventsText(ours);
  EXPECT_TRUE(gotKey) << eventsText(ours);
  const auto theirs = theirEvents();
  for (const auto& line : theirs) {
    EXPECT_TRUE(line.rfind("MouseDown", 0) != 0 && line.rfind("KeyDown", 0) != 0)
        << "the other program got input during the grab: " << line;
  }

  // Released: the other program gets its click again.
  b().setInputGrab(std::nullopt);
  pump(100);
  xdo({"mousemove", "600", "450", "click", "1"});
  std::vector<std::string> after;
  // Delivery to the other process takes a while, so it is asked repeatedly with pumps between, up
  // to 20 times.
  for (int i = 0; i < 20; ++i) {
    pump(50);
    for (auto& line : theirEvents()) after.push_back(line);
    if (!after.empty()) break;
  }
  bool theyClicked = false;
  // Screen position and button are part of the match, so some other click would not count.
  for (const auto& line : after) theyClicked |= line.rfind("MouseDown 600 450 left", 0) == 0;
  EXPECT_TRUE(theyClicked) << "after release the other program's click went missing";
}

// --- With a window manager ---------------------------------------------------------

TEST_F(SdlBackendTest, GrabKeepsTheProgramAboveOthers) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = b().createSurface({100, 100, 400, 300});
  Framebuffer red(300, 200, 0xFF0000);
  b().showSurface(id, true);
  b().present(id, red, red.bounds());
  pump(300);
  Child other({SDL_PROBE});
  other.send("show 200 150 300 200 00ff00");
  const auto shown = other.readLine(10000);
  ASSERT_TRUE(shown && shown->rfind("shown ", 0) == 0);
  // Both ways another program comes up: activating itself (which takes the focus from
  // ours), and a plain restack that leaves the focus where it is.
  const auto overlapAfterTheyRaise = [&] {
    other.send("raise");
    other.readLine(5000);
    pump(300);
    xdo({"windowraise", shown->substr(6)});
    pump(300);
    return x_->capture().at(250, 200);
  };
  // The baseline: it proves that the two ways of raising work, without which the check during the
  // grab would mean nothing. The pixel (250, 200) lies in both windows.
  ASSERT_EQ(overlapAfterTheyRaise(), 0x00FF00u) << "without a grab the other window comes to the top";
  b().setInputGrab(id);
  pump(400);
  // No raiseSurface call comes before this; taking the grab has to lift the window by itself.
  EXPECT_EQ(x_->capture().at(250, 200), 0xFF0000u) << "grabbing should bring ours to the top";
  EXPECT_EQ(overlapAfterTheyRaise(), 0xFF0000u) << "the other window got above ours during the grab";
  b().setInputGrab(std::nullopt);
  pump(200);
  // The same raise that failed during the grab must succeed now, so staying on top ends with the
  // grab.
  EXPECT_EQ(overlapAfterTheyRaise(), 0x00FF00u) << "ours stayed on top after the grab ended";
}

TEST_F(SdlBackendTest, CaptionDragsTheWindowAndReportsTheMove) {
  START_DISPLAY(withWindowManager());
  const Rect r{100, 100, 400, 300};
  const SurfaceId id = showPattern(r);
  // The rectangle is in surface coordinates: 20 rows from the top, on screen rows 100 to 119. The
  // press at (150, 110) falls inside.
  b().setCaptionRect(id, {0, 0, 300, 20});
  pump(300);
  const auto events = dragWithTheMouse({150, 110}, {10, 5}, 10);
  const InputEvent* moved = lastMoved(events, id);
  ASSERT_NE(moved, nullptr) << eventsText(events);
  // Ten steps of (10, 5) shift the window by (100, 50), from (100, 100) to (200, 150).
  EXPECT_EQ(moved->screen, (platform::Point{200, 150})) << eventsText(events);
  for (const auto& e : events) {
    EXPECT_TRUE(e.type != EventType::MouseDown && e.type != EventType::MouseUp)
        << "the caption drag reached the program as a click:\n" << eventsText(events);
  }
  pump(200);
  expectOnScreen(x_->capture(), fb_, r.offset(100, 50));
  // Below the caption a press is the program's.
  xdo({"mousemove", "300", "250", "click", "1"});
  // The window now covers (200, 150) to (500, 350), so the click at (300, 250) is surface point
  // (100, 100), below the 20 rows of the caption.
  const auto below = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseDown; }, 3000);
  ASSERT_FALSE(below.empty());
  EXPECT_EQ(below.back().type, EventType::MouseDown) << eventsText(below);
  EXPECT_EQ(below.back().screen, (platform::Point{300, 250}));
}

// The program's system-modal main window holds the grab; its message box on top of it
// still moves by its caption, and the program still holds the input afterwards. With a
// window manager the box gets the focus (and the grab follows it); without one the main
// window keeps both.
void SdlBackendTest::dragAMessageBoxDuringTheGrab() {
  const SurfaceId main = b().createSurface({100, 100, 700, 500});
  Framebuffer grey(600, 400, 0xC0C0C0);
  b().showSurface(main, true);
  b().present(main, grey, grey.bounds());
  // The main window takes the grab before the box exists, so the box has to become movable under a
  // grab already in force.
  b().setInputGrab(main);
  const Rect boxRect{250, 200, 550, 300};
  // fb_ now holds the box's picture; the main window stays plain grey, so the two cannot be mixed
  // up on screen.
  const SurfaceId box = showPattern(boxRect);
  b().setCaptionRect(box, {0, 0, 300, 20});
  pump(300);
  const auto events = dragWithTheMouse({300, 210}, {5, 8}, 10);
  const InputEvent* moved = lastMoved(events, box);
  ASSERT_NE(moved, nullptr) << eventsText(events);
  // Ten steps of (5, 8) move the box by (50, 80), from (250, 200) to (300, 280).
  EXPECT_EQ(moved->screen, (platform::Point{300, 280})) << eventsText(events);
  EXPECT_EQ(lastMoved(events, main), nullptr) << "the main window moved";
  expectOnScreen(x_->capture(), fb_, boxRect.offset(50, 80));
  // A click in the box is the program's, and afterwards the pointer still cannot get
  // out of the program's windows.
  xdo({"mousemove", "400", "350", "click", "1"});
  const auto click = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
  ASSERT_FALSE(click.empty());
  EXPECT_EQ(click.back().screen, (platform::Point{400, 350})) << eventsText(click);
  pump(100);
  xdo({"mousemove", "900", "700"});
  pump(100);
  int x = 0, y = 0;
  const std::string held = testing_sdl::output({"xdotool", "getmouselocation"});
  ASSERT_EQ(std::sscanf(held.c_str(), "x:%d y:%d", &x, &y), 2) << held;
  // The moved box, (300, 280) to (600, 380), lies wholly inside the main window. This check
  // therefore holds whichever of the two windows confines the pointer.
  EXPECT_TRUE((Rect{100, 100, 700, 500}.contains({x, y}))) << held;
}

TEST_F(SdlBackendTest, CaptionDragsAMessageBoxWhileTheMainWindowHoldsTheInput) {
  START_DISPLAY(withWindowManager());
  dragAMessageBoxDuringTheGrab();
}

TEST_F(SdlBackendTest, CaptionDragsAMessageBoxDuringTheGrabWithoutAWindowManager) {
  START_DISPLAY();
  dragAMessageBoxDuringTheGrab();
}

TEST_F(SdlBackendTest, WithoutCaptionAPressIsThePrograms) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = showPattern({100, 100, 400, 300});
  b().setCaptionRect(id, {0, 0, 300, 20});
  // An empty rectangle removes the caption set just before.
  b().setCaptionRect(id, {});  // taken away again
  pump(300);
  // Presses where the caption was and drags away from it. With the caption still in force this
  // would move the window, so a Moved event below means the removal had no effect.
  xdo({"mousemove", "150", "110", "mousedown", "1", "mousemove", "250", "200", "mouseup", "1"});
  const auto events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
  bool down = false;
  for (const auto& e : events) {
    down |= e.type == EventType::MouseDown;
    EXPECT_NE(e.type, EventType::Moved) << eventsText(events);
  }
  EXPECT_TRUE(down) << eventsText(events);
}

TEST_F(SdlBackendTest, WindowManagerCloseIsACloseRequest) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = showPattern({100, 100, 400, 300});
  // Puts the pointer over the window so that the key combination is meant for it.
  xdo({"mousemove", "200", "200"});
  pump(300);
  xdo({"key", "alt+F4"});  // openbox's close
  const auto events = collectUntil([](const InputEvent& e) { return e.type == EventType::CloseRequest; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, EventType::CloseRequest) << eventsText(events);
  EXPECT_EQ(events.back().surface, id);
  // The window stays until the program destroys it.
  pump(100);
  // The pattern has no black pixel, so anything but black here shows the window is still up: a
  // close request leaves the decision to the program.
  EXPECT_NE(x_->capture().at(200, 200), kBlack);
}

TEST_F(SdlBackendTest, BeepRingsTheDesktopBell) {
  START_DISPLAY();
  showPattern({100, 100, 200, 200});
  Child watch({BELL_WATCH});
  // The beep must wait for "ready"; a bell rung before the watcher listens would go unnoticed.
  ASSERT_EQ(watch.readLine(5000).value_or(""), "ready");
  EXPECT_FALSE(watch.readLine(200)) << "a bell before the beep";
  b().beep();
  EXPECT_EQ(watch.readLine(3000).value_or("(no bell)"), "bell");
}

TEST_F(SdlBackendTest, BeepFlashesTheWindowWhenAnotherProgramHasTheFocus) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 100, 200, 200});
  Child other({SDL_PROBE});
  other.send("show 500 400 50 50 00ff00");
  const auto shown = other.readLine(10000);
  ASSERT_TRUE(shown && shown->rfind("shown ", 0) == 0);
  xdo({"windowfocus", shown->substr(6)});
  pump(300);
  const std::string window = std::to_string(b().nativeWindow(id));
  // Zero would mean the surface has no native window, and xprop would have nothing to look at.
  ASSERT_NE(window, "0");
  // Runs xprop anew on each call, so it shows the hints as they are at that moment. Searching for
  // "rgency" matches the word with either a capital or a small first letter.
  const auto hints = [&] { return testing_sdl::output({"xprop", "-id", window, "WM_HINTS"}); };
  // The hint must be absent beforehand, or finding it after the beep would prove nothing.
  EXPECT_EQ(hints().find("rgency"), std::string::npos) << hints();
  b().beep();
  // Read straight after the beep with no pump between, so beep() itself has to get the hint to the
  // server.
  EXPECT_NE(hints().find("rgency"), std::string::npos) << hints();
}

}  // namespace
}  // namespace tavrin::sdl
