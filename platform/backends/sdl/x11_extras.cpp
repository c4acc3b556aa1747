// X11 window ids, the bell and the pointer, through SDL's window-manager info.
#include "x11_extras.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace tavrin::sdl {

namespace {
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
         info.subsystem == SDL_SYSWM_X11;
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
  return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y, &wx,
                       &wy, &buttons) == True;
}

}  // namespace tavrin::sdl
