// The SDL backend's desktop services against a real X server: clipboard, the input grab
// (keys and clicks held, the pointer free), staying on top, caption drags, the window
// manager's close, the bell.
#include "sdl_backend_fixture.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "event_text.h"
#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/sdl_backend.h"
#include "tavrin/windows.h"
#include "x_server.h"

namespace tavrin::sdl {
namespace {

// --- Clipboard ---------------------------------------------------------------------

TEST_F(SdlBackendTest, ClipboardRoundTripsWindows1252) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  const std::string text = "50 \x80 caf\xE9\r\nnext";
  b().setClipboardText(text);
  EXPECT_EQ(b().clipboardText(), text);
}

TEST_F(SdlBackendTest, ClipboardCrossesToAnotherProgramAsUtf8) {
  START_DISPLAY();
  showPattern({0, 0, 50, 50});
  Child other({SDL_PROBE});
  other.send("show 600 400 50 50 00ff00");
  ASSERT_TRUE(other.readLine(10000));
  // Ours to theirs: they read while we keep answering the desktop's requests.
  b().setClipboardText("12\x80\r\n");
  other.send("clipboard");
  std::optional<std::string> reply;
  EXPECT_TRUE(testing_sdl::waitUntil(other, [&] {
    pump(0);
    return bool(reply = other.readLine(5));
  }));
  // The other program is an SDL backend too, so it hands back 1252: what crossed the
  // desktop was "12€\n" in UTF-8, and it converted that back.
  EXPECT_EQ(reply.value_or("(none)"), "clip 3132800d0a");
  // Theirs to ours: they own the selection now and answer while we read.
  other.send("setclipboard e937");
  ASSERT_EQ(other.readLine(5000).value_or(""), "ok");
  EXPECT_EQ(b().clipboardText(),
            "\xE9"
            "7");
}

// --- Grab ------------------------------------------------------------------------------

// Another program's window beside ours, and what it was told since it was last asked.
struct OtherProgram {
  Child probe{{SDL_PROBE}};
  std::string window;  // its X window id
  bool show(int left, int top, int width, int height) {
    probe.send("show " + std::to_string(left) + " " + std::to_string(top) + " " +
               std::to_string(width) + " " + std::to_string(height) + " 00ff00");
    const auto shown = probe.readLine(10000);
    if (!shown || shown->rfind("shown ", 0) != 0) return false;
    window = shown->substr(6);
    return true;
  }
  std::vector<std::string> clicksAndKeys() {
    probe.send("events");
    std::vector<std::string> lines;
    while (auto line = probe.readLine(5000)) {
      if (*line == "end") break;
      if (line->rfind("MouseDown", 0) == 0 || line->rfind("KeyDown", 0) == 0)
        lines.push_back(*line);
    }
    return lines;
  }
};

std::string pointerLocation() { return testing_sdl::output({"xdotool", "getmouselocation"}); }

// While the program holds the input, keys typed anywhere are its own and clicks on other
// programs go nowhere, yet the pointer goes where the user moves it; once released, the
// other program gets its clicks again. Released by the program or by destroying the
// window that held the input.
TEST_F(SdlBackendTest, GrabHoldsKeysAndClicksButNotThePointer) {
  for (const bool byDestroying : {false, true}) {
    SCOPED_TRACE(byDestroying ? "released by destroying the surface" : "released");
    START_DISPLAY();
    const SurfaceId id = showPattern({100, 100, 400, 300});
    OtherProgram other;
    ASSERT_TRUE(other.show(500, 400, 200, 150));
    b().setInputGrab(id);
    // The other program takes the focus; the user moves over there, clicks and types.
    xdo({"windowfocus", other.window});
    xdo({"mousemove", "900", "700"});
    EXPECT_EQ(pointerLocation().rfind("x:900 y:700", 0), 0u) << pointerLocation();
    xdo({"mousemove", "600", "450", "click", "1"});
    xdo({"key", "x"});
    auto ours = collectUntil([](const InputEvent& e) { return e.type == EventType::KeyUp; }, 5000);
    // Everything the click could have caused has arrived once a later click on our
    // window has.
    xdo({"mousemove", "200", "200", "click", "1"});
    for (const auto& e :
         collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 5000))
      ours.push_back(e);
    std::vector<std::string> clicks;
    bool gotKey = false;
    for (const auto& e : ours) {
      gotKey |= e.type == EventType::KeyDown && e.key == 'X';
      if (e.type == EventType::MouseDown) clicks.push_back(describe(e));
    }
    EXPECT_TRUE(gotKey) << eventsText(ours);
    EXPECT_EQ(clicks, std::vector<std::string>{"MouseDown 200 200 left mods 0"})
        << eventsText(ours);
    EXPECT_EQ(other.clicksAndKeys(), std::vector<std::string>{})
        << "the other program got input during the grab";

    if (byDestroying) {
      b().destroySurface(id);
    } else {
      b().setInputGrab(std::nullopt);
    }
    xdo({"mousemove", "600", "450", "click", "1"});
    std::vector<std::string> after;
    EXPECT_TRUE(testing_sdl::waitUntil(other.probe, [&] {
      for (auto& line : other.clicksAndKeys()) after.push_back(line);
      return !after.empty();
    }));
    EXPECT_EQ(after, std::vector<std::string>{"MouseDown 600 450 left mods 0"});
    TearDown();
  }
}

// A press in the program's window that is released beside it, while it holds the input,
// still ends: the program gets its release, and the next click is whole.
TEST_F(SdlBackendTest, PressInsideReleasedOutsideEndsWhileTheInputIsHeld) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 100, 400, 300});
  b().setInputGrab(id);
  xdo({"mousemove", "200", "200", "mousedown", "1", "mousemove", "900", "700", "mouseup", "1"});
  xdo({"mousemove", "250", "250", "click", "1"});
  std::vector<InputEvent> events;
  int ups = 0;
  events = collectUntil(
      [&](const InputEvent& e) { return e.type == EventType::MouseUp && ++ups == 2; }, 5000);
  std::vector<std::string> buttons;
  for (const auto& e : events) {
    if (e.type == EventType::MouseDown || e.type == EventType::MouseUp)
      buttons.push_back(describe(e).substr(0, describe(e).find(' ')));
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"MouseDown", "MouseUp", "MouseDown", "MouseUp"}))
      << eventsText(events);
  ASSERT_EQ(events.back().type, EventType::MouseUp);
  EXPECT_EQ(describe(events.back()), "MouseUp 250 250 left mods 0") << eventsText(events);
}

// --- With a window manager ---------------------------------------------------------

TEST_F(SdlBackendTest, GrabKeepsTheProgramAboveOthers) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = b().createSurface({100, 100, 400, 300});
  fb_ = Framebuffer(300, 200, 0xFF0000);
  b().showSurface(id, true);
  b().present(id, fb_, fb_.bounds());
  ASSERT_TRUE(pumpUntil([&] { return pixelIs(250, 200, 0xFF0000); }));
  OtherProgram other;
  ASSERT_TRUE(other.show(200, 150, 300, 200));
  // Both ways another program comes up: activating itself (which takes the focus from
  // ours), and a plain restack that leaves the focus where it is. What should not
  // happen is given time to happen.
  const auto overlapAfterTheyRaise = [&](uint32_t expected) {
    other.probe.send("raise");
    other.probe.readLine(5000);
    xdo({"windowraise", other.window});
    const uint32_t unexpected = expected == 0xFF0000 ? 0x00FF00 : 0xFF0000;
    pumpUntil([&] { return pixelIs(250, 200, unexpected); }, expected == 0xFF0000 ? 600 : 5000);
    return x_->capture().at(250, 200);
  };
  ASSERT_EQ(overlapAfterTheyRaise(0x00FF00), 0x00FF00u)
      << "without a grab the other window comes to the top";
  b().setInputGrab(id);
  EXPECT_TRUE(pumpUntil([&] { return pixelIs(250, 200, 0xFF0000); }))
      << "grabbing should bring ours to the top";
  EXPECT_EQ(overlapAfterTheyRaise(0xFF0000), 0xFF0000u)
      << "the other window got above ours during the grab";
  b().setInputGrab(std::nullopt);
  EXPECT_EQ(overlapAfterTheyRaise(0x00FF00), 0x00FF00u)
      << "ours stayed on top after the grab ended";
}

TEST_F(SdlBackendTest, CaptionDragsTheWindowAndReportsTheMove) {
  START_DISPLAY(withWindowManager());
  const Rect r{100, 100, 400, 300};
  const SurfaceId id = showPattern(r);
  b().setCaptionRect(id, {0, 0, 300, 20});
  const auto events = dragWithTheMouse({150, 110}, {10, 5}, 10, id, {200, 150});
  const InputEvent* moved = lastMoved(events, id);
  ASSERT_NE(moved, nullptr) << eventsText(events);
  EXPECT_EQ(moved->screen, (platform::Point{200, 150})) << eventsText(events);
  EXPECT_TRUE(pumpUntil([&] { return shows(fb_, r.offset(100, 50)); }))
      << "not drawn where it went";
  // Below the caption a press is the program's; the drag's own release never was.
  xdo({"mousemove", "300", "250", "click", "1"});
  auto all = events;
  for (const auto& e :
       collectUntil([](const InputEvent& e) { return e.type == EventType::MouseDown; }, 5000))
    all.push_back(e);
  std::vector<std::string> buttons;
  for (const auto& e : all) {
    if (e.type == EventType::MouseDown || e.type == EventType::MouseUp)
      buttons.push_back(describe(e));
  }
  EXPECT_EQ(buttons, std::vector<std::string>{"MouseDown 300 250 left mods 0"}) << eventsText(all);
}

// The program's system-modal main window holds the input; its message box on top of it
// still moves by its caption, and the program still holds the input afterwards: a click
// in the box is the program's, one beside the program's windows nobody's, and the
// pointer goes there freely. With a window manager the box gets the focus; without one
// the main window keeps it.
class SdlMessageBoxDragTest : public SdlBackendTest {
 protected:
  void dragAMessageBoxDuringTheGrab();
};

void SdlMessageBoxDragTest::dragAMessageBoxDuringTheGrab() {
  const SurfaceId main = b().createSurface({100, 100, 700, 500});
  Framebuffer grey(600, 400, 0xC0C0C0);
  b().showSurface(main, true);
  b().present(main, grey, grey.bounds());
  b().setInputGrab(main);
  const Rect boxRect{250, 200, 550, 300};
  const SurfaceId box = showPattern(boxRect);
  b().setCaptionRect(box, {0, 0, 300, 20});
  // Fast enough that the pointer leaves the box between two of its moves.
  const auto events = dragWithTheMouse({300, 210}, {5, 40}, 10, box, {300, 600});
  const InputEvent* moved = lastMoved(events, box);
  ASSERT_NE(moved, nullptr) << eventsText(events);
  EXPECT_EQ(moved->screen, (platform::Point{300, 600})) << eventsText(events);
  EXPECT_EQ(lastMoved(events, main), nullptr) << "the main window moved";
  EXPECT_TRUE(pumpUntil([&] { return shows(fb_, boxRect.offset(50, 400)); }));
  xdo({"mousemove", "950", "50", "click", "1"});
  EXPECT_EQ(pointerLocation().rfind("x:950 y:50", 0), 0u) << pointerLocation();
  xdo({"mousemove", "400", "650", "click", "1"});
  const auto click =
      collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 5000);
  std::vector<std::string> buttons;
  for (const auto& e : click) {
    if (e.type == EventType::MouseDown || e.type == EventType::MouseUp)
      buttons.push_back(describe(e));
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"MouseDown 400 650 left mods 0",
                                               "MouseUp 400 650 left mods 0"}))
      << eventsText(click);
}

TEST_F(SdlMessageBoxDragTest, WhileTheMainWindowHoldsTheInput) {
  START_DISPLAY(withWindowManager());
  dragAMessageBoxDuringTheGrab();
}

TEST_F(SdlMessageBoxDragTest, WhileTheMainWindowHoldsTheInputWithoutAWindowManager) {
  START_DISPLAY();
  dragAMessageBoxDuringTheGrab();
}

TEST_F(SdlBackendTest, WithoutCaptionAPressIsThePrograms) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = showPattern({100, 100, 400, 300});
  b().setCaptionRect(id, {0, 0, 300, 20});
  b().setCaptionRect(id, {});  // taken away again
  xdo({"mousemove", "150", "110", "mousedown", "1", "mousemove", "250", "200", "mouseup", "1"});
  const auto events =
      collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
  bool down = false;
  for (const auto& e : events) {
    down |= e.type == EventType::MouseDown;
    EXPECT_NE(e.type, EventType::Moved) << eventsText(events);
  }
  EXPECT_TRUE(down) << eventsText(events);
}

// Alt+F4 is the window manager's close while the program does not hold the input, and
// the program's own keys while it does (its window procedure closes the active window).
TEST_F(SdlBackendTest, AltF4IsTheWindowManagersCloseOrTheProgramsKeys) {
  START_DISPLAY(withWindowManager());
  const SurfaceId id = showPattern({100, 100, 400, 300});
  xdo({"mousemove", "200", "200", "click", "1"});
  collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 5000);
  // openbox closes the window it has made active, and under load it can make it active, or
  // bind its keys to it, only some time after the click: until then Alt+F4 reaches the
  // window as keys. Each try waits for one outcome or the other.
  std::vector<InputEvent> events;
  for (int attempt = 0; attempt < 10; ++attempt) {
    xdo({"key", "alt+F4"});  // openbox's close
    events = collectUntil(
        [](const InputEvent& e) {
          return e.type == EventType::CloseRequest ||
                 (e.type == EventType::KeyUp && e.key == VK_F4);
        },
        5000);
    if (!events.empty() && events.back().type == EventType::CloseRequest) break;
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, EventType::CloseRequest) << eventsText(events);
  EXPECT_EQ(events.back().surface, id);
  // The window stays until the program destroys it.
  EXPECT_FALSE(pumpUntil([&] { return pixelIs(200, 200, kBlack); }, 300));

  // Whatever else the first Alt+F4 brought has come once a later key has.
  xdo({"key", "a"});
  collectUntil([](const InputEvent& e) { return e.type == EventType::KeyUp && e.key == 'A'; },
               5000);
  b().setInputGrab(id);
  xdo({"key", "alt+F4"});
  events = collectUntil(
      [](const InputEvent& e) { return e.type == EventType::KeyUp && e.key == VK_MENU; }, 5000);
  std::vector<std::string> keys;
  for (const auto& e : events) {
    if (e.type == EventType::KeyDown || e.type == EventType::CloseRequest)
      keys.push_back(describe(e));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"KeyDown 18 mods 0", "KeyDown 115 mods 0"}))
      << eventsText(events);
}

TEST_F(SdlBackendTest, BeepRingsTheDesktopBell) {
  START_DISPLAY();
  showPattern({100, 100, 200, 200});
  Child watch({BELL_WATCH});
  ASSERT_EQ(watch.readLine(5000).value_or(""), "ready");
  EXPECT_FALSE(watch.readLine(200)) << "a bell before the beep";
  b().beep();
  EXPECT_EQ(watch.readLine(3000).value_or("(no bell)"), "bell");
}

TEST_F(SdlBackendTest, BeepFlashesTheWindowWhenAnotherProgramHasTheFocus) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 100, 200, 200});
  OtherProgram other;
  ASSERT_TRUE(other.show(500, 400, 50, 50));
  xdo({"windowfocus", other.window});
  ASSERT_TRUE(pumpUntil([&] { return !SDL_GetKeyboardFocus(); }));
  const std::string window = std::to_string(b().nativeWindow(id));
  ASSERT_NE(window, "0");
  const auto hints = [&] { return testing_sdl::output({"xprop", "-id", window, "WM_HINTS"}); };
  EXPECT_EQ(hints().find("rgency"), std::string::npos) << hints();
  b().beep();
  EXPECT_NE(hints().find("rgency"), std::string::npos) << hints();
}

}  // namespace
}  // namespace tavrin::sdl
