// Scaffolding for the control tests: a headless session with a plain parent window that
// records the WM_COMMAND notifications its controls send, and a check that no GDI object,
// DC or window outlives what a test did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace controls_test {

namespace headless = tavrin::headless;
namespace tt = tavrin::testing;

struct Command {
  int id = 0;
  int code = 0;
  WORD controlLow = 0;  // LOWORD of lParam: the control's handle, 16-bit style
};

struct ParentLog {
  std::vector<Command> commands;
  int timerTicks = 0;
  int keyDowns = 0;
  int paints = 0;
  int count(int id, int code) const {
    int n = 0;
    for (const Command& c : commands)
      if (c.id == id && c.code == code) ++n;
    return n;
  }
};

inline ParentLog& parentLog() {
  static ParentLog log;
  return log;
}

inline constexpr COLORREF kParentColor = RGB(0, 128, 128);

inline LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      parentLog().commands.push_back({int(int16_t(wParam)), int(HIWORD(lParam)), LOWORD(lParam)});
      return 0;
    case WM_TIMER: ++parentLog().timerTicks; return 0;
    case WM_KEYDOWN: ++parentLog().keyDowns; return 0;
    case WM_PAINT: {
      ++parentLog().paints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      HBRUSH brush = CreateSolidBrush(kParentColor);
      RECT rc;
      GetClientRect(window, &rc);
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      EndPaint(window, &ps);
      return 0;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

inline WORD lowWord(HWND window) { return WORD(reinterpret_cast<uintptr_t>(window) & 0xFFFF); }

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::start();
    parentLog() = {};
    gdiAtStart = tt::liveGdiObjects();
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "ControlsTestParent";
    ASSERT_NE(RegisterClass(&wc), 0);
    parent = CreateWindow("ControlsTestParent", "Parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 240,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    headless::runUntilIdle();
  }

  void TearDown() override {
    headless::runUntilIdle();
    // Whatever a test did, painting and input leave no GDI object or DC behind.
    EXPECT_EQ(tt::liveGdiObjects(), gdiAtStart);
    EXPECT_EQ(tt::liveDcs(), 0);
    headless::stop();
  }

  HWND child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND c = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, int16_t(x), int16_t(y),
                          int16_t(w), int16_t(h), parent,
                          reinterpret_cast<HMENU>(uintptr_t(uint16_t(id))), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    headless::runUntilIdle();
    return c;
  }
  // The program's own controls, at its own sizes.
  HWND makeEdit(int id = 1000) { return child("edit", "", WS_BORDER, 20, 20, 80, 25, id); }
  HWND makeButton(const char* text, DWORD style, int x, int id) {
    return child("button", text, style, x, 80, 80, 25, id);
  }
  struct ButtonLayout {
    const char* text;
    DWORD style;
    int x;
    int id;
  };
  // The program's two push buttons, side by side as it lays them out.
  static constexpr ButtonLayout kPlot{"Plot", BS_DEFPUSHBUTTON, 20, IDOK};
  static constexpr ButtonLayout kClose{"Close", BS_PUSHBUTTON, 130, IDCANCEL};
  HWND makeButton(const ButtonLayout& b) { return makeButton(b.text, b.style, b.x, b.id); }

  static std::string text(HWND window) {
    char buffer[512] = {};
    int n = GetWindowText(window, buffer, sizeof buffer);
    return std::string(buffer, size_t(n > 0 ? n : 0));
  }

  // The width the System font gives a text.
  static int textWidth(const std::string& s) {
    HDC dc = tt::CreateTestDc(8, 8, RGB(255, 255, 255));
    int w = LOWORD(GetTextExtent(dc, s.data(), int16_t(s.size())));
    tt::DeleteTestDc(dc);
    return w;
  }

  // A point in a window, in screen coordinates.
  static POINT at(HWND window, int x, int y) {
    RECT r = headless::screenRect(window);
    return {int16_t(r.left + x), int16_t(r.top + y)};
  }

  // Mouse input a step at a time, each handled before the next arrives, as a hand moves.
  static void down(POINT p) { headless::mouseDown(p.x, p.y), headless::runUntilIdle(); }
  static void move(POINT p) { headless::mouseMove(p.x, p.y), headless::runUntilIdle(); }
  static void up(POINT p) { headless::mouseUp(p.x, p.y), headless::runUntilIdle(); }

  int gdiAtStart = 0;
  HWND parent = nullptr;
};

// The pixels of a window as they show on the screen.
inline int countPixels(const tt::Image& image, uint32_t pixel) {
  int n = 0;
  for (uint32_t p : image.pixels)
    if (p == pixel) ++n;
  return n;
}

}  // namespace controls_test
