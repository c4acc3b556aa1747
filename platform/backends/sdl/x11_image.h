// The pixels of one surface, held by the backend and put on its X11 window with XPutImage:
// the core draws straight into them (the window surface SDL would make is then never made,
// so a window's pixels are held once). Apart, so Xlib's macros stay out of the rest.
#pragma once

#include <cstdint>
#include <memory>

#include "tavrin/geometry.h"

struct SDL_Window;

namespace tavrin::sdl {

class X11Image {
 public:
  // Pixels for `window` at width x height, 0x00RRGGBB in rows of `width`. Null when the
  // window is not on X11 or its visual does not take such pixels as they are (then SDL's
  // window surface, which converts, serves).
  static std::unique_ptr<X11Image> create(SDL_Window* window, int width, int height);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  uint32_t* pixels() { return pixels_.get(); }
  platform::Size size() const { return {width_, height_}; }
  // Puts a rectangle of the pixels on the window, at the same place, and returns once the
  // server has it.
  void put(const platform::Rect& area);

 private:
  X11Image() = default;

  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  void* gc_ = nullptr;     // GC
  void* image_ = nullptr;  // XImage*, over pixels_
  std::unique_ptr<uint32_t[]> pixels_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tavrin::sdl
