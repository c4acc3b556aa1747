// The SDL backend's input against a real X server: mouse events at screen coordinates
// with their modifiers, keys as virtual keys (and the characters the core makes of them,
// the same as from the headless backend), typed text as Windows-1252; and what comes back
// from the server when a request fails.
#include "sdl_backend_fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "event_text.h"
#include "tavrin/backend.h"
#include "tavrin/geometry.h"
#include "tavrin/headless.h"
#include "tavrin/sdl_backend.h"
#include "tavrin/windows.h"
#include "x11_extras.h"

// After gtest: Xlib defines macros such as Bool and None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tavrin::sdl {
namespace {

// --- Mouse -------------------------------------------------------------------------

TEST_F(SdlBackendTest, MouseEventsAtScreenCoordinates) {
  START_DISPLAY();
  const SurfaceId id = showPattern({100, 80, 300, 230});
  struct Click {
    const char* button;
    MouseButton expected;
  };
  xdo({"mousemove", "150", "130"});
  auto events =
      collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().screen, (platform::Point{150, 130})) << eventsText(events);
  EXPECT_EQ(events.back().surface, id);

  for (const Click& c : {Click{"1", MouseButton::Left}, Click{"3", MouseButton::Right},
                         Click{"2", MouseButton::Middle}}) {
    xdo({"click", c.button});
    events = collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
    std::vector<InputEvent> buttons;
    for (const auto& e : events) {
      if (e.type == EventType::MouseDown || e.type == EventType::MouseUp) buttons.push_back(e);
    }
    ASSERT_EQ(buttons.size(), 2u) << "button " << c.button << "\n" << eventsText(events);
    EXPECT_EQ(buttons[0].type, EventType::MouseDown);
    EXPECT_EQ(buttons[1].type, EventType::MouseUp);
    for (const auto& e : buttons) {
      EXPECT_EQ(e.button, c.expected) << "button " << c.button;
      EXPECT_EQ(e.screen, (platform::Point{150, 130})) << describe(e);
      EXPECT_EQ(e.modifiers, 0) << describe(e);
    }
  }
}

TEST_F(SdlBackendTest, MouseEventsCarryShiftAndControl) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "120", "90"});
  collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 5000);
  struct Held {
    const char* key;
    uint16_t modifiers;
  };
  for (const Held& h : {Held{"shift", MK_SHIFT}, Held{"ctrl", MK_CONTROL}}) {
    xdo({"keydown", h.key, "click", "1", "keyup", h.key});
    const auto events =
        collectUntil([](const InputEvent& e) { return e.type == EventType::MouseUp; }, 3000);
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
  xdo({"mousemove", "510", "405"});
  auto events =
      collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 3000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().screen, (platform::Point{510, 405})) << eventsText(events);
  // And after the desktop moved it (no Moved echo for the program's own move above).
  const std::string window = std::to_string(b().nativeWindow(id));
  xdo({"windowmove", window, "600", "300"});
  events = collectUntil([](const InputEvent& e) { return e.type == EventType::Moved; }, 3000);
  int movedEvents = 0;
  for (const auto& e : events) {
    if (e.type != EventType::Moved) continue;
    ++movedEvents;
    EXPECT_EQ(e.screen, (platform::Point{600, 300})) << describe(e);
    EXPECT_EQ(e.surface, id);
  }
  EXPECT_EQ(movedEvents, 1) << eventsText(events);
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

// Keys arrive as keys: the backend makes no characters of them. The only text is what
// the desktop's layout typed (SDL's text input), which never holds a control character.
TEST_F(SdlBackendTest, KeysArriveAsVirtualKeysAndOnlyTypedTextAsCharacters) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "150", "130"});  // the keyboard goes where the pointer is
  collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 5000);
  const std::string noMods = " mods 0";
  const std::string shift = " mods " + std::to_string(MK_SHIFT);
  const std::string ctrl = " mods " + std::to_string(MK_CONTROL);
  const KeyCase cases[] = {
      {"a", {"KeyDown 65" + noMods, "Char 97" + noMods}},
      {"5", {"KeyDown 53" + noMods, "Char 53" + noMods}},
      {"shift+a", {"KeyDown 16" + shift, "KeyDown 65" + shift, "Char 65" + shift}},
      {"ctrl+c", {"KeyDown 17" + ctrl, "KeyDown 67" + ctrl}},
      {"ctrl+v", {"KeyDown 17" + ctrl, "KeyDown 86" + ctrl}},
      {"ctrl+BackSpace", {"KeyDown 17" + ctrl, "KeyDown 8" + ctrl}},
      {"BackSpace", {"KeyDown 8" + noMods}},
      {"Return", {"KeyDown 13" + noMods}},
      {"KP_Enter", {"KeyDown 13 extended" + noMods}},
      {"Escape", {"KeyDown 27" + noMods}},
      {"Tab", {"KeyDown 9" + noMods}},
      {"space", {"KeyDown 32" + noMods, "Char 32" + noMods}},
      {"Delete", {"KeyDown 46 extended" + noMods}},
      {"Left", {"KeyDown 37 extended" + noMods}},
      {"Home", {"KeyDown 36 extended" + noMods}},
      {"End", {"KeyDown 35 extended" + noMods}},
      {"F5", {"KeyDown 116" + noMods}},
      {"minus", {"KeyDown 189" + noMods, "Char 45" + noMods}},
      {"period", {"KeyDown 190" + noMods, "Char 46" + noMods}},
      {"KP_Home", {"KeyDown 36" + noMods}},  // keypad 7 with Num Lock off
  };
  for (const auto& c : cases) {
    xdo({"key", c.xdotoolKey});
    // Every key of the combination comes up again; the last release ends the case.
    const std::string combination = c.xdotoolKey;
    const int keys = 1 + int(std::count(combination.begin(), combination.end(), '+'));
    int ups = 0;
    const auto events = collectUntil(
        [&](const InputEvent& e) { return e.type == EventType::KeyUp && ++ups == keys; }, 3000);
    std::vector<std::string> got;
    for (const auto& e : events) {
      if (e.type == EventType::KeyDown || e.type == EventType::Char) got.push_back(describe(e));
    }
    EXPECT_EQ(got, c.expected) << "xdotool key " << c.xdotoolKey << "\n" << eventsText(events);
  }
}

namespace hl = tavrin::headless;

std::vector<WPARAM>& typed() {
  static std::vector<WPARAM> chars;
  return chars;
}

LRESULT CALLBACK TypedProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) typed().push_back(wParam);
  return DefWindowProc(w, message, wParam, lParam);
}

// The characters the core makes of `feed`'s input on a headless session, through a window
// with the focus and the usual GetMessage, TranslateMessage, DispatchMessage.
std::vector<WPARAM> charactersThroughTheCore(const std::function<void()>& feed) {
  hl::Session session;
  WNDCLASS wc{};
  wc.lpfnWndProc = TypedProc;
  wc.lpszClassName = "Typed";
  EXPECT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindow("Typed", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                        nullptr, nullptr);
  SetFocus(w);
  hl::runUntilIdle();
  typed().clear();
  feed();
  hl::runUntilIdle();
  return typed();
}

// One key script through the SDL backend (a real X server's keyboard) and through the
// headless one gives the same WM_CHARs: both report keys, the core alone types.
TEST_F(SdlBackendTest, TheSameKeysTypeTheSameCharactersAsOnTheHeadlessBackend) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  xdo({"mousemove", "150", "130"});
  collectUntil([](const InputEvent& e) { return e.type == EventType::MouseMove; }, 5000);
  struct Stroke {
    const char* xdotoolKey;
    uint16_t vk;
    uint16_t modifiers;
  };
  const Stroke script[] = {
      {"a", 'A', 0},
      {"shift+a", 'A', MK_SHIFT},
      {"7", '7', 0},
      {"shift+7", '7', MK_SHIFT},
      {"ctrl+a", 'A', MK_CONTROL},
      {"ctrl+z", 'Z', MK_CONTROL},
      {"ctrl+bracketleft", VK_OEM_4, MK_CONTROL},
      {"ctrl+backslash", VK_OEM_5, MK_CONTROL},
      {"ctrl+bracketright", VK_OEM_6, MK_CONTROL},
      {"BackSpace", VK_BACK, 0},
      {"ctrl+BackSpace", VK_BACK, MK_CONTROL},
      {"Return", VK_RETURN, 0},
      {"ctrl+Return", VK_RETURN, MK_CONTROL},
      {"Tab", VK_TAB, 0},
      {"Escape", VK_ESCAPE, 0},
      {"space", VK_SPACE, 0},
      {"semicolon", VK_OEM_1, 0},
      {"shift+apostrophe", VK_OEM_7, MK_SHIFT},
      {"Left", VK_LEFT, 0},
      {"F5", VK_F1 + 4, 0},
  };
  // What Windows types for them, written out from the US keyboard.
  const std::vector<WPARAM> windows = {'a',  'A',  '7',  '&',  0x01, 0x1A, 0x1B, 0x1C, 0x1D,
                                       0x08, 0x7F, 0x0D, 0x0A, 0x09, 0x1B, ' ',  ';',  '"'};
  std::vector<InputEvent> fromX;
  for (const Stroke& s : script) {
    xdo({"key", s.xdotoolKey});
    const std::string combination = s.xdotoolKey;
    const int keys = 1 + int(std::count(combination.begin(), combination.end(), '+'));
    int ups = 0;
    const auto events = collectUntil(
        [&](const InputEvent& e) { return e.type == EventType::KeyUp && ++ups == keys; }, 3000);
    ASSERT_EQ(ups, keys) << "xdotool key " << s.xdotoolKey << "\n" << eventsText(events);
    for (const auto& e : events)
      if (e.type == EventType::KeyDown || e.type == EventType::KeyUp || e.type == EventType::Char)
        fromX.push_back(e);
  }
  const std::vector<WPARAM> sdl = charactersThroughTheCore([&] {
    for (const InputEvent& e : fromX) hl::backend().push(e);
  });
  const std::vector<WPARAM> headless = charactersThroughTheCore([&] {
    for (const Stroke& s : script) hl::pressKey(s.vk, s.modifiers);
  });
  EXPECT_EQ(sdl, windows) << eventsText(fromX);
  EXPECT_EQ(headless, windows);
}

// Puts keysyms on keycodes nobody uses, so that xdotool types them with keys of the
// keyboard. Otherwise it maps a spare key for each character and takes it away straight
// after, and a program that reads the press late looks it up in the mapping of then.
bool giveKeysTo(const std::vector<KeySym>& syms) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
  size_t given = 0;
  for (int code = last; code >= first && given < syms.size(); --code) {
    bool unused = true;
    for (int i = 0; i < perCode; ++i) unused &= map[(code - first) * perCode + i] == NoSymbol;
    if (!unused) continue;
    KeySym both[2] = {syms[given], syms[given]};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    ++given;
  }
  XFree(map);
  XSync(display, False);
  XCloseDisplay(display);
  return given == syms.size();
}

TEST_F(SdlBackendTest, TypedTextArrivesAsWindows1252Characters) {
  START_DISPLAY();
  showPattern({100, 80, 300, 230});
  ASSERT_TRUE(giveKeysTo({XK_eacute, XK_EuroSign, XK_Cyrillic_ZHE}));
  // The backend has the new mapping once a key typed after the change has arrived.
  xdo({"mousemove", "150", "130", "key", "b"});
  collectUntil([](const InputEvent& e) { return e.type == EventType::KeyUp && e.key == 'B'; },
               5000);
  // é and € exist in 1252; the Cyrillic letter does not and must not read as a digit.
  xdo({"type", "--delay", "40", "a1\xC3\xA9\xE2\x82\xAC\xD0\x96"});
  const auto events = collectUntil(
      [](const InputEvent& e) { return e.type == EventType::Char && e.character == 0xBF; }, 5000);
  std::vector<int> chars;
  for (const auto& e : events) {
    if (e.type == EventType::Char) chars.push_back(e.character);
  }
  EXPECT_EQ(chars, (std::vector<int>{'a', '1', 0xE9, 0x80, 0xBF})) << eventsText(events);
  // Each character comes after the key press that typed it.
  ASSERT_GE(events.size(), 2u);
  size_t keyA = 0, charA = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].type == EventType::KeyDown && events[i].key == 'A' && !keyA) keyA = i + 1;
    if (events[i].type == EventType::Char && events[i].character == 'a' && !charA) charA = i + 1;
  }
  EXPECT_TRUE(keyA && charA && keyA < charA) << eventsText(events);
}

// Keys the server sent to a window that the program then destroys, before the backend
// read them, are the program's all the same: the core gives them to whichever window has
// the focus when it takes them (a message box's keys after it closed, say). Whether
// another window holds the input, which takes the keyboard back first, or nothing does.
TEST_F(SdlBackendTest, KeysSentToAWindowThatGoesBeforeTheyAreReadStillArrive) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "the main window holds the input" : "nothing holds the input");
    START_DISPLAY();
    const SurfaceId main = showPattern({100, 100, 500, 400});
    if (held) b().setInputGrab(main);
    const SurfaceId box = showPattern({200, 200, 400, 300});
    xdo({"windowfocus", "--sync", std::to_string(b().nativeWindow(box))});
    pump(0);
    // xdotool ends once the server has handled its keys: all four went to the box, and
    // the backend reads none of them before the box is gone.
    xdo({"key", "Return", "space"});
    b().destroySurface(box);
    const auto events = collectUntil(
        [](const InputEvent& e) { return e.type == EventType::KeyUp && e.key == VK_SPACE; }, 5000);
    std::vector<std::string> keys;
    for (const auto& e : events)
      if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) keys.push_back(describe(e));
    EXPECT_EQ(keys, (std::vector<std::string>{"KeyDown 13 mods 0", "KeyUp 13 mods 0",
                                              "KeyDown 32 mods 0", "KeyUp 32 mods 0"}))
        << eventsText(events);
    TearDown();
  }
}

// --- X errors ------------------------------------------------------------------

// An X error (a request naming a window that is already gone, say) never ends the
// program: the first is reported in one line, and the program carries on.
TEST_F(SdlBackendTest, AnXErrorIsReportedOnceAndTheProgramGoesOn) {
  START_DISPLAY();
  const SurfaceId id = showPattern({10, 10, 60, 60});
  const Window gone = Window(b().nativeWindow(id));
  b().destroySurface(id);
  Display* display = XOpenDisplay(nullptr);  // the handler is the process's, for every display
  ASSERT_NE(display, nullptr);
  const int before = x11ErrorCount();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) XRaiseWindow(display, gone);
  XSync(display, False);
  const std::string said = ::testing::internal::GetCapturedStderr();
  XCloseDisplay(display);
  EXPECT_EQ(x11ErrorCount() - before, 3);
  if (before == 0) {
    EXPECT_NE(said.find("tavrin: X error"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // And the backend still works.
  showPattern({100, 100, 150, 150});
}

}  // namespace
}  // namespace tavrin::sdl
