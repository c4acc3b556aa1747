// The X11 services SDL2 does not offer itself: a window's X id, the server's bell, the
// pointer as the server has it, waiting on the connection, an input hold that does not
// confine the pointer, raw pointer events, and an error handler that never ends the program. Apart,
// so Xlib's macros stay out of the rest.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace tavrin::sdl {

unsigned long x11WindowOf(SDL_Window* window);  // 0 when not on X11
bool ringX11Bell(SDL_Window* window);           // false when not on X11
// Where the pointer is now, in screen coordinates; false when not on X11.
bool x11PointerPosition(SDL_Window* window, int& x, int& y);

// Gives the window the server's keyboard focus, without raising it; false when not on X11.
bool x11FocusWindow(SDL_Window* window);

// The connection's file descriptor, -1 when not on X11.
int x11ConnectionFd(SDL_Window* window);
// Sends what is buffered and tells whether events wait, read or readable, without
// blocking: only with none may the program sleep on the descriptor.
bool x11EventsWaiting(SDL_Window* window);
// Waits until the server has handled every request sent so far: every event it sent
// before them is then in Xlib's queue. False when not on X11.
bool x11Sync(SDL_Window* window);

// Replaces Xlib's default error handler, which ends the process, by one that reports
// the first error on stderr and carries on. Installed once SDL has opened its display
// (SDL chains its own handler to whatever was there before). Idempotent.
void installX11ErrorHandler();
// How many X errors the handler has seen (for tests).
int x11ErrorCount();

// A raw pointer event (from SDL's window-manager messages): its kind and where on the
// screen it happened, whichever window the server reported it to.
struct X11PointerEvent {
  enum Kind : uint8_t { None, Motion, Press, Release } kind = None;
  int button = 0;  // X button number for Press and Release
  int rootX = 0, rootY = 0;
  unsigned long window = 0;  // the window the server reported it to
};
X11PointerEvent x11PointerEventOf(const SDL_SysWMmsg& message);

// Holds the keyboard and the pointer for `window` without confining the pointer: keys and
// clicks over the program's windows reach them as usual, and whatever is typed or
// clicked anywhere else is reported to `window` (the backend drops clicks outside the
// program's windows). SDL lets go of every grab whenever one of its windows gains or
// loses the focus; while the input is held those focus changes are kept from it.
class X11InputHold {
 public:
  // False when not on X11 or the server refused (a window not shown yet, another
  // client's grab).
  bool hold(SDL_Window* window);
  void release();
  // False as well once the server ended the hold by itself (see the .cpp).
  bool held() const;

 private:
  void* display_ = nullptr;  // Display*
  bool held_ = false;
};

}  // namespace tavrin::sdl
