// One screen image composed from the program's top-level surfaces over the desktop colour,
// for the backends that show a single picture of the whole screen (headless, web).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"

namespace tavrin::platform {

// Keeps a copy of what was last presented of each surface and the composed screen, kept
// up to date as surfaces are presented, placed, shown, raised and destroyed. The calls
// mirror the Backend's surface calls, so a backend forwards them. Calls naming a surface
// that does not exist do nothing.
class VirtualScreen {
 public:
  explicit VirtualScreen(Size size, uint32_t desktopPixel = kDesktopPixel);

  Size size() const { return {image_.width, image_.height}; }
  Rect bounds() const { return image_.bounds(); }

  // A new surface, hidden, above the others.
  SurfaceId create(const Rect& screenRect);
  void destroy(SurfaceId id);
  // A resized surface shows the desktop colour until it is presented again.
  void place(SurfaceId id, const Rect& screenRect);
  void show(SurfaceId id, bool visible);
  void raise(SurfaceId id);
  // Copies the dirty part of `pixels` (all of it when the size is new) and recomposes
  // what shows of it; returns the part copied, in surface coordinates.
  Rect present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty);

  bool exists(SurfaceId id) const { return surfaces_.count(id) != 0; }
  // The surface's screen rectangle and whether it is shown; an empty rectangle and false
  // for one that does not exist.
  Rect rectOf(SurfaceId id) const;
  bool visible(SurfaceId id) const;
  int surfaceCount() const { return int(surfaces_.size()); }
  // The topmost shown surface at a screen point, 0 for the desktop.
  SurfaceId surfaceAt(Point screen) const;

  // The screen as composed: desktop colour where no shown surface is. Composed when
  // asked for, so that presents that nobody looks at in between cost only their copy.
  const Framebuffer& image() const;
  // The screen area composed since the last call, and forgets it.
  Rect takeChanged();
  // Any area composed afresh, beyond the screen's edges too (what a window dragged
  // partly off the screen holds there).
  Framebuffer composeArea(const Rect& area) const;

 private:
  struct Surface {
    Rect rect;
    bool visible = false;
    Framebuffer shown;  // what was last presented
  };
  void compose(const Rect& area);
  void paint(Framebuffer& target, Point origin, const Rect& area) const;

  mutable Framebuffer image_;
  mutable Rect stale_;  // changed since image_ was last composed
  uint32_t desktop_;
  Rect changed_;
  std::map<SurfaceId, Surface> surfaces_;
  std::vector<SurfaceId> zorder_;  // topmost first
  SurfaceId next_ = 1;
};

}  // namespace tavrin::platform
