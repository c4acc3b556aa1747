// Surfaces: borderless SDL windows at the program's screen places, presented through the
// plain window surface (no renderer, so no GL stack).
#include "surfaces.h"

#include <SDL.h>

#include <algorithm>

#include "x11_image.h"

namespace tavrin::sdl {

using platform::Point;
using platform::Rect;
using platform::SurfaceId;

namespace {
// Rounds towards minus infinity, where plain division rounds towards zero; b must be positive.
// With b = 2, a = -1 gives -((1 + 1) / 2) = -1 and a = -3 gives -2.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

Surface::Surface() = default;
Surface::~Surface() = default;

// The windows are raw SDL handles and need destroying by hand; the Surface entries go afterwards,
// with the map.
Surfaces::~Surfaces() {
  for (auto& [id, s] : surfaces_) SDL_DestroyWindow(s->window);
}

// Rounding down keeps pixels left of or above the origin out of cell 0: at scale 2, physical -1 is
// screen -1, while 0 and 1 are both 0.
int Surfaces::toScreen(int physical) const { return floorDiv(physical, scale_); }

// Null for an unknown id, which lets the methods below ignore a surface that is already destroyed.
Surface* Surfaces::find(SurfaceId id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second.get();
}

Surface* Surfaces::findByWindowId(uint32_t windowId) const {
  for (auto& [id, s] : surfaces_) {
    if (SDL_GetWindowID(s->window) == windowId) return s.get();
  }
  return nullptr;
}

// Searches from the back of stacking_, which is the top. Hidden surfaces keep their place in that
// list, so they are skipped here.
Surface* Surfaces::at(Point screen) const {
  for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
    Surface* s = find(*it);
    if (s && s->visible && s->rect.contains(screen)) return s;
  }
  return nullptr;
}

SDL_Window* Surfaces::anyWindow() const {
  return surfaces_.empty() ? nullptr : surfaces_.rbegin()->second->window;
}

// Erasing first keeps each id in the list once, even when it is already on top.
void Surfaces::toTop(SurfaceId id) {
  std::erase(stacking_, id);
  stacking_.push_back(id);
}

SurfaceId Surfaces::create(const Rect& r, bool alwaysOnTop) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (alwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // An empty rectangle still gets a window one program pixel in size, while rect keeps the size
  // that was asked for.
  const int w = std::max(r.width(), 1) * scale_, h = std::max(r.height(), 1) * scale_;
  SDL_Window* window = SDL_CreateWindow("Tavrin", r.left * scale_, r.top * scale_, w, h, flags);
  if (!window) return 0;
  auto s = std::make_unique<Surface>();
  s->id = nextId_++;
  s->window = window;
  s->rect = r;
  const SurfaceId id = s->id;
  surfaces_.emplace(id, std::move(s));
  stacking_.push_back(id);
  return id;
}

void Surfaces::destroy(SurfaceId id) {
  Surface* s = find(id);
  if (!s) return;
  // The window must go first: erasing the map entry frees the Surface that s points to.
  SDL_DestroyWindow(s->window);
  surfaces_.erase(id);
  std::erase(stacking_, id);
}

void Surfaces::place(SurfaceId id, const Rect& r) {
  Surface* s = find(id);
  if (!s) return;
  // A new size makes the old contents unusable, so the next present() ignores its dirty rectangle
  // and copies the whole framebuffer. A move alone needs no copy.
  if (r.width() != s->rect.width() || r.height() != s->rect.height()) {
    SDL_SetWindowSize(s->window, std::max(r.width(), 1) * scale_, std::max(r.height(), 1) * scale_);
    s->needsFullCopy = true;
  }
  if (r.left != s->rect.left || r.top != s->rect.top) {
    SDL_SetWindowPosition(s->window, r.left * scale_, r.top * scale_);
  }
  s->rect = r;
}

void Surfaces::show(SurfaceId id, bool visible) {
  Surface* s = find(id);
  if (!s) return;
  s->visible = visible;
  if (visible) {
    SDL_ShowWindow(s->window);  // mapped on top
    toTop(id);
    // Whatever was presented while hidden is in the window surface already.
    restore(*s);
  } else {
    SDL_HideWindow(s->window);
  }
}

void Surfaces::raise(SurfaceId id) {
  Surface* s = find(id);
  if (!s) return;
  SDL_RaiseWindow(s->window);
  toTop(id);
}

void Surfaces::restore(const Surface& s) {
  // The stored pixels are incomplete until a full present(), so nothing is shown before that.
  if (s.needsFullCopy) return;
  if (s.image)
    s.image->put({0, 0, s.image->size().width, s.image->size().height});
  else
    SDL_UpdateWindowSurface(s.window);
}

// Creates the shared image on first use and again when the size changes, which invalidates
// pointers lent earlier. Null means that present() takes the window surface path: when scaled, or
// for good once creation has failed.
X11Image* Surfaces::imageOf(Surface& s) {
  if (s.noImage || scale_ != 1) return nullptr;
  const platform::Size size{std::max(s.rect.width(), 1), std::max(s.rect.height(), 1)};
  if (!s.image || s.image->size() != size) {
    // The old pixels go only now: the core draws into them until it asks for new ones.
    s.image = X11Image::create(s.window, size.width, size.height);
    s.needsFullCopy = true;
    if (!s.image) s.noImage = true;
  }
  return s.image.get();
}

platform::Backend::LentPixels Surfaces::lend(SurfaceId id) {
  Surface* s = find(id);
  X11Image* image = s ? imageOf(*s) : nullptr;
  if (!image) return {};
  // The second value is the stride in pixels; rows are packed, so it equals the width.
  return {image->pixels(), image->size().width, image->size()};
}

void Surfaces::moveTo(Surface& s, Point topLeft) {
  SDL_SetWindowPosition(s.window, topLeft.x * scale_, topLeft.y * scale_);
  s.rect = s.rect.offset(topLeft.x - s.rect.left, topLeft.y - s.rect.top);
}

void Surfaces::present(SurfaceId id, const platform::Framebuffer& pixels, const Rect& dirty) {
  Surface* s = find(id);
  if (!s) return;
  if (X11Image* image = imageOf(*s)) {
    const Rect all{0, 0, image->size().width, image->size().height};
    // Clipped to both the framebuffer and the image, since either may be the smaller one after a
    // resize.
    const Rect r =
        (s->needsFullCopy ? pixels.bounds() : dirty).intersect(pixels.bounds()).intersect(all);
    if (r.empty()) return;
    // Drawn elsewhere than in the lent pixels (a framebuffer of the caller's): copied in.
    if (pixels.height == 0 || pixels.row(0) != image->pixels()) {
      for (int y = r.top; y < r.bottom; ++y)
        std::copy(pixels.row(y) + r.left, pixels.row(y) + r.right,
                  image->pixels() + size_t(y) * size_t(all.right) + r.left);
    }
    image->put(r);
    // The flag falls only once the whole framebuffer got through: if clipping cut r, the next call
    // copies in full again.
    if (s->needsFullCopy && r == pixels.bounds()) s->needsFullCopy = false;
    return;
  }
  SDL_Surface* target = SDL_GetWindowSurface(s->window);
  if (!target) return;
  Rect r = s->needsFullCopy ? pixels.bounds() : dirty;
  // The target is measured in physical pixels; dividing rounds down, so a 7 pixel wide target at
  // scale 2 takes 3 columns and no write passes its edge.
  r = r.intersect(pixels.bounds()).intersect({0, 0, target->w / scale_, target->h / scale_});
  if (r.empty()) return;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const int bpp = target->format->BytesPerPixel;
  const int n = scale_;
  // Pitch is in bytes and may exceed the row's pixels. For left 5, top 3, scale 2 and 4 bytes per
  // pixel, this starts at 6 * pitch + 40.
  auto* dst = static_cast<uint8_t*>(target->pixels) + ptrdiff_t(r.top) * n * target->pitch +
              ptrdiff_t(r.left) * n * bpp;
  if (n == 1) {
    // The framebuffer's 0x00RRGGBB is SDL's RGB888; on the usual 24-bit X visual the
    // copy is a plain row copy.
    SDL_ConvertPixels(r.width(), r.height(), SDL_PIXELFORMAT_RGB888, pixels.row(r.top) + r.left,
                      int(pixels.stride() * 4), target->format->format, dst, target->pitch);
  } else {
    // Nearest neighbour: each pixel n times across, each row n times down.
    const int w = r.width() * n;
    scaled_.resize(size_t(w));
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* src = pixels.row(y) + r.left;
      // At n = 2, x = 0 and 1 read src[0], x = 2 and 3 read src[1].
      for (int x = 0; x < w; ++x) scaled_[size_t(x)] = src[x / n];
      for (int k = 0; k < n; ++k) {
        SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_RGB888, scaled_.data(), w * 4,
                          target->format->format, dst, target->pitch);
        // Stepping a full pitch for each copy leaves dst at the start of the next framebuffer
        // row's block.
        dst += target->pitch;
      }
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  // SDL takes the update in physical pixels, so the clipped rectangle is scaled back up.
  const SDL_Rect update{r.left * n, r.top * n, r.width() * n, r.height() * n};
  SDL_UpdateWindowSurfaceRects(s->window, &update, 1);
  if (s->needsFullCopy && r == pixels.bounds()) s->needsFullCopy = false;
}

}  // namespace tavrin::sdl
