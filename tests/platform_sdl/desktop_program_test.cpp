// The whole program on the desktop backend, as a user meets it: started under a private
// Xvfb, it shows its window centred and holds the input, hands a second start over,
// plots, and ends with 0 on Close.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "x_server.h"

namespace {

using tavrin::testing_sdl::Child;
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

class DesktopProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavrin::testing_sdl::installWatchdog(120);
    char pattern[] = "/tmp/tavrin-desktop-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    chmod(runtime_.c_str(), 0700);
    std::string why;
    x_ = XServer::start({}, why);
    if (!x_) GTEST_SKIP() << why;
  }
  void TearDown() override {
    x_.reset();
    fs::remove_all(runtime_);
  }
  // The program's own leak suppressions are the layer's (for the libraries it draws
  // text with); libdbus, which SDL brings in, is added for sanitizer runs here.
  std::vector<std::string> env() const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return {"XDG_RUNTIME_DIR=" + runtime_,
            std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                "print_suppressions=0:suppressions=" LSAN_SUPPRESSIONS};
  }

  static void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(tavrin::testing_sdl::run(argv), 0) << "xdotool " << args[0];
  }
  // The program's window as the X server has it, once it is there.
  static bool windowShown(int timeoutMs) {
    const std::string place = "622x321+" + std::to_string(kLeft) + "+" + std::to_string(kTop);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
      const std::string tree = tavrin::testing_sdl::output({"xwininfo", "-root", "-tree"});
      if (tree.find("\"Tavrin\"") != std::string::npos && tree.find(place) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int pixelsOf(uint32_t colour, int left, int top, int right, int bottom) const {
    const auto shot = x_->capture();
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += shot.at(x, y) == colour;
    return n;
  }
  int redPixelsInTheChart() const {
    const auto shot = x_->capture();
    int red = 0;
    for (int y = kTop + 50; y < kTop + 50 + 220; ++y) {
      for (int x = kLeft + 336; x < kLeft + 336 + 256; ++x) red += shot.at(x, y) == 0xFF0000;
    }
    return red;
  }

  std::string runtime_;
  std::unique_ptr<XServer> x_;
};

TEST_F(DesktopProgramTest, ShowsItsWindowHoldsTheInputPlotsAndClosesWithZero) {
  Child program({kProgram}, env());
  ASSERT_TRUE(windowShown(10000)) << "no 622 x 321 window at (" << kLeft << ", " << kTop << ")";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto shot = x_->capture();
  EXPECT_EQ(shot.at(kLeft + 336 + 128, kTop + 50 + 110), 0xFFFFFFu) << "the chart area is white";
  EXPECT_EQ(shot.at(kLeft - 1, kTop), 0x000000u) << "nothing outside the window";
  EXPECT_EQ(redPixelsInTheChart(), 0);

  // System-modal, yet the pointer goes where the user moves it.
  xdo({"mousemove", "1000", "700"});
  const std::string where = tavrin::testing_sdl::output({"xdotool", "getmouselocation"});
  EXPECT_EQ(where.rfind("x:1000 y:700", 0), 0u) << where;

  // The entry box has the focus: type and plot.
  xdo({"mousemove", std::to_string(kEntryX), std::to_string(kEntryY)});
  xdo({"type", "--delay", "40", "50"});
  xdo({"mousemove", std::to_string(kPlotX), std::to_string(kPlotY), "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(7500));  // 70 generations of 85 ms
  EXPECT_GT(redPixelsInTheChart(), 100) << "no fitness curve";
  EXPECT_GT(pixelsOf(0x000000, kLeft + 50, kTop + 56, kLeft + 250, kTop + 200), 400)
      << "no instruction texts over the picture";

  // A bad entry brings up the Range Error box (the one window with a dark-blue caption);
  // Enter closes it and the curve is still there.
  xdo({"mousemove", std::to_string(kEntryX), std::to_string(kEntryY), "click", "1"});
  xdo({"key", "End", "BackSpace", "BackSpace"});
  xdo({"type", "--delay", "40", "abc"});
  xdo({"mousemove", std::to_string(kPlotX), std::to_string(kPlotY), "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(pixelsOf(kActiveCaption, 0, 0, 1024, 768), 2000) << "no Range Error box";
  EXPECT_EQ(tavrin::testing_sdl::run({"xdotool", "search", "--name", "^Range Error$"}), 0)
      << "the box's window is not titled Range Error";
  xdo({"key", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(pixelsOf(kActiveCaption, 0, 0, 1024, 768), 0) << "the box did not close";
  EXPECT_GT(redPixelsInTheChart(), 100) << "the curve was not repainted";

  xdo({"mousemove", std::to_string(kCloseX), std::to_string(kCloseY), "click", "1"});
  std::string out, err;
  EXPECT_EQ(program.wait(5000, &out, &err), 0) << err;
  EXPECT_FALSE(fs::exists(runtime_ + "/tavrin.sock")) << "the socket outlived the program";
  xdo({"mousemove", "1000", "700"});
  const std::string after = tavrin::testing_sdl::output({"xdotool", "getmouselocation"});
  EXPECT_EQ(after.rfind("x:1000 y:700", 0), 0u) << "the pointer is still held: " << after;
}

TEST_F(DesktopProgramTest, SecondStartEndsWithZeroAndLeavesTheFirstRunning) {
  Child first({kProgram}, env());
  ASSERT_TRUE(windowShown(10000));
  const auto start = Clock::now();
  Child second({kProgram}, env());
  std::string err;
  EXPECT_EQ(second.wait(5000, nullptr, &err), 0) << err;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Still one window, and the first still answers: Close ends it.
  const std::string tree = tavrin::testing_sdl::output({"xwininfo", "-root", "-tree"});
  size_t windows = 0;
  for (size_t at = tree.find("622x321"); at != std::string::npos; at = tree.find("622x321", at + 1))
    ++windows;
  EXPECT_EQ(windows, 1u) << tree;
  xdo({"mousemove", std::to_string(kCloseX), std::to_string(kCloseY), "click", "1"});
  EXPECT_EQ(first.wait(5000), 0);
}

TEST_F(DesktopProgramTest, InstallPutsThePictureBesideTheProgram) {
  EXPECT_TRUE(fs::exists(kInstalled / "BKGND.BMP"));
  EXPECT_TRUE(fs::exists(kInstalled / "tavrin-sim"));
  EXPECT_TRUE(fs::exists(kInstalled.parent_path() / "share/applications/tavrin.desktop"));
  EXPECT_TRUE(fs::exists(kInstalled.parent_path() / "share/icons/hicolor/scalable/apps/tavrin.svg"));
}

TEST_F(DesktopProgramTest, WithoutItsPictureItSaysSoAndEndsWithOne) {
  fs::path alone = fs::path(runtime_) / "bin";
  fs::create_directories(alone);
  fs::copy_file(kProgram, alone / "tavrin");
  Child program({(alone / "tavrin").string()}, env());
  std::string out, err;
  EXPECT_EQ(program.wait(10000, &out, &err), 1) << err;
  EXPECT_NE(err.find((alone / "BKGND.BMP").string()), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(out, "");
}

TEST(DesktopProgramWithoutDisplay, SaysItNeedsOneAndEndsWithOne) {
  Child program({kProgram}, {"-DISPLAY", "-WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"});
  std::string out, err;
  EXPECT_EQ(program.wait(10000, &out, &err), 1) << err;
  EXPECT_NE(err.find("display"), std::string::npos) << err;
  EXPECT_NE(err.find("xvfb-run"), std::string::npos) << err;
}

}  // namespace
