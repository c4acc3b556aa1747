// The backend interface: what the core needs from a place that shows its framebuffers and
// delivers input, and the few calls a backend's main makes before the program starts.
// One implementation per folder under platform/backends; adding one touches no core file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// A backend's own name for one top-level surface; 0 is none.
using SurfaceId = uint32_t;

enum class EventType : uint8_t {
  MouseMove,
  MouseDown,
  MouseUp,
  KeyDown,
  KeyUp,
  Char,          // one Windows-1252 character of text the desktop typed (see keyboard below)
  Expose,        // the desktop uncovered a surface: repaint it
  CloseRequest,  // the desktop asks to close a surface's window
  RaiseRequest,  // a second start asks this instance to show its main window
  Moved,         // the backend moved a surface (a caption drag): `screen` is its new top-left
};

enum class MouseButton : uint8_t { Left, Right, Middle };

struct InputEvent {
  EventType type = EventType::MouseMove;
  Point screen;  // mouse events: screen position; Moved: the new top-left
  MouseButton button = MouseButton::Left;
  uint16_t key = 0;        // KeyDown/KeyUp: virtual-key code
  uint8_t scan = 0;        // KeyDown/KeyUp: scan code (set 1); 0: the US keyboard's for `key`
  bool extended = false;   // KeyDown/KeyUp: an extended key (right Ctrl, grey cursor keys …)
  bool capsLock = false;   // KeyDown/KeyUp: Caps Lock was on
  uint8_t character = 0;   // Char: Windows-1252 byte
  uint16_t modifiers = 0;  // MK_SHIFT | MK_CONTROL as held during the event
  SurfaceId surface = 0;   // Expose, CloseRequest, Moved
};

// --- The keyboard ------------------------------------------------------------------
// Backends report keys; the core alone makes characters from them. TranslateMessage turns
// a WM_KEYDOWN into WM_CHAR by one rule, that of Windows 3.1's US keyboard driver
// (ToAscii): letters by Shift and Caps Lock, the US layout's digits and punctuation,
// Ctrl+letter 1–26, Ctrl+[ \ ] 27–29, Ctrl+Shift with 2, 6 and - 0, 30 and 31, Backspace
// 8 (Ctrl: 127), Tab 9, Enter 13 (Ctrl: 10), Escape 27, the keypad's digits and operators;
// nothing with Alt, whose keys are system keys (no WM_SYSCHAR is made).
//
// Text the desktop typed arrives as Char events. Right behind the KeyDown that typed it
// (the desktop's keyboard layout, SDL's text input, a browser's key) it is that key
// press's text, and TranslateMessage posts it in place of the rule's character: a
// non-US layout types its own letters and punctuation. Text with no key press before
// it (an input method's, an on-screen keyboard's, a key Windows has no code for) goes to
// the focus window as WM_CHAR by itself, in its place among the other input. Either way
// it is Windows-1252: a character the code page lacks arrives as kUnmappable.

// Shift, Ctrl, Alt and Caps Lock as a key press found them.
struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool capsLock = false;
};
// The character a key press types by the rule above; nullopt when it types none.
std::optional<uint8_t> characterForKey(uint16_t virtualKey, const KeyModifiers& modifiers);
// A key press that types `character` by the rule (as VkKeyScan answers): the key, with
// MK_SHIFT and MK_CONTROL as it needs them; nullopt when no key of the US keyboard does.
struct KeyStroke {
  uint16_t virtualKey = 0;
  uint16_t modifiers = 0;
};
std::optional<KeyStroke> keyStrokeFor(uint8_t character);
// Where a virtual key sits on the US 101-key keyboard: its scan code (set 1, 0 for a key
// it lacks) and whether that is an extended key. Of keys that exist twice it is the main
// block's Enter and the grey cursor keys. The core takes the code from here for a key
// event that came without one (scan 0); a backend that knows better reports its own.
struct ScanCode {
  uint8_t code = 0;
  bool extended = false;
};
ScanCode scanCodeFor(uint16_t virtualKey);

// --- Windows-1252, the layer's text -------------------------------------------------
// The code point of a byte. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as MultiByteToWideChar
// maps them, so that every byte survives a round trip.
char32_t windows1252ToUnicode(uint8_t byte);
// The byte of a code point, nullopt for one the code page lacks.
std::optional<uint8_t> unicodeToWindows1252(char32_t codePoint);
// Stands in for a character that Windows-1252 cannot hold. Deliberately not '?' or any
// other ASCII character: it is above 127, so it is never a digit, and a check of typed
// characters cannot mistake it for one.
inline constexpr uint8_t kUnmappable = 0xBF;  // '¿'
// UTF-8 to Windows-1252: one byte per code point, kUnmappable for one the code page lacks,
// and one kUnmappable per maximal invalid subpart of malformed UTF-8 (a stray continuation
// byte, an overlong form, a surrogate, a truncated sequence, a byte above F4), as Unicode
// substitutes them.
std::string utf8ToWindows1252(std::string_view utf8);
// Windows-1252 to UTF-8; every byte survives the trip back.
std::string windows1252ToUtf8(std::string_view windows1252);

class DesktopServices;

// One thing the program's windows show, in words, as a screen reader would read it out.
struct ShownText {
  enum class Kind : uint8_t {
    Window,       // starts each shown top-level window: its caption's text, empty without one
    Entry,        // an entry box's text
    Button,       // a push button's label
    Text,         // a static text
    Description,  // what a control that draws its content itself shows (SetWindowDescription)
  };
  Kind kind = Kind::Text;
  std::string windows1252;
  bool focused = false;  // the control has the keyboard focus

  bool operator==(const ShownText&) const = default;
};

// What a backend that draws the whole screen itself shows where no window is: the
// Windows 3.1 default desktop colour, as 0x00RRGGBB.
inline constexpr uint32_t kDesktopPixel = 0x008080;

// A place to show the program's windows and to take its input from.
//
// The core composes every pixel itself: each top-level window has a framebuffer, and the
// backend gets one surface per top-level window, placed in screen coordinates, and is
// handed rectangles of that framebuffer to show. All calls come from the program's one
// thread. Calls naming a surface that does not exist (any more) do nothing.
//
// Input goes the other way: the core asks for it, waiting until a deadline or polling,
// and the backend appends what arrived since it was last asked, in arrival order.
class Backend {
 public:
  virtual ~Backend() = default;

  // The screen's size in pixels, what GetSystemMetrics reports.
  virtual Size screenSize() const = 0;

  // Milliseconds since some fixed moment, wrapping at 2^32 (GetTickCount). Deadlines in
  // waitEvents are in this clock.
  virtual uint32_t tickCount() = 0;

  // A new surface for a top-level window at a screen rectangle, hidden, above the
  // program's other surfaces. 0 when the backend cannot make one (the window then
  // exists without being shown anywhere).
  virtual SurfaceId createSurface(const Rect& screenRect) = 0;
  virtual void destroySurface(SurfaceId id) = 0;
  // Moves and/or resizes a surface. After a resize the backend shows nothing of the
  // surface's old pixels that the next present does not cover; the core presents all of
  // a resized window.
  virtual void placeSurface(SurfaceId id, const Rect& screenRect) = 0;
  // Shows or hides a surface. Where a surface shown again stacks is the backend's own
  // choice (a desktop maps it on top); the core raises surfaces when its order changes.
  virtual void showSurface(SurfaceId id, bool visible) = 0;
  // Puts a surface above the program's other surfaces.
  virtual void raiseSurface(SurfaceId id) = 0;
  // Shows the `dirty` rectangle (surface coordinates) of a framebuffer of the surface's
  // size. The framebuffer stays the core's; the backend copies what it needs, nothing when
  // it is drawn in the pixels the backend lent.
  virtual void present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) = 0;
  // Pixels of the backend's own that it shows the surface from, lent to the core to draw
  // into, so that a window's pixels are held once rather than once by the core and again
  // by the backend: 0x00RRGGBB rows of the surface's size, `stride` pixels apart. They
  // stay valid until the surface is destroyed or placed with another size (the core then
  // asks again). Null (the default): the core keeps a framebuffer of its own.
  struct LentPixels {
    uint32_t* rows = nullptr;
    int stride = 0;
    Size size;
  };
  virtual LentPixels surfacePixels(SurfaceId /*id*/) { return {}; }

  // Waits until input arrives or tickCount() reaches `deadline` (none: until input), then
  // returns with whatever arrived appended to `out`. It may return early with nothing.
  virtual void waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) = 0;
  // Appends what has arrived, without waiting.
  virtual void pollEvents(std::vector<InputEvent>& out) = 0;

  // What the desktop around the program offers, if anything (see DesktopServices).
  virtual DesktopServices* desktopServices() { return nullptr; }
};

// The desktop's services, which a backend may leave out: without them the core keeps a
// clipboard of its own, a beep is silent, an input grab holds only inside the program,
// titles go nowhere, the core drags windows by their captions itself, and nobody is told
// when typed text is wanted or what the windows show.
class DesktopServices {
 public:
  // The desktop's clipboard, as Windows-1252 text.
  virtual std::string clipboardText() = 0;
  virtual void setClipboardText(std::string_view windows1252) = 0;
  // The desktop's bell, or however it draws attention.
  virtual void beep() = 0;
  // While set, the program's surfaces stay above all others and keep mouse and keyboard
  // (a system-modal window); nullopt releases it.
  virtual void setInputGrab(std::optional<SurfaceId> surface) = 0;
  // The title the desktop shows for a surface (task bar, window list): Windows-1252.
  virtual void setSurfaceTitle(SurfaceId id, std::string_view windows1252) = 0;

  // Caption drags. A backend whose input grab would keep a window manager from moving
  // windows drags them itself: it answers true, is told which part of each surface
  // (surface coordinates, empty for none) drags it, moves the surface while the left
  // button is held there, and reports Moved instead of the mouse events. Otherwise the
  // core drags: it takes the press, follows the mouse and places the surface.
  virtual bool dragsCaptions() const { return false; }
  virtual void setCaptionRect(SurfaceId, const Rect& /*caption*/) {}

  // Typed text is wanted: an entry box has the focus, at this screen rectangle (a touch
  // screen brings up its keyboard, an input method places its window beside it); nullopt
  // once the focus is elsewhere. Called when that changes.
  virtual void textInputWanted(std::optional<Rect> /*screenArea*/) {}

  // What the program's windows show, in words: the shown top-level windows, topmost
  // first, each a Window line followed by its shown controls in the order they were made.
  // Called as the program goes to wait, when that has changed since the last call.
  virtual void shownTextChanged(const std::vector<ShownText>& /*shown*/) {}

 protected:
  ~DesktopServices() = default;
};

// The core talks to exactly one backend at a time; a backend's main installs it before
// WinMain and removes it (nullptr) after.
void installBackend(Backend* backend);
Backend* currentBackend();

// --- What a backend's main settles before the program starts -----------------

// The instance handles a backend's main passes to WinMain: this program's, and, once
// setOtherInstance was given a way to reach it, the previous instance's (else null).
HINSTANCE programInstance();
HINSTANCE previousInstance();
// Another instance of the program runs (found by the backend's main): `raise` asks it to
// bring its main window to the top, which is what BringWindowToTop does to the window
// FindWindow reports for it. An empty function: no other instance.
void setOtherInstance(std::function<void()> raise);

// The path GetModuleFileName reports: the running executable's, resolved, unless a
// backend's main names another (a virtual file system's); empty restores the default.
std::string moduleFileName();
void setModuleFileName(std::string path);

// Milliseconds of the system's monotonic clock, which counts from boot like the original
// tick count and wraps after 49.7 days as it did: a desktop backend's tickCount().
uint32_t steadyTickCount();

}  // namespace tavrin::platform
