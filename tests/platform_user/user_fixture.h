// Scaffolding for the window-manager tests: a headless session, window classes whose
// procedure records every message, and per-window hooks to answer messages differently.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "rects.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace userfixture {

namespace hl = tavrin::headless;
namespace tt = tavrin::testing;

// The handle is a plain copy and may name a window already destroyed when the log is read.
struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// A static inside an inline function is one object for the whole program, so the procedure and the
// tests share this log.
inline std::vector<Received>& received() {
  static std::vector<Received> log;
  return log;
}
inline std::map<HWND, Hook>& hooks() {
  static std::map<HWND, Hook> h;
  return h;
}
// Runs for every window before the per-window hook, e.g. during WM_CREATE.
inline Hook& anyHook() {
  static Hook h;
  return h;
}

// The message is logged before a hook can answer it, so handled messages show up too, ahead of
// those the hook causes. A hook that returns nullopt passes the message on, finally to
// DefWindowProc.
inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received().push_back({window, message, wParam, lParam});
  if (anyHook())
    if (auto r = anyHook()(window, message, wParam, lParam)) return *r;
  // A hook may add hooks for other windows while it runs, since std::map leaves existing entries
  // in place on insertion. The second test skips an empty function, which would throw when called.
  if (auto it = hooks().find(window); it != hooks().end() && it->second)
    if (auto r = it->second(window, message, wParam, lParam)) return *r;
  return DefWindowProc(window, message, wParam, lParam);
}

// Going through uint32_t drops any sign extension from a wider LPARAM.
inline HWND lParamWindow(LPARAM l) { return reinterpret_cast<HWND>(uintptr_t(uint32_t(l))); }
inline HDC lParamDc(LPARAM l) { return reinterpret_cast<HDC>(uintptr_t(uint32_t(l))); }

// One colour in two forms: the first for GDI calls, the second to compare with snapshot pixels.
constexpr COLORREF kBrushColor = RGB(0, 128, 0);
constexpr uint32_t kBrushPixel = tt::rgb(0, 128, 0);

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override { restart({}); }
  // A fresh session (with the fixture's classes) on a backend of these options.
  void restart(const hl::VirtualDesktop& options) {
    hl::start(options);
    // The log and hooks are static and outlive a test, so each session has to empty them.
    received().clear();
    hooks().clear();
    anyHook() = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&wc), 0);
    brush = CreateSolidBrush(kBrushColor);
    // "Brushed" reuses the structure and differs from "Plain" only in having a background brush.
    wc.hbrBackground = brush;
    wc.lpszClassName = "Brushed";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    // Hooks often capture a test's locals by reference, and those are gone by now, so they are
    // dropped before the session stops.
    hooks().clear();
    anyHook() = nullptr;
    hl::stop();
  }

  static HWND popup(int x, int y, int w, int h, DWORD extra = 0, const char* cls = "Plain",
                    const char* title = "Window", HWND owner = nullptr) {
    return CreateWindow(cls, title, WS_POPUP | WS_VISIBLE | extra, int16_t(x), int16_t(y),
                        int16_t(w), int16_t(h), owner, nullptr, nullptr, nullptr);
  }
  static HWND child(HWND parent, int id, int x, int y, int w, int h, DWORD extra = 0,
                    const char* cls = "Plain") {
    // For a child window the menu argument carries its identifier.
    return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | extra, int16_t(x), int16_t(y), int16_t(w),
                        int16_t(h), parent, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr,
                        nullptr);
  }

  // Messages of one kind (or of a window) received since the log was last cleared.
  static std::vector<Received> messages(UINT message, HWND window = nullptr) {
    // A null window matches every window.
    std::vector<Received> out;
    for (const auto& r : received())
      if (r.message == message && (!window || r.window == window)) out.push_back(r);
    return out;
  }
  // Keeps only the listed kinds, so that incidental messages do not disturb a check of order.
  static std::vector<UINT> sequence(HWND window, std::initializer_list<UINT> only) {
    std::vector<UINT> out;
    for (const auto& r : received())
      if (r.window == window && std::find(only.begin(), only.end(), r.message) != only.end())
        out.push_back(r.message);
    return out;
  }
  static void clearLog() { received().clear(); }

  static RECT updateRect(HWND w) {
    RECT r{};
    GetUpdateRect(w, &r, FALSE);
    return r;
  }
  static uint32_t screenPixel(int x, int y) { return hl::snapshotScreen().at(x, y); }

  HBRUSH brush = nullptr;
};

}  // namespace userfixture
