// Device contexts: creation with the defaults of a fresh DC, destruction, and the
// attributes the program sets and reads back.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "handles.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// Puts a filled-in Dc into the handle table, which takes ownership of it, and then selects the
// default objects. Returns null when the table has no room.
HDC registerDc(std::unique_ptr<Dc> dc, Framebuffer* target, Point origin, Rect clip, HWND window) {
  Dc* d = dc.get();
  d->target = target;
  d->origin = origin;
  // The clip never reaches past the target: on a 640-pixel-wide framebuffer a clip from 600 to 700
  // ends at 640. Without a target it is empty, though attributes can still be set and read.
  d->clip = target ? clip.intersect(target->bounds()) : Rect{};
  d->window = window;
  // Selections are counted only once the DC exists: a full table destroys it unregistered.
  uintptr_t h = handles().add(std::move(dc));
  if (!h) return nullptr;
  selectIntoDc(*d, stockObject(BLACK_PEN));
  selectIntoDc(*d, stockObject(WHITE_BRUSH));
  selectIntoDc(*d, stockObject(SYSTEM_FONT));
  if (auto* palette = lookup<Palette>(stockObject(DEFAULT_PALETTE)))
    selectPaletteIntoDc(*d, palette);
  return reinterpret_cast<HDC>(h);
}

HDC createDc(Framebuffer* target, Point origin, Rect clip, HWND window) {
  return registerDc(std::make_unique<Dc>(), target, origin, clip, window);
}

void destroyDc(HDC dc) {
  Dc* d = dcFrom(dc);
  if (!d) return;
  // Selections are undone while the Dc is still registered; `d` must not be used once its handle
  // is removed.
  deselectAll(*d);
  handles().remove(d->handle);
}

// DCs go first, so that their selections are released before the pens, brushes, fonts and palettes
// are removed. Stock objects stay, because registerDc selects them into every new DC.
void resetGdi() {
  for (uintptr_t h : handles().live(Kind::Dc)) destroyDc(reinterpret_cast<HDC>(h));
  for (Kind kind : {Kind::Pen, Kind::Brush, Kind::Font, Kind::Palette}) {
    for (uintptr_t h : handles().live(kind)) {
      auto* o = static_cast<GdiObject*>(handles().find(h, kind));
      if (o && !o->stock) handles().remove(h);
    }
  }
  forgetConvertedDib();
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

int16_t SetMapMode(HDC dc, int16_t mode) {
  Dc* d = dcFrom(dc);
  // Only MM_TEXT exists here: every coordinate is a device pixel.
  if (!d || mode != MM_TEXT) return 0;
  return int16_t(std::exchange(d->mapMode, mode));
}

int16_t GetMapMode(HDC dc) {
  Dc* d = dcFrom(dc);
  return int16_t(d ? d->mapMode : 0);
}

// Returns the previous mode; 0 means the DC or the mode was refused and nothing changed.
int16_t SetBkMode(HDC dc, int16_t mode) {
  Dc* d = dcFrom(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return int16_t(std::exchange(d->bkMode, mode));
}

int16_t GetBkMode(HDC dc) {
  Dc* d = dcFrom(dc);
  return int16_t(d ? d->bkMode : 0);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  Dc* d = dcFrom(dc);
  if (!d) return 0;
  return std::exchange(d->bkColor, color);
}

// Returns the previous colour. A bad DC also gives 0, which is the same value as black.
COLORREF SetTextColor(HDC dc, COLORREF color) {
  Dc* d = dcFrom(dc);
  if (!d) return 0;
  return std::exchange(d->textColor, color);
}

COLORREF GetTextColor(HDC dc) {
  Dc* d = dcFrom(dc);
  return d ? d->textColor : 0;
}

// Accepts BLACKONWHITE (1) to COLORONCOLOR (3), so HALFTONE (4) is refused. The mode is only
// stored here; StretchDIBits samples the nearest pixel whatever it is.
int16_t SetStretchBltMode(HDC dc, int16_t mode) {
  Dc* d = dcFrom(dc);
  if (!d || mode < BLACKONWHITE || mode > COLORONCOLOR) return 0;
  return int16_t(std::exchange(d->stretchMode, mode));
}

int16_t GetStretchBltMode(HDC dc) {
  Dc* d = dcFrom(dc);
  return int16_t(d ? d->stretchMode : 0);
}
