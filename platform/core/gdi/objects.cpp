// GDI objects: stock objects, pens, brushes, fonts and palettes, their selection into
// DCs and their deletion.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "handles.h"
#include "kernel/kernel.h"
#include "tavrin/framebuffer.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

// Creates pens, brushes, fonts and palettes as objects that the handle table owns, so callers and
// DCs hold bare handles and look them up again at each use. Selecting an object stores its handle
// in a DC slot and raises its selection count; the handle it displaces goes back to the caller and
// its count drops. Deletion depends on that count and on the stock flag, so every change of a slot
// has to keep the counts in step. Stock objects are built on demand and remembered by index in one
// static table. The drawing code comes here to turn a COLORREF into a pixel.
constexpr int kStockCount = DEFAULT_PALETTE + 1;

// Stock handles, made again after a test teardown has cleared the handle table.
std::array<uintptr_t, kStockCount>& stockHandles() {
  static std::array<uintptr_t, kStockCount> table{};
  return table;
}

// The static colours of the platform's default palette.
constexpr std::array<PALETTEENTRY, 20> kStaticColors{{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

// Builds a fresh, unregistered object; stockObject sets its stock flag and registers it. An index
// with no case gives null.
std::unique_ptr<GdiObject> makeStock(int index) {
  auto brush = [](COLORREF color, bool hollow = false) {
    auto b = std::make_unique<Brush>();
    b->color = color;
    b->hollow = hollow;
    return b;
  };
  auto pen = [](int style, COLORREF color) {
    auto p = std::make_unique<Pen>();
    p->style = style;
    p->color = color;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH: return brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return brush(RGB(192, 192, 192));
    case GRAY_BRUSH: return brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return brush(RGB(64, 64, 64));
    case BLACK_BRUSH: return brush(RGB(0, 0, 0));
    case NULL_BRUSH: return brush(RGB(0, 0, 0), true);
    case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return pen(PS_NULL, RGB(0, 0, 0));
    case SYSTEM_FONT: {
      auto f = std::make_unique<Font>();
      f->logfont.lfHeight = 16;
      f->logfont.lfWeight = FW_BOLD;
      std::strcpy(f->logfont.lfFaceName, "System");
      return f;
    }
    case DEFAULT_PALETTE: {
      auto p = std::make_unique<Palette>();
      p->entries.assign(kStaticColors.begin(), kStaticColors.end());
      return p;
    }
    default: return nullptr;
  }
}

// Lookup is by kind, so each of the four is tried in turn. A handle of another kind, such as a
// DC's, gives null, which is how DeleteObject comes to refuse it.
GdiObject* anyGdiObject(const void* handle) {
  if (auto* p = lookup<Pen>(handle)) return p;
  if (auto* b = lookup<Brush>(handle)) return b;
  if (auto* f = lookup<Font>(handle)) return f;
  if (auto* p = lookup<Palette>(handle)) return p;
  return nullptr;
}

template <typename T>
HGDIOBJ addObject(std::unique_ptr<T> object) {
  return reinterpret_cast<HGDIOBJ>(handles().add(std::move(object)));
}

// Puts `next` in `slot` (a DC's pen, brush, font or palette) and keeps selection counts.
template <typename Obj, typename H>
H swapSelection(H& slot, Obj* next) {
  // `next` must not be null. Selecting the object already in the slot takes its count from 1 to 0
  // and back to 1, so repeated selection does not inflate it. An old handle that no longer
  // resolves is still returned, but no count changes for it.
  H previous = slot;
  if (auto* old = lookup<Obj>(previous)) --old->selections;
  ++next->selections;
  slot = toHandle<H>(next);
  return previous;
}

}  // namespace

HGDIOBJ stockObject(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  uintptr_t& h = stockHandles()[size_t(index)];
  // The bits from 24 up of a handle are its kind, so the lookup needs no separate record of what
  // each index holds. A remembered handle that no longer resolves falls through and is replaced.
  if (h && handles().find(h, Kind(h >> 24))) return reinterpret_cast<HGDIOBJ>(h);
  std::unique_ptr<GdiObject> object = makeStock(index);
  if (!object) return nullptr;
  object->stock = true;
  h = handles().add(std::move(object));
  return reinterpret_cast<HGDIOBJ>(h);
}

// Counts all four kinds, then takes off the stock objects. Only stock handles that still resolve
// are subtracted; stale ones were not in the totals and would make the result too low.
int liveGdiObjectCount() {
  int n = handles().count(Kind::Pen) + handles().count(Kind::Brush) + handles().count(Kind::Font) +
          handles().count(Kind::Palette);
  for (uintptr_t h : stockHandles())
    if (h && handles().find(h, Kind(h >> 24))) --n;
  return n;
}

uint32_t resolveColor(const Dc& dc, COLORREF color) {
  // The low 16 bits are the palette index: with the default palette, 0x01000002 picks entry 2, {0,
  // 128, 0}, and gives the pixel 0x008000. An index past the end, or a DC without a palette, gives
  // 0, black.
  if ((color >> 24) == 1) {
    const Palette* palette = lookup<Palette>(dc.palette);
    size_t index = color & 0xFFFF;
    if (!palette || index >= palette->entries.size()) return 0;
    const PALETTEENTRY& e = palette->entries[index];
    return (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
  }
  // The mask drops the high byte, so a COLORREF marked with any value other than 1 there is still
  // read as plain RGB.
  return toPixel(color & 0xFFFFFF);
}

// The kind of the object chooses the slot, so one call serves all three. Anything else, palettes
// included, leaves the DC as it was.
HGDIOBJ selectIntoDc(Dc& dc, HGDIOBJ object) {
  if (auto* pen = lookup<Pen>(object)) return swapSelection(dc.pen, pen);
  if (auto* brush = lookup<Brush>(object)) return swapSelection(dc.brush, brush);
  if (auto* font = lookup<Font>(object)) return swapSelection(dc.font, font);
  return nullptr;
}

HPALETTE selectPaletteIntoDc(Dc& dc, Palette* palette) {
  return swapSelection(dc.palette, palette);
}

// Releases the DC's hold on its objects without destroying them; they become deletable once no
// other DC has them selected. Clearing the slots keeps a second call from lowering the counts
// again.
void deselectAll(Dc& dc) {
  if (auto* o = lookup<Pen>(dc.pen)) --o->selections;
  if (auto* o = lookup<Brush>(dc.brush)) --o->selections;
  if (auto* o = lookup<Font>(dc.font)) --o->selections;
  if (auto* o = lookup<Palette>(dc.palette)) --o->selections;
  dc.pen = nullptr;
  dc.brush = nullptr;
  dc.font = nullptr;
  dc.palette = nullptr;
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

HGDIOBJ GetStockObject(int16_t object) { return stockObject(object); }

HPEN CreatePen(int16_t style, int16_t width, COLORREF color) {
  // Other styles are refused here, so the drawing code meets just these three. Together with the
  // width rule below, a pen made here is at least one pixel wide.
  if (style != PS_SOLID && style != PS_DOT && style != PS_NULL) return nullptr;
  if (width < 0) return nullptr;
  auto pen = std::make_unique<Pen>();
  pen->style = style;
  pen->width = width == 0 ? 1 : width;  // width 0 means one pixel, whatever the mapping
  pen->color = color;
  return static_cast<HPEN>(addObject(std::move(pen)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto brush = std::make_unique<Brush>();
  brush->color = color;
  return static_cast<HBRUSH>(addObject(std::move(brush)));
}

HFONT CreateFontIndirect(const LOGFONT* logfont) {
  if (!logfont) return nullptr;
  auto font = std::make_unique<Font>();
  std::memcpy(&font->logfont, logfont, sizeof(LOGFONT));
  // The face name field holds at most 31 characters and its terminator.
  font->logfont.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(addObject(std::move(font)));
}

HPALETTE CreatePalette(const LOGPALETTE* logpalette) {
  if (!logpalette) return nullptr;
  // The head first, then the entries it announces, never past the block they lie in.
  constexpr size_t kHead = offsetof(LOGPALETTE, palPalEntry);
  // When the distance to the end of the block is known, it is tested twice: for the head before
  // the count is read, then for the entries. With 256 entries of 4 bytes after a 4-byte head, 1028
  // bytes must remain.
  std::optional<size_t> room = bytesToBlockEnd(logpalette);
  if (room && *room < kHead) return nullptr;
  WORD version, count;
  std::memcpy(&version, reinterpret_cast<const BYTE*>(logpalette), sizeof version);
  std::memcpy(&count, reinterpret_cast<const BYTE*>(logpalette) + 2, sizeof count);
  if (version != 0x300) return nullptr;
  if (room && *room < kHead + size_t(count) * sizeof(PALETTEENTRY)) return nullptr;
  auto palette = std::make_unique<Palette>();
  palette->entries.resize(count);
  // A count of 0 is accepted and makes an empty palette, in which every index resolves to black;
  // there is then nothing to copy.
  if (count)
    std::memcpy(palette->entries.data(), reinterpret_cast<const BYTE*>(logpalette) + kHead,
                size_t(count) * sizeof(PALETTEENTRY));
  return static_cast<HPALETTE>(addObject(std::move(palette)));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Dc* d = dcFrom(dc);
  if (!d) return nullptr;
  // Palettes go in through SelectPalette only, as on the platform.
  return selectIntoDc(*d, object);
}

// A pen selected into two DCs has a count of 2 and can be deleted only after both have let go of
// it. A refusal changes nothing, so the caller can deselect and try again.
BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = anyGdiObject(object);
  if (!o || o->stock || o->selections > 0) return FALSE;
  handles().remove(o->handle);
  return TRUE;
}

// Returns the palette that was selected before, so the caller can put it back. The flag has no
// effect, and a bad DC or palette handle gives null with the selection unchanged.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
  Dc* d = dcFrom(dc);
  Palette* p = lookup<Palette>(palette);
  if (!d || !p) return nullptr;
  return selectPaletteIntoDc(*d, p);
}

UINT RealizePalette(HDC dc) {
  // A true-colour device shows every colour as it is: nothing to map, no pixel changes.
  Dc* d = dcFrom(dc);
  if (!d) return 0;
  const Palette* p = lookup<Palette>(d->palette);
  // Reports the size of the selected palette, or 0 if none is selected.
  return p ? UINT(p->entries.size()) : 0;
}
