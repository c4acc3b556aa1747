// The X11 services SDL2 does not offer itself: a window's X id, the server's bell, and
// the pointer position as the server has it. Apart, so Xlib's macros stay out of the rest.
#pragma once

struct SDL_Window;

namespace tavrin::sdl {

unsigned long x11WindowOf(SDL_Window* window);  // 0 when not on X11
bool ringX11Bell(SDL_Window* window);           // false when not on X11
// Where the pointer is now, in screen coordinates; false when not on X11.
bool x11PointerPosition(SDL_Window* window, int& x, int& y);

}  // namespace tavrin::sdl
