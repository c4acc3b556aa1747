// Test scaffolding for the text code: a DC over a framebuffer of its own, fonts from
// LOGFONTs, and ink bounding boxes.
#pragma once

#include <cstring>
#include <memory>

#include "gdi/gdi.h"
#include "handles.h"
#include "text/text.h"

namespace tavrin::textfixture {

using namespace tavrin::platform;

// A DC with the defaults text relies on, drawing into `fb` (which must outlive it).
inline HDC makeDc(Framebuffer& fb, Point origin = {}, Rect clip = {}) {
  auto dc = std::make_unique<Dc>();
  dc->target = &fb;
  dc->origin = origin;
  dc->clip = clip.empty() ? fb.bounds() : clip;
  return reinterpret_cast<HDC>(handles().add(std::move(dc)));
}

inline Dc* dcOf(HDC h) { return lookup<Dc>(h); }

inline LOGFONT logfont(const char* face, int16_t height, int16_t weight = FW_NORMAL,
                       int16_t escapement = 0) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

inline HFONT makeFont(const LOGFONT& lf) {
  auto f = std::make_unique<Font>();
  f->logfont = lf;
  return reinterpret_cast<HFONT>(handles().add(std::move(f)));
}

inline void selectFont(HDC dc, HFONT font) { dcOf(dc)->font = font; }

inline void destroy(const void* handle) { handles().remove(reinterpret_cast<uintptr_t>(handle)); }

// Bounding box of the pixels that differ from `background` (empty when none do).
inline Rect inkBox(const Framebuffer& fb, uint32_t background, Rect within = {}) {
  if (within.empty()) within = fb.bounds();
  Rect box;
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x)
      if (fb.at(x, y) != background) box = box.unite({x, y, x + 1, y + 1});
  return box;
}

}  // namespace tavrin::textfixture
