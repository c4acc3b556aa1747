// The headless backend itself (alone, and under the test driver): PNG files, composition
// of the screen, the clock and the script, saved frames, clipboard and keyboard
// scripting, a session without desktop services.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shown_text.h"
#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/headless.h"
#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

namespace hl = tavrin::headless;
namespace tt = tavrin::testing;
using tavrin::platform::currentBackend;
using tavrin::platform::EventType;
using tavrin::platform::Framebuffer;
using tavrin::platform::InputEvent;

std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tavrin_headless_") + name))
      .string();
}

TEST(HeadlessPng, SavedImagesLoadBackPixelForPixel) {
  tt::Image image;
  image.width = 3;
  image.height = 2;
  // The pure primaries and 0x123456, whose three bytes all differ, would come back changed if
  // saving and loading disagreed on the channel order.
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
  // A 4 × 4 image needs 16 pixels; with 3 the save has to be refused instead of reading past the
  // end of the vector.
  inconsistent.pixels.resize(3);
  EXPECT_FALSE(hl::savePng(inconsistent, tempPath("bad.png")));
  tt::Image out;
  EXPECT_FALSE(hl::loadPng(tempPath("does_not_exist.png"), out));
  std::string notPng = tempPath("not.png");
  {
    FILE* f = std::fopen(notPng.c_str(), "w");
    std::fputs("hello", f);
    std::fclose(f);
  }
  // This file exists and can be opened, so unlike the missing one above it fails on its contents.
  EXPECT_FALSE(hl::loadPng(notPng, out));
  std::filesystem::remove(notPng);
}

// The backend by itself, with no layer around it: it knows surfaces, steps and input.
TEST(HeadlessBackendAlone, WaitsRunStepsAndDeadlinesInTimeOrderThenEndTheScript) {
  hl::VirtualDesktop options;
  options.startTick = 100;
  hl::HeadlessBackend b(options);
  std::vector<InputEvent> got;
  // The steps are registered out of order, 150 before 120, so the waits below show that the tick
  // decides and not the order of registration.
  b.at(150, [&] { b.click(5, 6); });
  b.at(120, [&] { b.requestRaise(); });
  b.waitEvents(110, got);  // the deadline comes before any step
  EXPECT_EQ(b.tickCount(), 110u);
  EXPECT_TRUE(got.empty());
  // Without a deadline the wait goes on to the next step: the clock jumps from 110 to 120 and the
  // raise request made there is what comes back.
  b.waitEvents(std::nullopt, got);
  EXPECT_EQ(b.tickCount(), 120u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, EventType::RaiseRequest);
  got.clear();
  b.waitEvents(150, got);  // a deadline at a step's tick comes first
  EXPECT_EQ(b.tickCount(), 150u);
  EXPECT_TRUE(got.empty());
  // The previous wait stopped at 150 with the step still pending. It is due at once, so the clock
  // stays at 150 instead of moving to the deadline of 200, and the one click arrives as a press
  // and a release.
  b.waitEvents(200, got);
  EXPECT_EQ(b.tickCount(), 150u);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, EventType::MouseDown);
  EXPECT_EQ(got[1].type, EventType::MouseUp);
  EXPECT_EQ(got[1].screen, (tavrin::platform::Point{5, 6}));
  // Script over: a deadline still runs the clock, unless the driver says it must not.
  got.clear();
  b.waitEvents(400, got);
  EXPECT_EQ(b.tickCount(), 400u);
  // Once the predicate returns false, a deadline no longer keeps an exhausted script going, and
  // the wait throws just as one without a deadline does.
  b.setKeepsTimeAfterScript([] { return false; });
  EXPECT_THROW(b.waitEvents(500, got), hl::ScriptExhausted);
  EXPECT_THROW(b.waitEvents(std::nullopt, got), hl::ScriptExhausted);
}

TEST(HeadlessBackendAlone, ComposesPresentedSurfacesInStackingOrder) {
  hl::VirtualDesktop options;
  options.screenWidth = 8;
  options.screenHeight = 4;
  hl::HeadlessBackend b(options);
  // On the 8-pixel-wide screen `low` covers columns 0 to 3 and `high` columns 2 to 5. Column 3
  // belongs to both and shows `high`; column 7 belongs to neither and shows the desktop.
  auto low = b.createSurface({0, 0, 4, 4});
  auto high = b.createSurface({2, 0, 6, 4});
  // The framebuffer is a temporary that is gone after the call, so the pixels seen in later
  // compositions have to be held by the backend.
  b.present(low, Framebuffer(4, 4, 0x111111), {0, 0, 4, 4});
  b.present(high, Framebuffer(4, 4, 0x222222), {0, 0, 4, 4});
  b.showSurface(low, true);
  b.showSurface(high, true);
  Framebuffer screen = b.composeScreen();
  EXPECT_EQ(screen.at(1, 1), 0x111111u);
  EXPECT_EQ(screen.at(3, 1), 0x222222u);
  EXPECT_EQ(screen.at(7, 1), hl::kDesktopPixel);
  b.raiseSurface(low);
  // `high` now covers columns 4 to 7. It is not presented again, so its colour at (7, 3) shows
  // that a surface keeps its pixels when it is moved.
  b.placeSurface(high, {4, 0, 8, 4});
  b.present(low, Framebuffer(4, 4, 0x333333), {1, 1, 2, 2});  // only the dirty pixel shows
  screen = b.composeScreen();
  EXPECT_EQ(screen.at(1, 1), 0x333333u);
  EXPECT_EQ(screen.at(0, 0), 0x111111u);
  EXPECT_EQ(screen.at(7, 3), 0x222222u);
  b.destroySurface(low);
  // The present must neither fail nor bring the surface back: its place shows the desktop, and
  // `high` is the one surface counted.
  b.present(low, Framebuffer(4, 4, 0), {0, 0, 4, 4});  // a surface that is gone: nothing
  EXPECT_EQ(b.composeScreen().at(0, 0), hl::kDesktopPixel);
  EXPECT_EQ(b.surfaceCount(), 1);
}

TEST(HeadlessBackendAlone, SavesEveryPresentedFrameWhenAskedTo) {
  const std::filesystem::path dir = tempPath("frames");
  // The path is the same on each run, so frames left by an interrupted run are cleared before the
  // files are checked.
  std::filesystem::remove_all(dir);
  hl::VirtualDesktop options;
  options.screenWidth = 4;
  options.screenHeight = 2;
  options.saveFramesDir = dir.string();
  hl::HeadlessBackend b(options);
  auto s = b.createSurface({0, 0, 2, 2});
  b.showSurface(s, true);
  b.present(s, Framebuffer(2, 2, 0xFF0000), {0, 0, 2, 2});
  // The second present marks one pixel as dirty. Its frame therefore has green at (0, 0) but still
  // the red of the first present at (1, 1).
  b.present(s, Framebuffer(2, 2, 0x00FF00), {0, 0, 1, 1});
  EXPECT_EQ(b.framesSaved(), 2);
  tt::Image second;
  // Frame files are numbered from 1. Each holds the composed screen and not just the surface,
  // hence a width of 4 and desktop at (3, 0).
  ASSERT_TRUE(hl::loadPng((dir / "frame-000002.png").string(), second));
  ASSERT_EQ(second.width, 4);
  EXPECT_EQ(second.at(0, 0), 0x00FF00u);
  EXPECT_EQ(second.at(1, 1), 0xFF0000u);
  EXPECT_EQ(second.at(3, 0), hl::kDesktopPixel);
  EXPECT_TRUE(std::filesystem::exists(dir / "frame-000001.png"));
  std::filesystem::remove_all(dir);
}

LRESULT CALLBACK Paint(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region. Without it the window would stay due for painting
    // and WM_PAINT would keep coming, so runUntilIdle could not settle.
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    // Each window paints in the colour given as its title: "r", "g" or "b".
    char t[2] = {};
    // The count includes the terminating null, so a size of 2 yields the first letter of the
    // title.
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

// `session` is constructed with the fixture, before SetUp runs, so the class is registered in a
// live session. It is destroyed after the test body, and each test starts with a new one.
class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = Paint;
    wc.lpszClassName = "Paint";
    RegisterClass(&wc);
  }
  // The title doubles as the colour that Paint fills with, and WS_VISIBLE makes the window show
  // without a ShowWindow call.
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
  // The windows paint when their WM_PAINT is handled, so the queue has to be drained before the
  // snapshot.
  hl::runUntilIdle();
  auto screen = hl::snapshotScreen();
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  EXPECT_EQ(screen.at(0, 0), tt::rgb(0, 128, 128));
  EXPECT_EQ(screen.at(20, 20), tt::rgb(255, 0, 0));
  // (80, 80) lies in both the red window, which spans 10 to 109, and the green one, which spans 60
  // to 159. It shows the later window here, and the red one after BringWindowToTop.
  EXPECT_EQ(screen.at(80, 80), tt::rgb(0, 255, 0));
  // The blue window reaches to (699, 539), so the last pixel of the 640 × 480 screen tests that it
  // is clipped and not dropped.
  EXPECT_EQ(screen.at(639, 479), tt::rgb(0, 0, 255));
  ShowWindow(b, SW_HIDE);
  BringWindowToTop(r);
  hl::runUntilIdle();
  screen = hl::snapshotScreen();
  EXPECT_EQ(screen.at(80, 80), tt::rgb(255, 0, 0));
  EXPECT_EQ(screen.at(639, 479), tt::rgb(0, 128, 128));
  // A window snapshot uses the window's own coordinates: (99, 99) is its last pixel, at (109, 109)
  // on the screen. A null window gives an image of width 0.
  auto one = hl::snapshotWindow(r);
  EXPECT_EQ(one.width, 100);
  EXPECT_EQ(one.height, 100);
  EXPECT_EQ(one.at(99, 99), tt::rgb(255, 0, 0));
  EXPECT_EQ(hl::snapshotWindow(nullptr).width, 0);
}

TEST_F(Headless, AdvanceRunsTimersAndStepsInTimeOrder) {
  HWND w = make("r", 0, 0, 10, 10);
  std::vector<std::pair<char, uint32_t>> seen;
  // The timer callback is a plain function pointer, so its lambda cannot capture `seen`. A static
  // pointer can be used without a capture and leads it to the same vector the steps write to.
  static std::vector<std::pair<char, uint32_t>>* log;
  log = &seen;
  SetTimer(w, 1, 40, [](HWND, UINT, UINT, DWORD t) { log->push_back({'t', t}); });
  hl::at(50, [&] { seen.push_back({'s', hl::now()}); });
  hl::at(30, [&] { seen.push_back({'s', hl::now()}); });
  // The 40 ms timer fires at 40 and 80, its next tick at 120 lying past the end. The steps at 30
  // and 50 fall in between, and the clock still ends at 100 although nothing is due there.
  hl::advance(100);
  EXPECT_EQ(hl::now(), 100u);
  EXPECT_EQ(seen,
            (std::vector<std::pair<char, uint32_t>>{{'s', 30}, {'t', 40}, {'s', 50}, {'t', 80}}));
}

TEST(HeadlessClock, StartsWhereTheOptionsSay) {
  hl::VirtualDesktop options;
  // The start is 256 ticks below the wrap. Three timer periods reach 255, the last value before
  // it, and the fourth lands at 84, so seven of the ten ticks come after the wrap.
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
  // Unsigned addition wraps as the clock does: both sides are 850 - 256 = 594.
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u + 850u);
}

TEST_F(Headless, ClipboardIsSharedWithTheLayer) {
  hl::setClipboard("42");
  // Text goes through in both directions: set by the script and read by the layer's route, then
  // the other way round.
  EXPECT_EQ(currentBackend()->desktopServices()->clipboardText(), "42");
  currentBackend()->desktopServices()->setClipboardText("abc");
  EXPECT_EQ(hl::clipboard(), "abc");
}

TEST_F(Headless, ClickWindowRefusesAWindowThatDoesNotShow) {
  // Without WS_VISIBLE the window exists but is not shown, so a click on it could not be one a
  // user makes.
  HWND w = CreateWindow("Paint", "r", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_THROW(hl::clickWindow(w), std::runtime_error);
  EXPECT_THROW(hl::clickWindow(nullptr), std::runtime_error);
}

TEST_F(Headless, StopThenStartGivesAFreshSession) {
  make("r", 0, 0, 10, 10);
  hl::at(100, [] {});
  // Starting again while the fixture's session is live discards its window, its surface and its
  // pending step, and puts the clock back to 0.
  hl::start();
  EXPECT_EQ(hl::now(), 0u);
  EXPECT_EQ(tt::liveWindows(), 0);
  EXPECT_EQ(hl::surfaceCount(), 0);
  MSG msg;
  // With no message queued, no timer and no step left, nothing could ever end the wait, so it
  // throws instead of blocking.
  EXPECT_THROW(GetMessage(&msg, nullptr, 0, 0), hl::ScriptExhausted) << "the old step is gone";
}

TEST(HeadlessOptions, ModuleFileNameComesFromTheOptions) {
  hl::VirtualDesktop options;
  options.moduleFileName = "/opt/tavrin/tavrin";
  hl::Session session(options);
  char name[64];
  // The result is the length without the terminating null: 4 for "/opt" and 7 for each "/tavrin",
  // 18 in all.
  EXPECT_EQ(GetModuleFileName(nullptr, name, sizeof name), 18);
  EXPECT_STREQ(name, "/opt/tavrin/tavrin");
}

TEST(HeadlessOptions, WithoutOneItIsTheRealExecutable) {
  hl::Session session;
  char name[4096];
  ASSERT_GT(GetModuleFileName(nullptr, name, sizeof name), 0);
  std::string path = name;
  EXPECT_TRUE(std::filesystem::exists(path));
  // This ties the test to the name of its executable; renaming the build target means changing it
  // here too.
  EXPECT_EQ(std::filesystem::path(path).filename(), "headless_test");
}

// A backend without desktop services, as in the browser: the layer keeps its own
// clipboard, beeps are silent, titles go nowhere, and captions still drag.
TEST(HeadlessWithoutDesktopServices, TheLayerStandsInForThem) {
  hl::VirtualDesktop options;
  options.desktopServices = false;
  hl::Session session(options);
  EXPECT_EQ(currentBackend()->desktopServices(), nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "Plain";
  RegisterClass(&wc);
  HWND main = CreateWindow("Plain", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, main, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  hl::typeText("42");
  hl::keyDown(VK_SHIFT);
  // The modifier is given twice, as a held key and as a flag of the key press. Shift+Home selects
  // "42" back to the start so that Ctrl+C has something to copy.
  hl::pressKey(VK_HOME, MK_SHIFT);
  hl::keyUp(VK_SHIFT);
  hl::keyDown(VK_CONTROL);
  hl::pressKey('C', MK_CONTROL);
  hl::keyUp(VK_CONTROL);
  // End drops the selection and puts the caret after "42". Without it the paste would replace the
  // selected text and leave "42" instead of "4242".
  hl::pressKey(VK_END);
  hl::keyDown(VK_CONTROL);
  hl::pressKey('V', MK_CONTROL);
  hl::keyUp(VK_CONTROL);
  hl::runUntilIdle();
  char text[16] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "4242");
  EXPECT_EQ(hl::clipboard(), "") << "the backend's clipboard is not the layer's";
  MessageBeep(0);
  EXPECT_EQ(hl::beepCount(), 0);
  EXPECT_EQ(hl::desktopTitle(main), "");
  // The picture is taken once all painting is done, so that a difference after the drag can come
  // from the move alone.
  tt::Image before = hl::snapshotWindow(main);
  hl::dragCaption(main, 20, 30);
  hl::runUntilIdle();
  RECT moved = hl::screenRect(main);
  // The drag is by (20, 30): left goes from 100 to 120, top from 100 to 130, and right from 300 to
  // 320, so the width stays 200.
  EXPECT_EQ(moved.left, 120);
  EXPECT_EQ(moved.top, 130);
  EXPECT_EQ(moved.right, 320);
  EXPECT_EQ(hl::snapshotWindow(main).pixels, before.pixels) << "the window moved as it was";
}

TEST(HeadlessOptions, QueriesWithoutASessionAreAnError) {
  // Stopping first makes sure that no session is running, whichever tests ran before in this
  // process.
  hl::stop();
  EXPECT_THROW(hl::now(), std::logic_error);
}

}  // namespace

namespace {

// The desktop is told in words what the shown windows show, topmost first and each
// window's controls in the order they were made, and told again only when that changes.
TEST(HeadlessShownText, TheDesktopHearsWhatTheShownWindowsShow) {
  using Kind = tavrin::platform::ShownText::Kind;
  using Line = tavrin::platform::ShownText;
  hl::Session session;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "Plain";
  RegisterClass(&wc);
  HWND main = CreateWindow("Plain", "Main", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  HWND edit = CreateWindow("edit", "12", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 12, 80, 20, main,
                           nullptr, nullptr, nullptr);
  HWND label = CreateWindow("static", "Say it", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 40, 80, 20,
                            main, nullptr, nullptr, nullptr);
  HWND white = CreateWindow("static", "unseen", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 100, 40, 80,
                            80, main, nullptr, nullptr, nullptr);
  HWND hidden =
      CreateWindow("button", "Hidden", WS_CHILD, 10, 70, 60, 20, main, nullptr, nullptr, nullptr);
  HWND box = CreateWindow("Plain", "Box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 150, 90,
                          nullptr, nullptr, nullptr, nullptr);
  HWND ok = CreateWindow("button", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, box, nullptr,
                         nullptr, nullptr);
  HWND away = CreateWindow("Plain", "Away", WS_POPUP | WS_CAPTION, 0, 0, 100, 60, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(edit && label && white && hidden && ok && away);
  SetWindowDescription(white, "a picture of 3 things");
  SetFocus(ok);
  hl::runUntilIdle();
  // `Box` was made after `Main` and lies on top, so its lines come first. The flag marks the
  // control with the focus, here OK.
  const std::vector<Line> both = {
      {Kind::Window, "Box", false},  {Kind::Button, "OK", true},
      {Kind::Window, "", false},     {Kind::Entry, "12", false},
      {Kind::Text, "Say it", false}, {Kind::Description, "a picture of 3 things", false},
  };
  EXPECT_EQ(hl::backend().shownText(), both)
      << "no caption text for a window without a caption, nothing of a rectangle but its "
         "description, nothing of hidden windows";

  // Nothing changed: a caret's blinks in the focused box say nothing new.
  SetFocus(edit);
  // Moving the focus is itself a change to be told, so the count of calls is taken after it has
  // settled.
  hl::runUntilIdle();
  const int calls = hl::backend().shownTextCalls();
  hl::advance(2000);
  EXPECT_EQ(hl::backend().shownTextCalls(), calls);

  // What changes is said: the box hidden, a label's text, an entry's typing.
  ShowWindow(box, SW_HIDE);
  SetWindowText(label, "Said");
  // End puts the caret behind "12", so the typed 3 gives "123" wherever the caret stood before.
  hl::pressKey(VK_END);
  hl::typeText("3");
  // The box, the label and the entry all change before the queue is next run until idle, which is
  // why they are told in a single call.
  hl::runUntilIdle();
  EXPECT_EQ(hl::backend().shownText(),
            (std::vector<Line>{{Kind::Window, "", false},
                               {Kind::Entry, "123", true},
                               {Kind::Text, "Said", false},
                               {Kind::Description, "a picture of 3 things", false}}));
  EXPECT_EQ(hl::backend().shownTextCalls(), calls + 1) << "one call for what changed in between";
}

// The desktop is told where typed text goes when the focus moves into an entry box, and
// that it goes nowhere once the focus leaves it, however it leaves.
TEST(HeadlessTextInput, TheDesktopHearsWhenAnEntryBoxHasTheFocus) {
  struct Case {
    const char* how;
    // The lambdas capture nothing and so convert to plain function pointers; each gets both
    // controls and uses what it needs.
    void (*leave)(HWND edit, HWND button);
  };
  const Case cases[] = {
      {"focus to a button", [](HWND, HWND button) { SetFocus(button); }},
      {"focus to nothing", [](HWND, HWND) { SetFocus(nullptr); }},
      {"the box destroyed", [](HWND edit, HWND) { DestroyWindow(edit); }},
      {"the box's window destroyed", [](HWND edit, HWND) { DestroyWindow(GetParent(edit)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case has a session of its own, ended with the loop body, because two of them destroy
    // windows the next case needs again.
    hl::Session session;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    HWND main = CreateWindow("Plain", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    // Window class names are not case-sensitive, so "Edit" makes the same control as "edit".
    HWND edit = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 12, 80, 20, main,
                             nullptr, nullptr, nullptr);
    HWND button = CreateWindow("button", "OK", WS_CHILD | WS_VISIBLE, 100, 12, 60, 20, main,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit && button);
    hl::runUntilIdle();
    // The focus starts on the button, so it is the click below that brings it into the box.
    SetFocus(button);
    EXPECT_EQ(hl::backend().textInputArea(), std::nullopt) << "a button takes no text";
    // Into the box by a click, as a user gives it the focus.
    hl::clickWindow(edit);
    hl::runUntilIdle();
    // The rectangle is read before the box is left, since in two of the cases the box no longer
    // exists afterwards.
    const RECT at = hl::screenRect(edit);
    ASSERT_EQ(GetFocus(), edit);
    EXPECT_EQ(hl::backend().textInputArea(), (tavrin::platform::Rect::from(at)));
    c.leave(edit, button);
    hl::runUntilIdle();
    EXPECT_EQ(hl::backend().textInputArea(), std::nullopt);
  }
}

}  // namespace
