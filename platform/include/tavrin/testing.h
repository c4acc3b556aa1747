// What tests and tools may see of the layer beyond the program's own API: its windows and
// timers, object counts, offscreen DCs, and driving its queue without a message loop.
// The test driver (tavrin/headless.h) is built on this and on the headless backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::testing {

// Pixels 0x00RRGGBB, rows top to bottom: the layer's one pixel grid.
using Image = platform::Framebuffer;

inline constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Live objects of the layer: pens, brushes, fonts and palettes (stock ones excluded),
// device contexts, global blocks, windows.
int liveGdiObjects();
int liveDcs();
int liveGlobalBlocks();
int liveLocalBlocks();
int liveWindows();

// When on, every movable global block moves to a fresh address each time it is fully
// unlocked, and the old memory is freed, so a pointer kept past GlobalUnlock is caught.
void setMoveBlocksOnUnlock(bool on);

// A DC over an offscreen framebuffer of its own, width × height, filled with `fill`
// (null for a size below 1). TestDcImage copies the whole framebuffer of any DC;
// DeleteTestDc destroys only DCs made by CreateTestDc.
HDC CreateTestDc(int16_t width, int16_t height, COLORREF fill);
Image TestDcImage(HDC dc);
void DeleteTestDc(HDC dc);

// --- Windows -------------------------------------------------------------------
struct WindowInfo {
  std::string className;
  std::string text;        // Windows-1252
  HWND parent = nullptr;   // null for a top-level window
  int16_t id = 0;          // a child's identifier
  platform::Rect screen;   // the window rectangle, screen coordinates
  platform::Rect visible;  // what of it shows on the screen (cut by its ancestors)
  platform::Rect caption;  // its caption bar on the screen; empty without one
  bool shown = false;      // WS_VISIBLE on it and every ancestor
  bool enabled = false;    // on it and every ancestor
  bool focused = false;
  bool active = false;              // the active top-level window
  platform::SurfaceId surface = 0;  // its top-level window's surface
};
// Every live window, top-level and child, in creation order.
std::vector<HWND> windows();
std::optional<WindowInfo> describe(HWND window);  // nullopt: no live window

// --- Timers ----------------------------------------------------------------------
struct TimerInfo {
  HWND window = nullptr;
  UINT id = 0;
  uint32_t due = 0;  // tick count
  // Set by a control of the layer's own classes for itself (a caret's blink), not by
  // the program: nothing the program waits for.
  bool layers = false;
};
std::vector<TimerInfo> timers();
// The earliest due time of any timer, if there is one.
std::optional<uint32_t> nextTimerDue();

// --- Driving the queue -------------------------------------------------------------
// Retrieves and dispatches one waiting message (posted, input, paint, due timer) other
// than WM_QUIT, as a message loop would; false when there is none.
bool dispatchOne();
// Shows the backend every framebuffer drawn since it last did, and tells it what the
// windows show, as the layer does before it waits for input.
void presentAll();
// Forgets every window, class, object, DC, block, file, timer and message, without a
// message sent: a fresh start for the next session.
void resetLayer();

// Names the font files text is drawn with (resolved paths, sizes and hashes for "Arial"
// and "System") and the FreeType version: golden pictures skip when it differs from theirs.
std::string fontFingerprint();

}  // namespace tavrin::testing
