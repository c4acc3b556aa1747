// The program's top-level surfaces as borderless SDL windows: where each is, how they
// stack, and presenting framebuffer pixels: on X11 at scale 1 from pixels the backend
// holds and lends to the core, else through SDL's window surface, scaled by a whole number.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tavrin/backend.h"

struct SDL_Window;

namespace tavrin::sdl {

class X11Image;

struct Surface {
  Surface();
  ~Surface();
  platform::SurfaceId id = 0;
  SDL_Window* window = nullptr;
  platform::Rect rect;        // screen rectangle as last set or reported
  platform::Rect caption;     // drag region, surface coordinates
  bool needsFullCopy = true;  // window surface new or resized: its pixels are stale
  bool visible = false;
  // On X11 at scale 1, the pixels the window is shown from (SDL's window surface is then
  // never made); else null, and SDL's window surface holds them.
  std::unique_ptr<X11Image> image;
  bool noImage = false;  // the display or its visual takes none
};

class Surfaces {
 public:
  explicit Surfaces(int scale) : scale_(scale) {}
  ~Surfaces();  // closes every window
  Surfaces(const Surfaces&) = delete;
  Surfaces& operator=(const Surfaces&) = delete;

  // How many screen pixels show one of the program's, and physical pixels to the program's.
  int scale() const { return scale_; }
  int toScreen(int physical) const;

  Surface* find(platform::SurfaceId id) const;
  Surface* findByWindowId(uint32_t windowId) const;
  Surface* at(platform::Point screen) const;  // topmost visible one there
  // Some window of the program, the last made; null without one.
  SDL_Window* anyWindow() const;
  template <typename F>
  void forEach(F f) const {
    for (auto& [id, s] : surfaces_) f(*s);
  }

  platform::SurfaceId create(const platform::Rect& screenRect, bool alwaysOnTop);
  void destroy(platform::SurfaceId id);
  void place(platform::SurfaceId id, const platform::Rect& screenRect);
  void show(platform::SurfaceId id, bool visible);
  void raise(platform::SurfaceId id);
  void present(platform::SurfaceId id, const platform::Framebuffer& pixels,
               const platform::Rect& dirty);
  // The pixels a surface is shown from, for the core to draw into (see
  // Backend::surfacePixels); none where SDL's window surface shows it.
  platform::Backend::LentPixels lend(platform::SurfaceId id);
  // Moves a surface's window so that its top-left is there (screen coordinates).
  void moveTo(Surface& s, platform::Point topLeft);
  // The window surface still holds the last frame: puts it back on the screen.
  void restore(const Surface& s);

 private:
  void toTop(platform::SurfaceId id);
  // The surface's own pixels at its size, made when missing or of another size; null
  // where there are none.
  X11Image* imageOf(Surface& s);

  std::map<platform::SurfaceId, std::unique_ptr<Surface>> surfaces_;
  // The program's windows bottom to top, as it stacked them (shown or raised last on top).
  std::vector<platform::SurfaceId> stacking_;
  platform::SurfaceId nextId_ = 1;
  int scale_ = 1;
  std::vector<uint32_t> scaled_;  // present's staging rows when scale_ > 1
};

}  // namespace tavrin::sdl
