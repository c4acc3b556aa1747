// X11 window ids, the bell, the pointer, the connection, the input hold and the error
// handler, through SDL's window-manager info.
#include "x11_extras.h"

#include <atomic>
#include <cstdio>

#include <SDL.h>
#include <SDL_syswm.h>
// For XESetWireToEvent, the one way to keep an event out of Xlib's queue; it defines
// min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tavrin::sdl {

namespace {

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
         info.subsystem == SDL_SYSWM_X11;
}

std::atomic<int> errorCount{0};

// While the program holds the input, the server's focus changes among its windows are
// kept from SDL, which would let go of every grab on each of them.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent plainFocusIn = nullptr;
WireToEvent plainFocusOut = nullptr;
Display* hidingFocusOn = nullptr;
bool hidingFocus = false;

// The server ended the hold by itself (the holding window was unmapped for a moment, as a
// window manager does when it frames a window): it says so with an ungrab focus change.
bool holdEnded = false;

Bool keepUnlessHidden(Display* display, XEvent* event, Bool keep) {
  if (!hidingFocus || display != hidingFocusOn) return keep;
  if (keep && event->xfocus.mode == NotifyUngrab) holdEnded = true;
  return False;
}

Bool focusInUnlessHidden(Display* display, XEvent* event, xEvent* wire) {
  return keepUnlessHidden(display, event, plainFocusIn(display, event, wire));
}

Bool focusOutUnlessHidden(Display* display, XEvent* event, xEvent* wire) {
  return keepUnlessHidden(display, event, plainFocusOut(display, event, wire));
}

void hideFocusChanges(Display* display, bool hide) {
  if (hide && !plainFocusIn) {
    hidingFocusOn = display;
    plainFocusIn = XESetWireToEvent(display, FocusIn, focusInUnlessHidden);
    plainFocusOut = XESetWireToEvent(display, FocusOut, focusOutUnlessHidden);
  }
  if (display == hidingFocusOn) hidingFocus = hide;
}

// An X error names a request that failed, most often one about a window that was just
// destroyed (the server and another of SDL's connections can cross). None of them is a
// reason to lose the user's work; the first is reported so that it can be looked into.
int onX11Error(Display* display, XErrorEvent* error) {
  if (errorCount.fetch_add(1) == 0) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr,
                 "tavrin: X error %s (request %d.%d, resource 0x%lx), ignored; further ones "
                 "are not reported\n",
                 text, error->request_code, error->minor_code, error->resourceid);
  }
  return 0;
}

}  // namespace

unsigned long x11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11Info(window, info) ? info.info.x11.window : 0;
}

bool ringX11Bell(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  XBell(info.info.x11.display, 0);  // the desktop's own volume
  XFlush(info.info.x11.display);
  return true;
}

bool x11PointerPosition(SDL_Window* window, int& x, int& y) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int buttons = 0;
  return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y, &wx, &wy,
                       &buttons) == True;
}

bool x11FocusWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  XSetInputFocus(info.info.x11.display, info.info.x11.window, RevertToParent, CurrentTime);
  return true;
}

int x11ConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11Info(window, info) ? ConnectionNumber(info.info.x11.display) : -1;
}

bool x11EventsWaiting(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11Info(window, info) && XEventsQueued(info.info.x11.display, QueuedAfterFlush) > 0;
}

bool x11Sync(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  XSync(info.info.x11.display, False);
  return true;
}

void installX11ErrorHandler() { XSetErrorHandler(onX11Error); }

int x11ErrorCount() { return errorCount.load(); }

X11PointerEvent x11PointerEventOf(const SDL_SysWMmsg& message) {
  X11PointerEvent p;
  if (message.subsystem != SDL_SYSWM_X11) return p;
  const XEvent& e = message.msg.x11.event;
  p.window = e.xany.window;
  switch (e.type) {
    case MotionNotify:
      p.kind = X11PointerEvent::Motion;
      p.rootX = e.xmotion.x_root;
      p.rootY = e.xmotion.y_root;
      break;
    case ButtonPress:
    case ButtonRelease:
      p.kind = e.type == ButtonPress ? X11PointerEvent::Press : X11PointerEvent::Release;
      p.button = int(e.xbutton.button);
      p.rootX = e.xbutton.x_root;
      p.rootY = e.xbutton.y_root;
      break;
    default: break;
  }
  return p;
}

// --- X11InputHold ----------------------------------------------------------------

bool X11InputHold::hold(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return false;
  Display* display = info.info.x11.display;
  display_ = display;
  const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  const Window w = info.info.x11.window;
  const int pointer =
      XGrabPointer(display, w, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  const int keyboard = XGrabKeyboard(display, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  held_ = pointer == GrabSuccess && keyboard == GrabSuccess;
  holdEnded = false;
  hideFocusChanges(display, held_);
  return held_;
}

bool X11InputHold::held() const { return held_ && !holdEnded; }

void X11InputHold::release() {
  if (!display_) return;
  Display* display = static_cast<Display*>(display_);
  XUngrabPointer(display, CurrentTime);
  XUngrabKeyboard(display, CurrentTime);
  XFlush(display);
  hideFocusChanges(display, false);
  held_ = false;
}

}  // namespace tavrin::sdl
