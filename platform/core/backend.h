// The backend interface: what the core needs from a place that shows its framebuffers
// and delivers input. One implementation per folder under platform/backends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framebuffer.h"
#include "geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

using SurfaceId = uint32_t;

enum class EventType : uint8_t {
  MouseMove,
  MouseDown,
  MouseUp,
  KeyDown,
  KeyUp,
  Char,          // one Windows-1252 character of typed text
  Expose,        // the desktop uncovered a surface: repaint it
  CloseRequest,  // the desktop asks to close a surface's window
  RaiseRequest,  // a second start asks this instance to show its main window
  Moved,         // the desktop moved a surface (caption drag): `screen` is its new top-left
};

enum class MouseButton : uint8_t { Left, Right, Middle };

struct InputEvent {
  EventType type = EventType::MouseMove;
  Point screen;  // mouse events: screen position
  MouseButton button = MouseButton::Left;
  uint16_t key = 0;        // KeyDown/KeyUp: virtual-key code
  uint8_t character = 0;   // Char: Windows-1252 byte
  uint16_t modifiers = 0;  // MK_SHIFT | MK_CONTROL as held during the event
  SurfaceId surface = 0;   // Expose, CloseRequest
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  virtual uint32_t tickCount() = 0;  // milliseconds

  // Top-level surfaces, each showing one top-level window's framebuffer at a screen place.
  virtual SurfaceId createSurface(const Rect& screenRect) = 0;
  virtual void destroySurface(SurfaceId id) = 0;
  virtual void moveSurface(SurfaceId id, const Rect& screenRect) = 0;
  virtual void showSurface(SurfaceId id, bool visible) = 0;
  virtual void raiseSurface(SurfaceId id) = 0;
  virtual void present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) = 0;
  // The title the desktop shows for a surface: its window's text, Windows-1252.
  virtual void setSurfaceTitle(SurfaceId id, std::string_view title) = 0;
  // The part of a surface (surface coordinates) that drags it: a window's caption.
  // Empty for none. The backend moves the surface itself and reports Moved.
  virtual void setCaptionRect(SurfaceId id, const Rect& caption) = 0;

  // Waits until input arrives or the tick count reaches the deadline (none: until input),
  // then returns with whatever arrived appended to `out`.
  virtual void waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) = 0;
  // Appends what has arrived, without waiting.
  virtual void pollEvents(std::vector<InputEvent>& out) = 0;

  virtual std::string clipboardText() = 0;  // Windows-1252
  virtual void setClipboardText(std::string_view text) = 0;
  virtual void beep() = 0;
  // While set, the program's surfaces stay above all others and keep mouse and keyboard.
  virtual void setInputGrab(std::optional<SurfaceId> surface) = 0;

  // Single instance: whether another instance of the program runs, and asking it to
  // bring its main window to the top.
  virtual bool anotherInstanceRunning() = 0;
  virtual void raiseOtherInstance() = 0;

  // The running executable's full path.
  virtual std::string moduleFileName() = 0;
};

// The core talks to exactly one backend at a time.
void installBackend(Backend* backend);
Backend* currentBackend();

// The instance handles a backend's main passes to WinMain: this program's, and a
// non-null previous instance when the backend reports another instance running.
HINSTANCE programInstance();
HINSTANCE previousInstance();

}  // namespace tavrin::platform
