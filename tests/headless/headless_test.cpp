// The headless backend itself: PNG files, composition of the screen, the clock and the
// script, clipboard and keyboard scripting.
#include <gtest/gtest.h>

#include <filesystem>

#include "tavrin/backend.h"
#include "tavrin/headless.h"
#include "tavrin/windows.h"

namespace {

namespace hl = tavrin::headless;
namespace tt = tavrin::testing;
using tavrin::platform::currentBackend;

std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tavrin_headless_") + name)).string();
}

TEST(HeadlessPng, SavedImagesLoadBackPixelForPixel) {
  tt::Image image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  std::string path = tempPath("roundtrip.png");
  ASSERT_TRUE(hl::savePng(image, path));
  tt::Image back;
  ASSERT_TRUE(hl::loadPng(path, back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);
  std::filesystem::remove(path);
}

TEST(HeadlessPng, BadImagesAndFilesFail) {
  tt::Image empty;
  EXPECT_FALSE(hl::savePng(empty, tempPath("empty.png")));
  tt::Image inconsistent;
  inconsistent.width = 4;
  inconsistent.height = 4;
  inconsistent.pixels.resize(3);
  EXPECT_FALSE(hl::savePng(inconsistent, tempPath("bad.png")));
  tt::Image out;
  EXPECT_FALSE(hl::loadPng(tempPath("does_not_exist.png"), out));
  std::string notPng = tempPath("not.png");
  { FILE* f = std::fopen(notPng.c_str(), "w"); std::fputs("hello", f); std::fclose(f); }
  EXPECT_FALSE(hl::loadPng(notPng, out));
  std::filesystem::remove(notPng);
}

LRESULT CALLBACK Paint(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    // Each window paints in the colour given as its title: "r", "g" or "b".
    char t[2] = {};
    GetWindowText(h, t, 2);
    COLORREF c = t[0] == 'r' ? RGB(255, 0, 0) : t[0] == 'g' ? RGB(0, 255, 0) : RGB(0, 0, 255);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = Paint;
    wc.lpszClassName = "Paint";
    RegisterClass(&wc);
  }
  static HWND make(const char* colour, int x, int y, int w, int h) {
    return CreateWindow("Paint", colour, WS_POPUP | WS_VISIBLE, int16_t(x), int16_t(y), int16_t(w),
                        int16_t(h), nullptr, nullptr, nullptr, nullptr);
  }
  hl::Session session;
};

TEST_F(Headless, TheScreenComposesVisibleWindowsInZOrderOverTheDesktop) {
  HWND r = make("r", 10, 10, 100, 100);
  make("g", 60, 60, 100, 100);
  HWND b = make("b", 600, 440, 100, 100);  // partly off the screen
  hl::runUntilIdle();
  auto screen = hl::snapshotScreen();
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  EXPECT_EQ(screen.at(0, 0), tt::rgb(0, 128, 128));
  EXPECT_EQ(screen.at(20, 20), tt::rgb(255, 0, 0));
  EXPECT_EQ(screen.at(80, 80), tt::rgb(0, 255, 0));
  EXPECT_EQ(screen.at(639, 479), tt::rgb(0, 0, 255));
  ShowWindow(b, SW_HIDE);
  BringWindowToTop(r);
  hl::runUntilIdle();
  screen = hl::snapshotScreen();
  EXPECT_EQ(screen.at(80, 80), tt::rgb(255, 0, 0));
  EXPECT_EQ(screen.at(639, 479), tt::rgb(0, 128, 128));
  auto one = hl::snapshotWindow(r);
  EXPECT_EQ(one.width, 100);
  EXPECT_EQ(one.height, 100);
  EXPECT_EQ(one.at(99, 99), tt::rgb(255, 0, 0));
  EXPECT_EQ(hl::snapshotWindow(nullptr).width, 0);
}

TEST_F(Headless, AdvanceRunsTimersAndStepsInTimeOrder) {
  HWND w = make("r", 0, 0, 10, 10);
  std::vector<std::pair<char, uint32_t>> seen;
  static std::vector<std::pair<char, uint32_t>>* log;
  log = &seen;
  SetTimer(w, 1, 40, [](HWND, UINT, UINT, DWORD t) { log->push_back({'t', t}); });
  hl::at(50, [&] { seen.push_back({'s', hl::now()}); });
  hl::at(30, [&] { seen.push_back({'s', hl::now()}); });
  hl::advance(100);
  EXPECT_EQ(hl::now(), 100u);
  EXPECT_EQ(seen, (std::vector<std::pair<char, uint32_t>>{{'s', 30}, {'t', 40}, {'s', 50}, {'t', 80}}));
}

TEST(HeadlessClock, StartsWhereTheOptionsSay) {
  hl::Options options;
  options.startTick = 0xFFFFFF00u;  // the tick count wraps during the run
  hl::Session session(options);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "W";
  RegisterClass(&wc);
  HWND w = CreateWindow("W", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetTimer(w, 1, 85, nullptr);
  int ticks = 0;
  MSG msg;
  while (ticks < 10 && GetMessage(&msg, nullptr, 0, 0))
    if (msg.message == WM_TIMER) ++ticks;
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u + 850u);
}

TEST_F(Headless, ClipboardIsSharedWithTheLayer) {
  hl::setClipboard("42");
  EXPECT_EQ(currentBackend()->desktopServices()->clipboardText(), "42");
  currentBackend()->desktopServices()->setClipboardText("abc");
  EXPECT_EQ(hl::clipboard(), "abc");
}

TEST_F(Headless, ClickWindowRefusesAWindowThatDoesNotShow) {
  HWND w = CreateWindow("Paint", "r", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_THROW(hl::clickWindow(w), std::runtime_error);
  EXPECT_THROW(hl::clickWindow(nullptr), std::runtime_error);
}

TEST_F(Headless, StopThenStartGivesAFreshSession) {
  make("r", 0, 0, 10, 10);
  hl::at(100, [] {});
  hl::start();
  EXPECT_EQ(hl::now(), 0u);
  EXPECT_EQ(tt::liveWindows(), 0);
  EXPECT_EQ(hl::surfaceCount(), 0);
  MSG msg;
  EXPECT_THROW(GetMessage(&msg, nullptr, 0, 0), hl::ScriptExhausted) << "the old step is gone";
}

TEST(HeadlessOptions, ModuleFileNameComesFromTheOptions) {
  hl::Options options;
  options.moduleFileName = "/opt/tavrin/tavrin";
  hl::Session session(options);
  char name[64];
  EXPECT_EQ(GetModuleFileName(nullptr, name, sizeof name), 18);
  EXPECT_STREQ(name, "/opt/tavrin/tavrin");
}

TEST(HeadlessOptions, WithoutOneItIsTheRealExecutable) {
  hl::Session session;
  char name[4096];
  ASSERT_GT(GetModuleFileName(nullptr, name, sizeof name), 0);
  std::string path = name;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::path(path).filename(), "headless_test");
}

TEST(HeadlessOptions, QueriesWithoutASessionAreAnError) {
  hl::stop();
  EXPECT_THROW(hl::now(), std::logic_error);
}

}  // namespace
