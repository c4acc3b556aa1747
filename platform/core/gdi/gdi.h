// GDI objects and device contexts, as the drawing code and the window manager share them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "tavrin/framebuffer.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// Pens, brushes, fonts and palettes. Stock objects are never destroyed; an object
// selected into a DC is not destroyed by DeleteObject (which then fails).
struct GdiObject : Object {
  using Object::Object;
  bool stock = false;
  int selections = 0;  // number of DCs it is selected into
};

struct Pen : GdiObject {
  static constexpr Kind kKind = Kind::Pen;
  Pen() : GdiObject(kKind) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : GdiObject {
  static constexpr Kind kKind = Kind::Brush;
  Brush() : GdiObject(kKind) {}
  bool hollow = false;  // NULL_BRUSH
  COLORREF color = 0;
};

// A rasterisable font: face, pixel size and escapement resolved; owned by the text code.
struct FontInstance;

struct Font : GdiObject {
  static constexpr Kind kKind = Kind::Font;
  Font() : GdiObject(kKind) {}
  LOGFONT logfont{};
  // Resolved on first use by the text code and kept for the font's life.
  std::shared_ptr<const FontInstance> instance;
};

struct Palette : GdiObject {
  static constexpr Kind kKind = Kind::Palette;
  Palette() : GdiObject(kKind) {}
  std::vector<PALETTEENTRY> entries;
};

// A device context draws into part of a framebuffer: logical (0, 0) is `origin` in
// framebuffer pixels, and nothing is drawn outside `clip` (framebuffer pixels).
struct Dc : Object {
  static constexpr Kind kKind = Kind::Dc;
  Dc() : Object(kKind) {}

  Framebuffer* target = nullptr;
  Point origin;
  Rect clip;
  HWND window = nullptr;  // null for a DC over a bare framebuffer

  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;

  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int mapMode = MM_TEXT;
  int stretchMode = BLACKONWHITE;
  Point position;  // current position, logical
  int breakExtra = 0;
  int breakCount = 0;

  // Logical rectangle to framebuffer pixels, clipped.
  Rect toDevice(const Rect& logical) const {
    return logical.offset(origin.x, origin.y).intersect(clip);
  }
};

// A DC with the defaults of a freshly obtained one: black pen, white brush, the System
// font, the default palette, black text on white, OPAQUE, MM_TEXT, BLACKONWHITE.
HDC createDc(Framebuffer* target, Point origin, Rect clip, HWND window);
// Deselects its objects and destroys it.
void destroyDc(HDC dc);

// The stock objects, created on first use.
HGDIOBJ stockObject(int index);
// Pens, brushes, fonts and palettes created and not yet deleted (stock ones excluded).
int liveGdiObjectCount();
// Destroys every DC and non-stock object (test teardown).
void resetGdi();

}  // namespace tavrin::platform
