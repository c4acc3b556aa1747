// The window manager's internals: window classes, windows, the message queue, timers and
// painting state, shared by the files of user/, the controls and the backends.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"
#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// Sizes of the Windows 3.1 frame at VGA resolution.
inline constexpr int kBorder = 1;          // SM_CXBORDER, SM_CYBORDER
inline constexpr int kCaptionHeight = 20;  // SM_CYCAPTION: the caption bar and the line below it
inline constexpr int kDlgFrame = 4;        // SM_CXDLGFRAME, SM_CYDLGFRAME

inline constexpr uint32_t kWindowPixel = 0xFFFFFF;  // what a new framebuffer holds

struct WindowClass {
  std::string name;
  WNDCLASS wc{};  // lpszClassName and lpszMenuName are not kept: they may not outlive the call
  ATOM atom = 0;
  bool system = false;  // registered by the layer itself, for every program
};

// What a system control keeps per window; destroyed with the window.
struct WindowState {
  virtual ~WindowState() = default;
};

struct Window : Object {
  static constexpr Kind kKind = Kind::Window;
  Window() : Object(kKind) {}

  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;             // WS_VISIBLE and WS_DISABLED track the current state
  HWND parent = nullptr;       // child windows only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // z-order, topmost first
  Rect rect;  // window rectangle: screen coordinates, or the parent's client coordinates
  int16_t id = 0;
  std::string text;         // Windows-1252
  std::string description;  // SetWindowDescription's, Windows-1252
  HINSTANCE instance = nullptr;
  uint64_t serial = 0;  // creation order
  bool destroying = false;
  std::unique_ptr<WindowState> state;

  // Painting, in client coordinates.
  Rect update;
  bool erasePending = false;
  bool ncDirty = false;      // frame and caption need drawing
  uint32_t beginPaints = 0;  // BeginPaint calls so far, to catch WM_PAINT left unvalidated

  // Top-level windows only.
  std::unique_ptr<Framebuffer> framebuffer;
  SurfaceId surface = 0;
  bool presented = false;    // the backend has been shown this framebuffer
  Rect captionSent;          // what the backend was last told drags this window
  HWND lastFocus = nullptr;  // focus to give back when the window is activated again

  bool isChild() const { return (style & WS_CHILD) != 0; }
  bool hasCaption() const { return (style & WS_CAPTION) == WS_CAPTION; }
};

struct Timer {
  HWND window = nullptr;
  UINT id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint32_t due = 0;
  int32_t token = 0;  // lParam of its WM_TIMER, which names the callback
};

// A message waiting in the queue; a key press keeps the text the desktop said it typed,
// and the keys it found held, until TranslateMessage makes its characters.
struct QueuedMessage {
  MSG msg{};
  std::string chars;
  uint16_t modifiers = 0;  // MK_SHIFT | MK_CONTROL held when the input happened
  bool capsLock = false;
};

// The top bits of a pointer token (PointerToLParam), never set in a handle, a small
// integer or a timer's token.
inline constexpr int32_t kPointerTokenTag = 0x40000000;

// What the backend reported, waiting in arrival order. Which window input goes to is
// decided only when the queue hands it out, so that a capture or focus taken while one
// event is handled holds for the events behind it. What the hardware did (buttons and
// keys held, where the mouse was, when) is recorded as it arrives.
struct QueuedEvent {
  InputEvent event;
  std::string chars;       // KeyDown: the text the desktop said it typed
  uint16_t buttons = 0;    // MK_LBUTTON | MK_RBUTTON held once it happened
  uint16_t modifiers = 0;  // MK_SHIFT | MK_CONTROL held
  bool alt = false;        // keys: Alt held (or the Alt key itself), so they are system keys
  Point cursor;            // the mouse, screen
  uint32_t time = 0;
};

// Everything the window manager knows; resetUser() puts it back to a fresh start.
struct UserState {
  std::vector<std::shared_ptr<WindowClass>> classes;
  bool systemClassesRegistered = false;  // done on first use of the class registry
  std::vector<HWND> topLevels;           // z-order, topmost first
  uint64_t nextSerial = 1;

  std::deque<QueuedMessage> posted;
  std::deque<QueuedEvent> events;
  bool quitPending = false;
  int16_t quitCode = 0;
  uint16_t heldModifiers = 0;   // Shift and Ctrl pressed as keys of their own and not released
  bool altHeld = false;         // Alt (VK_MENU) pressed and not released
  uint16_t inputModifiers = 0;  // MK_SHIFT | MK_CONTROL of the input message last retrieved
  QueuedMessage lastKeyDown;    // the key press GetMessage last handed out, with its characters
  bool lastKeyDownValid = false;

  std::vector<Timer> timers;
  int32_t nextTimerToken = 1;
  UINT nextThreadTimerId = 1;

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND sysModal = nullptr;
  std::optional<Rect> textInputSent;  // what the desktop was last told of typed text wanted
  std::vector<ShownText> shownSent;   // what the desktop was last told the windows show

  uint16_t buttons = 0;   // MK_LBUTTON | MK_RBUTTON held, as the latest event left them
  std::string clipboard;  // the program's own, for a backend without desktop services
  Point cursor;           // latest mouse position reported, screen
  // A caption the core drags (for a backend that does not drag natively): the window,
  // and where in it the press took it.
  HWND dragging = nullptr;
  Point dragGrip;

  // Double clicks.
  HWND lastClickWindow = nullptr;
  uint32_t lastClickTime = 0;
  Point lastClickPoint;

  // DCs handed out for windows, so they can follow a move and die with their window.
  struct WindowDc {
    HDC dc = nullptr;
    HWND window = nullptr;  // null: the screen DC
    bool paint = false;     // from BeginPaint
    Rect paintRect;         // client coordinates, for a paint DC
  };
  std::vector<WindowDc> dcs;
  Framebuffer screenScratch;  // what a DC for the whole screen draws into: nothing shows
};

UserState& user();

// --- Windows ------------------------------------------------------------------
Window* window(HWND handle);  // live window or null
inline HWND handleOf(const Window* w) { return toHandle<HWND>(w); }
Window* topLevelOf(Window* w);
HWND topLevelOf(HWND w);
bool isDescendantOrSelf(HWND w, HWND ancestor);
// WS_VISIBLE on the window and all its ancestors.
bool isVisibleOnScreen(const Window* w);
// WS_DISABLED on neither the window nor any ancestor.
bool isEnabledWithAncestors(const Window* w);
// Windows in creation order (every window, top-level and child).
std::vector<HWND> allWindows();

// The marker FindWindow gives for the main window of another running instance.
HWND otherInstanceWindow();

// Offsets of the client area inside the window rectangle.
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Insets frameInsets(DWORD style);
Rect clientRectInWindow(const Window* w);  // window coordinates
Point windowOriginInTop(const Window* w);  // window's top-left in its top-level's framebuffer
Point clientOriginInTop(const Window* w);
Point clientOriginOnScreen(const Window* w);
// The client area in framebuffer pixels, cut to every ancestor's client area; empty
// when the window or an ancestor is hidden.
Rect visibleClientInTop(const Window* w);
// The window rectangle in its top-level's framebuffer, cut to every ancestor's client area.
Rect visibleWindowInTop(const Window* w);
// Screen rectangle of what shows of a window (clipped by its ancestors' client areas).
Rect visibleOnScreen(const Window* w);

// --- Activation and input permission -----------------------------------------
// Whether a top-level window may be activated and receive input now: enabled, and
// not shut out by a system-modal window.
bool acceptsInput(const Window* top);
bool isPermittedBySysModal(const Window* top);
// The caption bar of a captioned window, window coordinates; empty without one.
Rect captionRect(const Window* w);
// Tells a backend that drags natively which captions drag their window: only those that
// take input. Otherwise the core drags them (see input.cpp).
void syncCaptionRects();
bool backendDragsCaptions();
// Activates a top-level window (raising it); false when it may not be activated.
bool activateWindow(HWND top);
// After the active window is hidden or destroyed: activates its owner or the topmost
// window that may be, or leaves no window active.
void activateAnotherThan(HWND leaving);
// Moves the focus without checks, with WM_KILLFOCUS and WM_SETFOCUS.
void setFocusTo(HWND w);
// Z-order of top-level windows: raise one (its owned windows stay above it), and have
// the backend stack its surfaces the same way.
void raiseInZOrder(HWND top);
void restackSurfaces();
// Places a top-level window on the screen; the backend is told unless it reported the move.
void placeTopLevel(Window* w, const Rect& screenRect, bool tellBackend, bool repaint);

// --- The desktop around the program (user/desktop.cpp) --------------------------
// The backend's desktop services where it has them, the core's stand-ins where not.
DesktopServices* desktop();
std::string clipboardText();
void setClipboardText(std::string_view windows1252);
void beep();
void setInputGrab(std::optional<SurfaceId> surface);
void setSurfaceTitle(SurfaceId surface, std::string_view windows1252);
// Tells the desktop whether typed text is wanted (an entry box has the focus) and where,
// when that has changed since it was last told.
void syncTextInput();
// Tells the desktop what the windows show, in words, when that has changed since it was
// last told.
void syncShownText();
// Whether another instance runs (set by the backend's main), and asking it to raise its
// main window.
bool otherInstanceRunning();
void raiseOtherInstance();

// --- The message queue (user/message.cpp) ------------------------------------------
LRESULT sendMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
void purgeMessagesFor(HWND w);
// Whether a message is one GetMessage's filter range (0, 0: any) and window ask for.
bool messageInRange(UINT message, UINT first, UINT last);
bool messageMatches(const MSG& m, HWND filter, UINT first, UINT last);
// A message stamped with the time and the mouse position as they are now.
MSG makeMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// Retrieves and dispatches one message other than WM_QUIT; false when there is none.
bool dispatchOnePending();

// --- Input (user/input.cpp) --------------------------------------------------------
// Queues what the backend reported; peeking takes it from there in order.
void queueEvents(const std::vector<InputEvent>& events);
// Applies the desktop events at the front of the queue, up to the first input event.
void applyLeadingDesktopEvents();
// The input event at the front of the queue as a message for the window it goes to, when
// the filter asks for it (removing it unless only peeking); Dropped: it went nowhere and
// is gone, so the caller looks again; None: no input, or held back by the filter.
enum class InputTaken : uint8_t { None, Message, Dropped };
InputTaken takeInput(MSG* out, HWND filter, UINT first, UINT last, bool remove);

// --- Timers (user/timer.cpp) --------------------------------------------------------
void killTimersFor(HWND w);
std::optional<uint32_t> nextTimerDue(HWND filter = nullptr);
// The WM_TIMER of the most overdue timer within `filter`; removing it starts its wait over.
bool takeDueTimer(MSG* out, HWND filter, bool remove);
// Calls the callback a WM_TIMER names; false when it names none (the window gets it).
bool runTimerProc(const MSG& msg);

// --- Painting --------------------------------------------------------------------
// Adds a rectangle in window coordinates (frame included) to a window's update state, and
// the overlapping parts of its children.
void invalidateWindowArea(Window* w, const Rect& windowArea, bool erase);
void invalidateClientArea(Window* w, const Rect& clientArea, bool erase);
// Invalidates what a rectangle (screen coordinates) covered of the top-level windows
// below `above` in z-order (all of them when `above` is null).
void invalidateUncovered(const Rect& screenArea, HWND above);
// The window to paint next (parents before children), within `filter` unless null; a
// window whose frame alone needs drawing is drawn on the way.
Window* nextWindowToPaint(HWND filter);
void drawFrame(Window* w);  // frame and caption, if the window has them
// Recomputes origin and clip of the DCs of a top-level window and its children (after
// a move or resize), and destroys those of a dying window.
void refreshDcs(Window* top);
void releaseDcsOf(HWND w);
// Shows the backend every framebuffer drawn since it last did, and tells the desktop what
// the windows show (done before every wait for input).
void presentAll();

// --- Classes -----------------------------------------------------------------------
std::shared_ptr<WindowClass> findClass(const char* name);
// Registers a class every program finds; the controls use it in registerSystemClasses.
ATOM registerSystemClass(const WNDCLASS& wc);
void registerSystemClasses();

// Per-window state of a control.
template <typename T>
T* windowState(HWND handle) {
  Window* w = window(handle);
  return w ? dynamic_cast<T*>(w->state.get()) : nullptr;
}
void setWindowState(HWND handle, std::unique_ptr<WindowState> state);

// Forgets every window, class (system ones come back on first use), message, timer and
// window DC, without sending a message: the start of a fresh session.
void resetUser();

// Text comparisons the way the platform does them for class names.
bool equalsIgnoreCase(const std::string& a, const char* b);

}  // namespace tavrin::platform
