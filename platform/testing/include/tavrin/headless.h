// The test driver: runs the program on the headless backend and reads it back through
// the layer's inspection API (tavrin/testing.h). A virtual screen and clock, scripted
// input at screen coordinates or at the level of windows, queries, PNG snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace tavrin::headless {

// Installs a fresh headless backend; every window, object, timer and message of an
// earlier session is gone. A Session does the same and tears down on destruction.
void start(const VirtualDesktop& desktop = {});
void stop();
struct Session {
  explicit Session(const VirtualDesktop& desktop = {}) { start(desktop); }
  ~Session() { stop(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};
// The running session's backend (throws std::logic_error without one).
HeadlessBackend& backend();

// Runs the program's WinMain on the running session, with this program's instance, the
// previous one when VirtualDesktop::anotherInstanceRunning, and the command line given.
int16_t runWinMain(const char* commandLine = "", int16_t cmdShow = SW_SHOWNORMAL);

// --- Clock and script -------------------------------------------------------
// Steps run in time order (steps of one time in the order given) whenever the program
// waits for input (inside GetMessage, or inside a modal loop such as MessageBox's).
// Before a step runs the virtual clock jumps to its time, firing every timer that falls
// due on the way (each due timer wakes the program; a timer due at a step's tick comes
// first). A step that lies in the past runs at the current time. When the script is
// over, only the program's own timers keep the clock going (not a caret's blink); a
// wait with nothing left throws ScriptExhausted.
uint32_t now();
void at(uint32_t tick, std::function<void()> step);   // at an absolute tick
void after(uint32_t ms, std::function<void()> step);  // ms after the last step given
void then(std::function<void()> step);                // at the time of the last step given

// For tests that do not run a message loop of their own: dispatch everything that is
// waiting (posted messages, paints, due timers) until the program is idle.
void runUntilIdle();
// Advance the clock by ms, dispatching every timer and running every step that falls
// due on the way, in time order, then run until idle. A posted WM_QUIT is left waiting.
void advance(uint32_t ms);

// --- Input, at screen coordinates ------------------------------------------
// Queued for the program, which takes them the next time it looks for messages. A left
// press on a caption drags its window until the button comes up (the core drags it, or
// the backend with VirtualDesktop::nativeCaptionDrags).
void mouseMove(int x, int y);
void mouseDown(int x, int y);
void mouseUp(int x, int y);
void click(int x, int y);  // down and up at one place
void keyDown(uint16_t vk, uint16_t modifiers = 0);
void keyUp(uint16_t vk, uint16_t modifiers = 0);
// Down and up; TranslateMessage makes what the key types (tavrin/backend.h's rule).
void pressKey(uint16_t vk, uint16_t modifiers = 0);
// Each byte as the US key press that types it; one no key types as an input method's text.
void typeText(const std::string& windows1252);
// At the level of controls: the centre of a window's visible rectangle (throws
// std::runtime_error when nothing of it shows).
void clickWindow(HWND window);
// Drags a top-level window by the middle of its caption, as the desktop does.
void dragCaption(HWND window, int dx, int dy);

// --- What the desktop does to the program's windows ------------------------
void expose(HWND window);        // uncovers a top-level window: it repaints
void requestClose(HWND window);  // the desktop's close button
void requestRaise();             // a second start asks for the main window

// --- Queries ----------------------------------------------------------------
// Any window, top-level or child, of that class (case-insensitive) and, unless null,
// that text; the first in creation order.
HWND findWindow(const char* className, const char* text = nullptr);
RECT screenRect(HWND window);  // window rectangle in screen coordinates
// Whether a timer of the program (not the layer's own caret blink) is set for that window.
bool timerActive(HWND window, UINT id);
// The title the desktop shows for a top-level window; empty for a child.
std::string desktopTitle(HWND window);
int beepCount();
int raiseRequestsSent();  // BringWindowToTop on the other instance's window
std::string clipboard();
void setClipboard(const std::string& windows1252);
bool inputGrabbed();  // a system-modal window holds mouse and keyboard
int surfaceCount();   // top-level surfaces the program has made

// --- Presented frames ---------------------------------------------------------
// Called each time the program presents part of a window, once the screen shows it, with
// the rectangle of the screen presented; snapshotScreen() inside it gives the frame the
// desktop shows at that moment. An empty function removes it.
void onPresent(std::function<void(const RECT& screenArea)> hook);

// --- Snapshots --------------------------------------------------------------
// What the screen shows: desktop background and every visible top-level window in
// z-order, exactly as a desktop backend presents them: what the program drew is there
// once it has waited for input, or after runUntilIdle or advance.
testing::Image snapshotScreen();
testing::Image snapshotWindow(HWND window);  // a window's rectangle of the screen

}  // namespace tavrin::headless
