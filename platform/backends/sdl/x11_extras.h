// The two X11 services SDL2 does not offer itself: a window's X id, and the server's
// bell. Kept apart so that Xlib's macros stay out of the rest of the backend.
#pragma once

struct SDL_Window;

namespace tavrin::sdl {

unsigned long x11WindowOf(SDL_Window* window);  // 0 when not on X11
bool ringX11Bell(SDL_Window* window);           // false when not on X11

}  // namespace tavrin::sdl
