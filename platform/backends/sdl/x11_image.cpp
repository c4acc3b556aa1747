// X11Image: an XImage over pixels of the backend's own, put with XPutImage.
#include "x11_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavrin::sdl {

std::unique_ptr<X11Image> X11Image::create(SDL_Window* window, int width, int height) {
  if (!window || width <= 0 || height <= 0) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.depth != 24)
    return nullptr;
  Visual* visual = attributes.visual;
  // The framebuffer's 0x00RRGGBB as they are: a true-colour visual with 8 bits a channel.
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
    return nullptr;
  std::unique_ptr<X11Image> image(new X11Image());
  image->pixels_ = std::make_unique<uint32_t[]>(size_t(width) * size_t(height));
  XImage* x =
      XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(image->pixels_.get()),
                   unsigned(width), unsigned(height), 32, width * 4);
  // 32 bits a pixel, in the client's byte order, or the bytes would have to be swapped.
  const bool littleEndian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  if (!x || x->bits_per_pixel != 32 || x->byte_order != (littleEndian ? LSBFirst : MSBFirst)) {
    if (x) {
      x->data = nullptr;  // the pixels are ours to free
      XDestroyImage(x);
    }
    return nullptr;
  }
  image->display_ = display;
  image->window_ = xwindow;
  image->gc_ = XCreateGC(display, xwindow, 0, nullptr);
  image->image_ = x;
  image->width_ = width;
  image->height_ = height;
  return image;
}

X11Image::~X11Image() {
  auto* display = static_cast<Display*>(display_);
  if (auto* x = static_cast<XImage*>(image_)) {
    x->data = nullptr;
    XDestroyImage(x);
  }
  if (gc_) XFreeGC(display, static_cast<GC>(gc_));
}

void X11Image::put(const platform::Rect& area) {
  const platform::Rect r = area.intersect({0, 0, width_, height_});
  if (r.empty()) return;
  auto* display = static_cast<Display*>(display_);
  XPutImage(display, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), r.left, r.top,
            r.left, r.top, unsigned(r.width()), unsigned(r.height()));
  // As SDL's own window surface does: the frame is on the server when present returns.
  XSync(display, False);
}

}  // namespace tavrin::sdl
