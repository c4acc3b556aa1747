// VirtualScreen: the screen image of the backends that show one picture, recomposed only
// where a surface changed (once it is looked at), bottom to top over the desktop colour.
#include "tavrin/virtual_screen.h"

#include <algorithm>
#include <utility>

namespace tavrin::platform {

// The image is at least 1 × 1, and all of it starts as changed, so the first takeChanged reports
// the whole screen.
VirtualScreen::VirtualScreen(Size size, uint32_t desktopPixel)
    : image_(std::max(1, size.width), std::max(1, size.height), desktopPixel),
      desktop_(desktopPixel),
      changed_(image_.bounds()) {}

SurfaceId VirtualScreen::create(const Rect& screenRect) {
  const SurfaceId id = next_++;
  surfaces_[id].rect = screenRect;
  // The front of `zorder_` is the top of the stack. Nothing is composed yet, as the surface has no
  // presented pixels to show.
  zorder_.insert(zorder_.begin(), id);
  return id;
}

void VirtualScreen::destroy(SurfaceId id) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  // The place is copied before the erase, which ends the iterator's life. A hidden surface leaves
  // an empty rectangle, for which compose does nothing.
  const Rect was = it->second.visible ? it->second.rect : Rect{};
  surfaces_.erase(it);
  std::erase(zorder_, id);
  compose(was);
}

void VirtualScreen::place(SurfaceId id, const Rect& screenRect) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || it->second.rect == screenRect) return;
  Surface& s = it->second;
  const Rect was = s.rect;
  s.rect = screenRect;
  // None of the old pixels belong to the new size.
  if (s.shown.width != screenRect.width() || s.shown.height != screenRect.height())
    s.shown = Framebuffer(screenRect.width(), screenRect.height(), desktop_);
  // The old place is included so that whatever the surface covered there is drawn again.
  if (s.visible) compose(was.unite(screenRect));
}

void VirtualScreen::show(SurfaceId id, bool visible) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || it->second.visible == visible) return;
  it->second.visible = visible;
  compose(it->second.rect);
}

void VirtualScreen::raise(SurfaceId id) {
  auto it = surfaces_.find(id);
  // Finding the surface first also ensures that `zorder_` is not empty when front() is read, since
  // create and destroy change both together.
  if (it == surfaces_.end() || zorder_.front() == id) return;
  std::erase(zorder_, id);
  zorder_.insert(zorder_.begin(), id);
  if (it->second.visible) compose(it->second.rect);
}

// Keeps a copy of the surface's new pixels and returns the part taken, in the surface's own
// coordinates. When the size differs from the copy held, the whole picture is taken, whatever
// `dirty` says.
Rect VirtualScreen::present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return {};
  Surface& s = it->second;
  Rect area;
  if (s.shown.width != pixels.width || s.shown.height != pixels.height) {
    s.shown = pixels;
    s.shown.dirty = {};
    area = pixels.bounds();
  } else {
    area = dirty.intersect(pixels.bounds());
    const size_t width = size_t(pixels.width);
    // Both strides must equal the width, or the single copy would run through padding and put
    // later rows in the wrong place.
    if (area.width() == pixels.width && pixels.stride() == width && s.shown.stride() == width) {
      // Whole rows lie end to end: one copy costs less than one a row.
      std::copy(pixels.row(area.top), pixels.row(area.top) + width * size_t(area.height()),
                s.shown.row(area.top));
    } else {
      for (int y = area.top; y < area.bottom; ++y)
        std::copy(pixels.row(y) + area.left, pixels.row(y) + area.right,
                  s.shown.row(y) + area.left);
    }
  }
  if (s.visible) compose(area.offset(s.rect.left, s.rect.top));
  return area;
}

Rect VirtualScreen::rectOf(SurfaceId id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? Rect{} : it->second.rect;
}

bool VirtualScreen::visible(SurfaceId id) const {
  auto it = surfaces_.find(id);
  return it != surfaces_.end() && it->second.visible;
}

// Searches from the top down, so the first hit is the one in front. The test uses the surface's
// rectangle, even where nothing has been presented; 0 means that no visible surface is there.
SurfaceId VirtualScreen::surfaceAt(Point screen) const {
  for (SurfaceId id : zorder_) {
    const Surface& s = surfaces_.at(id);
    if (s.visible && s.rect.contains(screen)) return id;
  }
  return 0;
}

Rect VirtualScreen::takeChanged() { return std::exchange(changed_, Rect{}); }

// Draws `area` (screen coordinates) into `target`, whose top-left is `origin` on the screen.
void VirtualScreen::paint(Framebuffer& target, Point origin, const Rect& area) const {
  // `area` must lie within `target` once `origin` is subtracted, as no clipping to the target is
  // done here. compose cuts its area to the screen, and composeArea sizes the target to fit.
  for (int y = area.top; y < area.bottom; ++y)
    std::fill(target.row(y - origin.y) + (area.left - origin.x),
              target.row(y - origin.y) + (area.right - origin.x), desktop_);
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
    const Surface& s = surfaces_.at(*it);
    if (!s.visible) continue;
    // Only what was presented shows: a surface never presented lets the one below through.
    const Rect r =
        s.shown.bounds().offset(s.rect.left, s.rect.top).intersect(s.rect).intersect(area);
    for (int y = r.top; y < r.bottom; ++y) {
      // Columns are rebased twice: with the surface at 100, `r.left` at 120 and `origin.x` at 110,
      // pixels go from source column 20 to target column 10.
      const uint32_t* src = s.shown.row(y - s.rect.top) + (r.left - s.rect.left);
      std::copy(src, src + r.width(), target.row(y - origin.y) + (r.left - origin.x));
    }
  }
}

void VirtualScreen::compose(const Rect& wanted) {
  const Rect area = wanted.intersect(bounds());
  if (area.empty()) return;
  // The two areas grow together but are emptied separately: `stale_` when image() repaints,
  // `changed_` when takeChanged() is called. Reading one therefore never loses what the other
  // still has to report.
  stale_ = stale_.unite(area);
  changed_ = changed_.unite(area);
}

const Framebuffer& VirtualScreen::image() const {
  if (!stale_.empty()) paint(image_, {0, 0}, std::exchange(stale_, Rect{}));
  return image_;
}

// Paints afresh from the surfaces and leaves `stale_` and `changed_` alone. The area is not cut to
// the screen, so parts beyond it are composed as well.
Framebuffer VirtualScreen::composeArea(const Rect& area) const {
  Framebuffer out;
  if (area.empty()) return out;
  out.resize(area.width(), area.height(), desktop_);
  paint(out, {area.left, area.top}, area);
  return out;
}

}  // namespace tavrin::platform
