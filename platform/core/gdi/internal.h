// Helpers the GDI files share: colour resolution, the device clip and span filling.
#pragma once

#include "gdi/gdi.h"

namespace tavrin::platform {

// The DC behind a handle, or null.
inline Dc* dcFrom(HDC dc) { return lookup<Dc>(dc); }

// A COLORREF as a framebuffer pixel. PALETTEINDEX colours (high byte 1) take the entry
// of the DC's palette; every other colour is its RGB part, since we are a true-colour device.
uint32_t resolveColor(const Dc& dc, COLORREF color);

// Where the DC may draw, in framebuffer pixels: its clip within its framebuffer.
inline Rect deviceClip(const Dc& dc) {
  return dc.target ? dc.clip.intersect(dc.target->bounds()) : Rect{};
}

// Selection bookkeeping shared by SelectObject, SelectPalette and destroyDc.
HGDIOBJ selectIntoDc(Dc& dc, HGDIOBJ object);  // pen, brush or font; null otherwise
HPALETTE selectPaletteIntoDc(Dc& dc, Palette* palette);
void deselectAll(Dc& dc);

// Gives a DC built by the caller (perhaps a subclass owning its framebuffer) the
// defaults of a fresh DC and a handle.
HDC registerDc(std::unique_ptr<Dc> dc, Framebuffer* target, Point origin, Rect clip, HWND window);

// Drops the converted copy of the last DIB painted (test teardown; it is only ever used
// for the very bytes it was made from).
void forgetConvertedDib();

// Fills a rectangle already clipped to the framebuffer; does not mark it dirty.
inline void fillClipped(Framebuffer& fb, const Rect& r, uint32_t pixel) {
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* p = fb.row(y) + r.left;
    int n = r.width(), i = 0;
    // Eight at a time, which the compilers turn into vector stores at -O2: a repaint fills
    // whole controls, and stored a pixel at a time that cost half as much as the picture.
    for (; i + 8 <= n; i += 8) {
      p[i] = pixel, p[i + 1] = pixel, p[i + 2] = pixel, p[i + 3] = pixel;
      p[i + 4] = pixel, p[i + 5] = pixel, p[i + 6] = pixel, p[i + 7] = pixel;
    }
    for (; i < n; ++i) p[i] = pixel;
  }
}

}  // namespace tavrin::platform
