// The SDL backend's surfaces and waits against a real X server: what a surface shows and
// where, the screen, the clock, waiting without spinning and the single-instance wake.
#include "sdl_backend_fixture.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_text.h"
#include "single_instance.h"
#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/sdl_backend.h"
#include "x_server.h"

namespace tavrin::sdl {
namespace {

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
  EXPECT_EQ(shot.at(r.right, r.top), kBlack);
  EXPECT_EQ(shot.at(r.left, r.top - 1), kBlack);
  EXPECT_EQ(shot.at(r.left, r.bottom), kBlack);
}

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
  Framebuffer both = red;
  for (int y = dirty.top; y < dirty.bottom; ++y)
    for (int x = dirty.left; x < dirty.right; ++x) both.row(y)[x] = 0x0000FF;
  EXPECT_TRUE(pumpUntil([&] { return shows(both, r); }));
  const Screenshot shot = x_->capture();
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint32_t want = dirty.contains({x, y}) ? 0x0000FFu : 0xFF0000u;
      ASSERT_EQ(shot.at(r.left + x, r.top + y), want) << "surface pixel (" << x << ", " << y << ")";
    }
  }
}

// At scale 1 on a 24-bit X server the backend lends the pixels it puts on the window: what
// is drawn there shows when presented, with nothing copied, until the surface is resized,
// which lends new pixels of the new size.
TEST_F(SdlBackendTest, LentPixelsAreWhatTheWindowShows) {
  START_DISPLAY();
  Rect r{40, 30, 140, 90};
  const SurfaceId id = b().createSurface(r);
  for (const Rect next : {Rect{40, 30, 140, 90}, Rect{60, 50, 230, 100}}) {
    SCOPED_TRACE(next.width());
    if (next != r) b().placeSurface(id, r = next);
    const platform::Backend::LentPixels lent = b().surfacePixels(id);
    ASSERT_NE(lent.rows, nullptr);
    ASSERT_EQ(lent.size, (platform::Size{r.width(), r.height()}));
    Framebuffer drawn;
    drawn.lend(lent.rows, lent.stride, r.width(), r.height(), 0xFFFFFF);
    const Framebuffer want = pattern(r.width(), r.height());
    for (int y = 0; y < want.height; ++y)
      std::copy(want.row(y), want.row(y) + want.width, drawn.row(y));
    b().showSurface(id, true);
    b().present(id, drawn, drawn.bounds());
    EXPECT_TRUE(pumpUntil([&] { return shows(want, r); }));
    // Drawn into the lent pixels after a present: shown by the next one.
    drawn.row(5)[7] = 0x00FF00;
    b().present(id, drawn, {7, 5, 8, 6});
    EXPECT_TRUE(pumpUntil([&] { return pixelIs(r.left + 7, r.top + 5, 0x00FF00); }));
    EXPECT_EQ(x_->capture().at(r.left + 8, r.top + 5), want.at(8, 5));
  }
}

TEST_F(SdlBackendTest, AScaledSurfaceLendsNoPixels) {
  Options options;
  options.scale = 2;
  START_DISPLAY({}, options);
  const SurfaceId id = b().createSurface({0, 0, 50, 40});
  EXPECT_EQ(b().surfacePixels(id).rows, nullptr) << "the core's pixels are not the window's";
  EXPECT_EQ(b().surfacePixels(999).rows, nullptr);
}

TEST_F(SdlBackendTest, FramePresentedWhileHiddenShowsWhenShown) {
  START_DISPLAY();
  const Rect r{300, 300, 400, 380};
  const SurfaceId id = b().createSurface(r);
  fb_ = pattern(100, 80);
  b().present(id, fb_, fb_.bounds());  // returns once the server has it
  EXPECT_EQ(x_->capture().at(350, 340), kBlack) << "a hidden surface is on screen";
  b().showSurface(id, true);
  EXPECT_TRUE(pumpUntil([&] { return shows(fb_, r); }));
  expectOnScreen(x_->capture(), fb_, r);
}

TEST_F(SdlBackendTest, HideAndDestroyTakeTheSurfaceOffScreen) {
  START_DISPLAY();
  const SurfaceId a = showPattern({10, 10, 110, 60});
  const SurfaceId c = showPattern({200, 10, 300, 60});
  b().showSurface(a, false);
  b().destroySurface(c);
  EXPECT_TRUE(pumpUntil([&] { return pixelIs(50, 30, kBlack) && pixelIs(250, 30, kBlack); }));
  const Screenshot shot = x_->capture();
  EXPECT_EQ(shot.at(50, 30), kBlack);
  EXPECT_EQ(shot.at(250, 30), kBlack);
  // A destroyed or unknown surface is ignored, not a crash.
  b().present(c, fb_, fb_.bounds());
  b().showSurface(999, true);
  b().placeSurface(999, {0, 0, 5, 5});
  b().destroySurface(999);
}

TEST_F(SdlBackendTest, MoveSurfaceMovesAndResizes) {
  START_DISPLAY();
  const SurfaceId id = showPattern({10, 10, 110, 60});
  const Rect moved{400, 300, 400 + 250, 300 + 120};
  b().placeSurface(id, moved);
  fb_ = pattern(250, 120);
  // After a resize the window's pixels are new: the backend copies the whole frame
  // even though the program says only a corner changed.
  b().present(id, fb_, {0, 0, 5, 5});
  EXPECT_TRUE(pumpUntil([&] { return shows(fb_, moved); }));
  const Screenshot shot = x_->capture();
  expectOnScreen(shot, fb_, moved);
  EXPECT_EQ(shot.at(50, 30), kBlack) << "still drawn at the old place";
}

TEST_F(SdlBackendTest, UncoveredSurfaceIsRepaintedAndReported) {
  START_DISPLAY();
  const Rect r{100, 100, 300, 250};
  const SurfaceId id = showPattern(r);
  Child other({SDL_PROBE});
  other.send("show 150 150 100 50 00ff00");
  const auto shown = other.readLine(10000);
  ASSERT_TRUE(shown && shown->rfind("shown ", 0) == 0) << shown.value_or("(nothing)");
  ASSERT_TRUE(pumpUntil([&] { return pixelIs(160, 160, 0x00FF00); }))
      << "the other window should cover ours";
  xdo({"windowunmap", shown->substr(6)});
  const auto events = collectUntil(
      [&](const InputEvent& e) { return e.type == EventType::Expose && e.surface == id; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, EventType::Expose) << eventsText(events);
  expectOnScreen(x_->capture(), fb_, r);
}

TEST_F(SdlBackendTest, NoGlStackIsLoaded) {
  // Not even when the environment asks SDL for an accelerated window surface.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
  START_DISPLAY();
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  showPattern({0, 0, 622, 321});
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int mapped = 0;
  while (std::getline(maps, line)) {
    ++mapped;
    for (const char* gl : {"libGL", "libEGL", "libGLX", "libOpenGL", "libGLdispatch", "_dri.so"}) {
      EXPECT_EQ(line.find(gl), std::string::npos) << line;
    }
  }
  EXPECT_GT(mapped, 0);
}

// --- Screen, clock, waiting ----------------------------------------------------

// What the program sees of the screen: the display's size, divided by the scale at which
// it shows its windows there.
TEST_F(SdlBackendTest, ScreenSizeIsTheDisplaysOverTheScale) {
  struct Case {
    int width, height, requested;
    int scale;
    platform::Size seen;
  };
  for (const Case& c : {Case{800, 600, 0, 1, {800, 600}}, Case{1920, 1080, 0, 1, {1920, 1080}},
                        Case{2560, 1440, 0, 2, {1280, 720}}, Case{1024, 768, 2, 2, {512, 384}}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " asked " +
                 std::to_string(c.requested));
    ServerOptions server;
    server.width = c.width;
    server.height = c.height;
    Options options;
    options.scale = c.requested;
    START_DISPLAY(server, options);
    EXPECT_EQ(b().scale(), c.scale);
    EXPECT_EQ(b().screenSize(), c.seen);
    TearDown();
  }
}

// Scaled, each of the program's pixels is a square of screen pixels, and the mouse
// arrives in the program's own coordinates.
TEST_F(SdlBackendTest, ScaledSurfaceShowsEachPixelTwiceOverAndTakesClicksInPlace) {
  Options options;
  options.scale = 2;
  START_DISPLAY({}, options);
  const Rect r{50, 40, 150, 120};
  const SurfaceId id = b().createSurface(r);
  fb_ = pattern(r.width(), r.height());
  b().showSurface(id, true);
  b().present(id, fb_, fb_.bounds());
  Framebuffer doubled(200, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) doubled.row(y)[x] = fb_.at(x / 2, y / 2);
  EXPECT_TRUE(pumpUntil([&] { return shows(doubled, {100, 80, 300, 240}); }));
  expectOnScreen(x_->capture(), doubled, {100, 80, 300, 240});
  // A dirty rectangle is copied scaled too.
  Framebuffer red = fb_;
  for (int y = 10; y < 20; ++y)
    for (int x = 30; x < 40; ++x) red.row(y)[x] = 0xFF0000;
  b().present(id, red, {30, 10, 40, 20});
  EXPECT_TRUE(pumpUntil([&] {
    return pixelIs(100 + 60, 80 + 20, 0xFF0000) && pixelIs(100 + 79, 80 + 39, 0xFF0000);
  }));
  EXPECT_EQ(x_->capture().at(100 + 80, 80 + 40), doubled.at(80, 40))
      << "beyond the dirty rectangle";

  xdo({"mousemove", std::to_string(100 + 2 * 10 + 1), std::to_string(80 + 2 * 20 + 1), "click",
       "1"});
  const auto events =
      collectUntil([](const InputEvent& e) { return e.type == EventType::MouseDown; }, 5000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(describe(events.back()), "MouseDown 60 60 left mods 0") << eventsText(events);
}

// The desktop's tick count is the system's monotonic clock in whole milliseconds: each
// reading lies between two readings of CLOCK_MONOTONIC taken around it, whatever time
// passes between one reading and the next.
TEST_F(SdlBackendTest, TickCountIsTheMonotonicClockInMilliseconds) {
  START_DISPLAY();
  const auto monotonicMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
  };
  const auto bracketed = [&](const char* when) {
    const uint32_t before = monotonicMs();
    const uint32_t tick = b().tickCount();
    const uint32_t after = monotonicMs();
    // Modulo 2^32, as the tick count wraps.
    EXPECT_LE(uint32_t(tick - before), uint32_t(after - before))
        << when << ": tick " << tick << " outside [" << before << ", " << after << "]";
    return tick;
  };
  const uint32_t first = bracketed("at start");
  showPattern({0, 0, 100, 100});  // round trips to the server: real time passes
  const uint32_t second = bracketed("after a surface showed");
  EXPECT_GT(int32_t(second - first), 0);
}

TEST_F(SdlBackendTest, WaitReturnsAtTheDeadlineWithoutSpinning) {
  START_DISPLAY();
  showPattern({0, 0, 100, 100});
  std::vector<InputEvent> events;
  b().pollEvents(events);
  events.clear();
  const double cpu0 = cpuMs();
  const long sleeps0 = sleeps();
  const auto start = Clock::now();
  const uint32_t deadline = b().tickCount() + 500;
  b().waitEvents(deadline, events);
  const int waited = msSince(start);
  const double cpu = cpuMs() - cpu0;
  EXPECT_LT(sleeps() - sleeps0, 20) << "the wait polled";
  EXPECT_TRUE(events.empty()) << eventsText(events);
  EXPECT_GE(int32_t(b().tickCount() - deadline), 0) << "returned before the deadline";
  EXPECT_LT(waited, 1500);
  EXPECT_LT(cpu, 30.0) << "an idle wait of 500 ms burnt " << cpu << " ms of CPU";
}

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

TEST_F(SdlBackendTest, DeadlineInThePastReturnsAtOnce) {
  START_DISPLAY();
  std::vector<InputEvent> events;
  const auto start = Clock::now();
  b().waitEvents(b().tickCount() - 10, events);
  b().pollEvents(events);
  EXPECT_LT(msSince(start), 150);  // no wait at all, with room for a busy machine
}

TEST_F(SdlBackendTest, WaitWithoutDeadlineSleepsUntilInput) {
  START_DISPLAY();
  showPattern({0, 0, 200, 200});
  std::vector<InputEvent> events;
  b().pollEvents(events);
  events.clear();
  // The mouse moves once this process sleeps in a poll (the wait, all going well).
  const std::string self = std::to_string(getpid());
  Child later({"sh", "-c",
               "until grep -qs poll /proc/" + self +
                   "/wchan; do sleep 0.01; done; xdotool mousemove 50 60"});
  const long sleeps0 = sleeps();
  const double cpu0 = cpuMs();
  b().waitEvents(std::nullopt, events);
  const double cpu = cpuMs() - cpu0;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].type, EventType::MouseMove) << eventsText(events);
  EXPECT_LT(cpu, 30.0) << "waiting for input burnt " << cpu << " ms of CPU";
  EXPECT_LT(sleeps() - sleeps0, 20) << "the wait polled";
}

// A first instance sleeps like any other until a second start connects, and then wakes
// at once.
TEST_F(SdlBackendTest, ListeningForASecondStartKeepsTheWaitIdleAndWakesItPromptly) {
  char pattern[] = "/tmp/tavrin-sdl-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  SingleInstanceOptions listenerOptions;
  listenerOptions.runtimeDir = runtime;
  listenerOptions.display = ":test";
  SingleInstance listener(listenerOptions);
  ASSERT_EQ(listener.role(), SingleInstance::Role::First) << listener.reason();
  START_DISPLAY();
  b().listenForSecondStarts(&listener);
  showPattern({0, 0, 100, 100});
  std::vector<InputEvent> events;
  b().pollEvents(events);
  events.clear();

  // The second start waits for a byte on the pipe before it connects.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(2);
    SingleInstance second(listenerOptions);
    _exit(second.requestRaise(5000) ? 0 : 1);
  }
  close(go[0]);

  const double cpu0 = cpuMs();
  const long sleeps0 = sleeps();
  b().waitEvents(b().tickCount() + 1000, events);
  const double idleCpu = cpuMs() - cpu0;
  EXPECT_LT(sleeps() - sleeps0, 5) << "the listening wait woke up by itself";
  EXPECT_TRUE(events.empty()) << eventsText(events);
  EXPECT_LT(idleCpu, 30.0) << "a listening wait of 1 s burnt " << idleCpu << " ms of CPU";

  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  const auto start = Clock::now();
  b().waitEvents(b().tickCount() + 20000, events);
  const int waited = msSince(start);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(runtime);
  ASSERT_EQ(events.size(), 1u) << eventsText(events);
  EXPECT_EQ(events[0].type, EventType::RaiseRequest);
  EXPECT_LT(waited, 10000) << "the wait did not end with the second start's request";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start got no answer";
}

TEST_F(SdlBackendTest, RaiseBringsASurfaceAboveTheProgramsOthers) {
  START_DISPLAY();
  const SurfaceId lower = b().createSurface({100, 100, 300, 300});
  const SurfaceId upper = b().createSurface({200, 200, 400, 400});
  Framebuffer red(200, 200, 0xFF0000), blue(200, 200, 0x0000FF);
  b().showSurface(lower, true);
  b().present(lower, red, red.bounds());
  b().showSurface(upper, true);
  b().present(upper, blue, blue.bounds());
  ASSERT_TRUE(pumpUntil([&] { return pixelIs(250, 250, 0x0000FF) && pixelIs(150, 150, 0xFF0000); }))
      << "the later window should start on top";
  b().raiseSurface(lower);
  EXPECT_TRUE(pumpUntil([&] { return pixelIs(250, 250, 0xFF0000); }));
}

TEST_F(SdlBackendTest, PollEventsDoesNotWait) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  std::vector<InputEvent> events;
  const auto start = Clock::now();
  for (int i = 0; i < 10; ++i) b().pollEvents(events);
  EXPECT_LT(msSince(start), 150);  // no wait at all, with room for a busy machine
}

}  // namespace
}  // namespace tavrin::sdl
