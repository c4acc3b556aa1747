// The whole program on the desktop backend, as a user meets it: started under a private
// Xvfb, it shows its window centred and holds the keys and clicks (the pointer stays
// free), hands a second start on the same display over, plots, survives many message
// boxes on a busy machine, scales on request, and ends with 0 on Close.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tavrin_app.h"
#include "tavrin/framebuffer.h"
#include "tavrin/headless.h"
#include "x_server.h"

namespace {

using tavrin::testing_sdl::Child;
using tavrin::testing_sdl::ServerOptions;
using tavrin::testing_sdl::waitUntil;
using tavrin::testing_sdl::XServer;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where the program puts its window on a 1024 × 768 screen, and its controls in it.
constexpr int kLeft = 1024 / 2 - 310, kTop = 768 / 2 - 156;
constexpr int kPlotX = kLeft + 61 + 40, kPlotY = kTop + 238 + 12;
constexpr int kCloseX = kLeft + 171 + 40, kCloseY = kTop + 238 + 12;
constexpr int kEntryX = kLeft + 111 + 40, kEntryY = kTop + 170 + 12;
constexpr uint32_t kActiveCaption = 0x000080;

// The program as `cmake --install` lays it out, with its picture beside it.
const fs::path kInstalled = TAVRIN_INSTALLED_BIN;
const std::string kProgram = (kInstalled / "tavrin").string();

std::string n(int v) { return std::to_string(v); }

class DesktopProgramTest : public tavrin::testing_sdl::ProgramTest {
 protected:
  DesktopProgramTest() : ProgramTest("/tmp/tavrin-desktop-test", 240) {}
  static ServerOptions withWindowManager() {
    ServerOptions o;
    o.windowManager = true;
    return o;
  }
  // The program's own leak suppressions are the layer's (for the libraries it draws
  // text with); libdbus, which SDL brings in, is added for sanitizer runs here.
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.push_back("XDG_RUNTIME_DIR=" + runtime_);
    extra.push_back(
        tavrin::testing_sdl::lsanOptions("print_suppressions=0:suppressions=" LSAN_SUPPRESSIONS));
    return extra;
  }

  static void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(tavrin::testing_sdl::run(argv), 0) << "xdotool " << args[0];
  }
  static std::string pointerLocation() {
    return tavrin::testing_sdl::output({"xdotool", "getmouselocation"});
  }
  // A window of that size at that place, as the X server has it, while `program` runs.
  static ::testing::AssertionResult windowShown(Child& program, const std::string& geometry,
                                                int timeoutMs = 20000) {
    return waitUntil(
        program,
        [&] {
          const std::string tree = tavrin::testing_sdl::output({"xwininfo", "-root", "-tree"});
          return tree.find("\"Tavrin\"") != std::string::npos &&
                 tree.find(geometry) != std::string::npos;
        },
        timeoutMs);
  }
  // The main window is there, and the program holds the keys and clicks. A window
  // manager frames the window just after it is shown, which ends the server's hold for a
  // moment (the program takes it again at once): held five times running is settled.
  static ::testing::AssertionResult mainWindowShown(Child& program) {
    int running = 0;
    auto shown = windowShown(program, "622x321+" + n(kLeft) + "+" + n(kTop));
    if (!shown) return shown << "(no 622 x 321 window at (" << kLeft << ", " << kTop << "))";
    auto held = waitUntil(program, [&] {
      running = tavrin::testing_sdl::run({INPUT_HELD}) == 0 ? running + 1 : 0;
      return running == 5;
    });
    if (!held) held << "(the window shows, but the program does not hold the input)";
    return held;
  }
  // The message box's X window, "" while there is none.
  static std::string rangeErrorBox() {
    std::string id = tavrin::testing_sdl::output({"xdotool", "search", "--name", "^Range Error$"});
    id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
    return id;
  }
  int pixelsOf(uint32_t colour, int left, int top, int right, int bottom, int scale = 1) const {
    const auto shot = x_->capture();
    int n = 0;
    for (int y = top * scale; y < bottom * scale; ++y)
      for (int x = left * scale; x < right * scale; ++x) n += shot.at(x, y) == colour;
    return n;
  }
  int redPixelsInTheChart(int scale = 1) const {
    return pixelsOf(0xFF0000, kLeft + 336, kTop + 50, kLeft + 336 + 256, kTop + 50 + 220, scale);
  }
  bool boxShowing() const { return pixelsOf(kActiveCaption, 0, 0, 1024, 768) > 2000; }

  // Makes the entry say something that is no number and plots: the Range Error box.
  void openTheRangeErrorBox(Child& program) {
    xdo({"mousemove", n(kEntryX), n(kEntryY), "click", "1"});
    xdo({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    xdo({"type", "--delay", "20", "abc"});
    xdo({"mousemove", n(kPlotX), n(kPlotY), "click", "1"});
    ASSERT_TRUE(waitUntil(program, [&] { return !rangeErrorBox().empty() && boxShowing(); }))
        << "no Range Error box";
  }
  // Ends the program by its Close button: exit status 0, nothing on stderr.
  void closeByTheCloseButton(Child& program, int scale = 1) {
    xdo({"mousemove", n(kCloseX * scale), n(kCloseY * scale), "click", "1"});
    std::string out, err;
    EXPECT_EQ(program.wait(20000, &out, &err), 0) << err;
    EXPECT_EQ(err, "");
  }
};

TEST_F(DesktopProgramTest, ShowsItsWindowHoldsTheInputPlotsAndClosesWithZero) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  ASSERT_TRUE(waitUntil(program, [&] {
    return x_->capture().at(kLeft + 336 + 128, kTop + 50 + 110) == 0xFFFFFF;
  })) << "the chart area is not white";
  auto shot = x_->capture();
  EXPECT_EQ(shot.at(kLeft - 1, kTop), 0x000000u) << "nothing outside the window";
  EXPECT_EQ(redPixelsInTheChart(), 0);

  // System-modal, yet the pointer goes where the user moves it.
  xdo({"mousemove", "1000", "700"});
  EXPECT_EQ(pointerLocation().rfind("x:1000 y:700", 0), 0u) << pointerLocation();

  // The entry box has the focus: type and plot; the whole curve is there after its
  // 70 generations of 85 ms.
  xdo({"mousemove", n(kEntryX), n(kEntryY)});
  xdo({"type", "--delay", "40", "50"});
  xdo({"mousemove", n(kPlotX), n(kPlotY), "click", "1"});
  EXPECT_TRUE(waitUntil(
      program, [&] { return redPixelsInTheChart() > 100; }, 30000))
      << "no fitness curve";
  EXPECT_GT(pixelsOf(0x000000, kLeft + 50, kTop + 56, kLeft + 250, kTop + 200), 400)
      << "no instruction texts over the picture";

  // A bad entry brings up the Range Error box (the one window with a dark-blue caption);
  // Enter closes it and the curve is still there.
  openTheRangeErrorBox(program);
  xdo({"key", "Return"});
  EXPECT_TRUE(waitUntil(program, [&] { return rangeErrorBox().empty() && !boxShowing(); }))
      << "the box did not close";
  EXPECT_TRUE(waitUntil(program, [&] { return redPixelsInTheChart() > 100; }))
      << "the curve was not repainted";

  closeByTheCloseButton(program);
  for (const auto& entry : fs::directory_iterator(runtime_)) {
    EXPECT_NE(entry.path().extension(), ".sock") << "the socket outlived the program";
  }
  xdo({"mousemove", "10", "10", "click", "1"});
  EXPECT_EQ(pointerLocation().rfind("x:10 y:10", 0), 0u) << pointerLocation();
}

// What the desktop shows of the window is what the headless backend snapshots, pixel for
// pixel: the core draws into the pixels the window is put from, as it draws into its own.
TEST_F(DesktopProgramTest, ItsWindowShowsWhatTheHeadlessBackendSnapshots) {
  namespace h = tavrin::headless;
  tavrin::testing::Image want;
  {
    h::VirtualDesktop desktop;
    desktop.screenWidth = 1024;
    desktop.screenHeight = 768;
    desktop.moduleFileName = fs::canonical(kProgram).string();  // the picture beside it
    h::Session session(desktop);
    h::at(1, [&] {
      want = h::snapshotWindow(MainWindow);
      h::clickWindow(GetDlgItem(MainWindow, IDCANCEL));
    });
    ASSERT_EQ(h::runWinMain(), 0);
  }
  ASSERT_EQ(want.width, 622);
  ASSERT_NO_FATAL_FAILURE(startServer());
  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  // The entry box's caret blinks: the two agree while it shows.
  int x = 0, y = 0;
  auto same = [&] {
    const auto shot = x_->capture();
    for (y = 0; y < want.height; ++y)
      for (x = 0; x < want.width; ++x)
        if (shot.at(kLeft + x, kTop + y) != want.at(x, y)) return false;
    return true;
  };
  EXPECT_TRUE(waitUntil(program, same))
      << "first difference at window pixel (" << x << ", " << y << "): the desktop shows "
      << std::hex << x_->capture().at(kLeft + x, kTop + y) << ", headless " << want.at(x, y);
  closeByTheCloseButton(program);
}

// With a window manager, as on a desktop: while Tavrin is open the pointer moves over
// another program's window, and a click there reaches nothing; once Tavrin is gone the
// same click reaches it.
TEST_F(DesktopProgramTest, OtherProgramsGetNoClicksWhileItIsOpenButThePointerIsFree) {
  ASSERT_NO_FATAL_FAILURE(startServer(withWindowManager()));
  Child other({SDL_PROBE});
  other.send("show 20 20 120 80 00ff00");
  ASSERT_EQ(other.readLine(20000).value_or("").rfind("shown ", 0), 0u);
  const auto theirClicks = [&] {
    other.send("events");
    std::vector<std::string> clicks;
    while (auto line = other.readLine(5000)) {
      if (*line == "end") break;
      if (line->rfind("MouseDown", 0) == 0) clicks.push_back(*line);
    }
    return clicks;
  };

  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  xdo({"mousemove", "60", "50"});
  EXPECT_EQ(pointerLocation().rfind("x:60 y:50", 0), 0u)
      << "the pointer is held: " << pointerLocation();
  xdo({"click", "1"});
  xdo({"key", "5"});  // typed into Tavrin's entry, wherever the pointer is
  closeByTheCloseButton(program);

  // The server handles input in order: a click after Tavrin ended that arrives is the
  // proof that the earlier one would have arrived before it.
  xdo({"mousemove", "70", "60", "click", "1"});
  std::vector<std::string> clicks;
  EXPECT_TRUE(waitUntil(other, [&] {
    for (auto& c : theirClicks()) clicks.push_back(c);
    return !clicks.empty();
  }));
  EXPECT_EQ(clicks, std::vector<std::string>{"MouseDown 70 60 left mods 0"});
}

// Alt+F4 is the program's while it holds the input, and closes its active window as
// Windows did: first the Range Error box, then the program, which ends with 0.
TEST_F(DesktopProgramTest, AltF4ClosesTheBoxThenTheProgram) {
  ASSERT_NO_FATAL_FAILURE(startServer(withWindowManager()));
  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  openTheRangeErrorBox(program);
  xdo({"key", "alt+F4"});
  ASSERT_TRUE(waitUntil(program, [&] { return rangeErrorBox().empty(); }))
      << "Alt+F4 left the box open";
  xdo({"key", "alt+F4"});
  std::string out, err;
  EXPECT_EQ(program.wait(20000, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
}

// Keys typed the moment the message box closes reach the program: Enter closes the box,
// which gives the focus back to the Plot button, and Space right behind it presses that
// button again, which opens a new box.
TEST_F(DesktopProgramTest, KeysTypedRightAfterTheBoxClosesAreNotLost) {
  ASSERT_NO_FATAL_FAILURE(startServer(withWindowManager()));
  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  openTheRangeErrorBox(program);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string box = rangeErrorBox();
    ASSERT_FALSE(box.empty());
    // Where the pointer is does not matter: the keys are the program's.
    xdo({"mousemove", round % 2 ? "1000" : "400", round % 2 ? "700" : "470"});
    xdo({"key", "--delay", "10", "Return", "space"});
    std::string next;
    EXPECT_TRUE(waitUntil(program, [&] {
      next = rangeErrorBox();
      return !next.empty() && next != box && boxShowing();
    })) << "the Space was lost";
  }
  xdo({"key", "Return"});
  ASSERT_TRUE(waitUntil(program, [&] { return rangeErrorBox().empty(); }));
  closeByTheCloseButton(program);
}

// Many message boxes, opened and closed while every core is busy three times over: each
// window the program destroys is gone before anything else names it, and no X error
// ends the program.
TEST_F(DesktopProgramTest, ManyMessageBoxesOnABusyMachineEndWithZero) {
  ASSERT_NO_FATAL_FAILURE(startServer(withWindowManager()));
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
  std::vector<std::unique_ptr<Child>> busy;
  busy.reserve(3 * size_t(cores));
  for (int i = 0; i < 3 * cores; ++i)
    busy.push_back(
        std::make_unique<Child>(std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
  struct EndBusy {
    std::vector<std::unique_ptr<Child>>& busy;
    ~EndBusy() {
      for (auto& b : busy) b->kill(SIGKILL);
      busy.clear();
    }
  } endBusy{busy};

  Child program({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(program));
  openTheRangeErrorBox(program);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string box = rangeErrorBox();
    xdo({"key", "Return"});
    ASSERT_TRUE(waitUntil(
        program, [&] { return rangeErrorBox() != box; }, 30000))
        << "the box did not close";
    xdo({"mousemove", n(kPlotX), n(kPlotY), "click", "1"});
    ASSERT_TRUE(waitUntil(
        program, [&] { return !rangeErrorBox().empty(); }, 30000))
        << "no new box";
  }
  xdo({"key", "Return"});
  ASSERT_TRUE(waitUntil(
      program, [&] { return rangeErrorBox().empty(); }, 30000));
  xdo({"mousemove", n(kCloseX), n(kCloseY), "click", "1"});
  std::string out, err;
  EXPECT_EQ(program.wait(60000, &out, &err), 0) << err;
  EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
  EXPECT_EQ(err.find("X error"), std::string::npos) << err;
}

TEST_F(DesktopProgramTest, SecondStartEndsWithZeroAndLeavesTheFirstRunning) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  Child first({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(first));
  const auto start = Clock::now();
  Child second({kProgram}, env());
  std::string err;
  EXPECT_EQ(second.wait(20000, nullptr, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  // Still one window, and the first still answers: Close ends it.
  const std::string tree = tavrin::testing_sdl::output({"xwininfo", "-root", "-tree"});
  size_t windows = 0;
  for (size_t pos = tree.find("622x321"); pos != std::string::npos;
       pos = tree.find("622x321", pos + 1))
    ++windows;
  EXPECT_EQ(windows, 1u) << tree;
  closeByTheCloseButton(first);
}

// One instance per user and display: a shared account started on a second display gets
// a window of its own there.
TEST_F(DesktopProgramTest, SecondStartOnAnotherDisplayOpensItsOwnWindowThere) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  const std::string firstDisplay = x_->display();
  Child first({kProgram}, env());
  ASSERT_TRUE(mainWindowShown(first));
  std::string why;
  auto other = XServer::start({}, why);  // DISPLAY now names the other one
  ASSERT_TRUE(other) << why;
  Child second({kProgram}, env());
  EXPECT_TRUE(mainWindowShown(second)) << "no window on the second display";
  xdo({"mousemove", n(kCloseX), n(kCloseY), "click", "1"});
  std::string err;
  EXPECT_EQ(second.wait(20000, nullptr, &err), 0) << err;
  other.reset();  // DISPLAY is the first display again
  ASSERT_EQ(std::string(std::getenv("DISPLAY")), firstDisplay);
  closeByTheCloseButton(first);
}

// TAVRIN_SCALE=2 doubles the window on screen; the program still works in its own
// coordinates, so its entry, Plot and Close are where they show.
TEST_F(DesktopProgramTest, ScaledByTwoItsWindowIsTwiceAsLargeAndItsControlsWork) {
  ServerOptions large;
  large.width = 2048;
  large.height = 1536;
  ASSERT_NO_FATAL_FAILURE(startServer(large));
  Child program({kProgram}, env({"TAVRIN_SCALE=2"}));
  ASSERT_TRUE(windowShown(program, "1244x642+" + n(2 * kLeft) + "+" + n(2 * kTop)));
  xdo({"mousemove", n(2 * kEntryX), n(2 * kEntryY), "click", "1"});
  xdo({"key", "End", "BackSpace", "BackSpace", "BackSpace"});
  xdo({"type", "--delay", "40", "50"});
  xdo({"mousemove", n(2 * kPlotX), n(2 * kPlotY), "click", "1"});
  EXPECT_TRUE(waitUntil(
      program, [&] { return redPixelsInTheChart(2) > 200; }, 30000))
      << "no fitness curve";
  closeByTheCloseButton(program, 2);
}

TEST_F(DesktopProgramTest, InstallPutsThePictureBesideTheProgram) {
  EXPECT_TRUE(fs::exists(fs::canonical(kProgram).parent_path() / "BKGND.BMP"));
  EXPECT_TRUE(fs::exists(kInstalled / "tavrin-sim"));
  EXPECT_TRUE(fs::exists(kInstalled.parent_path() / "share/applications/tavrin.desktop"));
  EXPECT_TRUE(
      fs::exists(kInstalled.parent_path() / "share/icons/hicolor/scalable/apps/tavrin.svg"));
}

TEST_F(DesktopProgramTest, WithoutItsPictureItSaysSoAndEndsWithOne) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  fs::path alone = fs::path(runtime_) / "bin";
  fs::create_directories(alone);
  fs::copy_file(kProgram, alone / "tavrin");
  Child program({(alone / "tavrin").string()}, env());
  std::string out, err;
  EXPECT_EQ(program.wait(20000, &out, &err), 1) << err;
  EXPECT_NE(err.find((alone / "BKGND.BMP").string()), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(out, "");
}

// Without a display there is one line to read, Tavrin's own, whatever else the session
// lacks.
TEST(DesktopProgramWithoutDisplay, SaysItNeedsOneInOneLineAndEndsWithOne) {
  for (const char* runtime : {"XDG_RUNTIME_DIR=/tmp", "-XDG_RUNTIME_DIR"}) {
    SCOPED_TRACE(runtime);
    // Under LeakSanitizer, its report of suppressions used would be more lines on stderr.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    Child program({kProgram},
                  {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER", runtime,
                   std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                       "print_suppressions=0:suppressions=" LSAN_SUPPRESSIONS});
    std::string out, err;
    EXPECT_EQ(program.wait(20000, &out, &err), 1) << err;
    EXPECT_NE(err.find("display"), std::string::npos) << err;
    EXPECT_NE(err.find("xvfb-run"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
