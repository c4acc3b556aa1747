// The GDI and USER text calls: TextOut, GetTextExtent, SetTextJustification,
// GetTextMetrics and DrawText, over the DC's font, colours, background mode and clip.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "handles.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"
#include "text/text.h"

using namespace tavrin::platform;

namespace {

// The largest int16_t, used to bound both coordinates and the length of text that is scanned.
constexpr int kMaxCoordinate = 0x7FFF;

TextStyle styleOf(const Dc& dc) {
  TextStyle s;
  // Palette-index colours resolve as the rest of GDI resolves them.
  s.color = toColorref(resolveColor(dc, dc.textColor));
  s.background = toColorref(resolveColor(dc, dc.bkColor));
  s.opaque = dc.bkMode == OPAQUE;
  s.breakExtra = dc.breakExtra;
  s.breakCount = dc.breakCount;
  return s;
}

// Negative values become 0 and large ones 32767, so each fits its half of the packed result in
// GetTextExtent.
int clampCoordinate(int v) { return std::clamp(v, 0, kMaxCoordinate); }

// DrawText's mnemonics: "&x" shows x underlined, "&&" shows one '&'.
std::string stripPrefixes(std::string_view text, int& underline) {
  std::string out;
  out.reserve(text.size());
  // −1 means no underline; otherwise it is an index into the stripped text, not the original.
  // "&File" gives "File" with 0, and "R&&D" gives "R&D" with −1. With several mnemonics the last
  // wins, and a lone '&' at the end is dropped.
  underline = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (++i >= text.size()) break;
      if (text[i] != '&') underline = int(out.size());
    }
    out += text[i];
  }
  return out;
}

}  // namespace

BOOL TextOut(HDC hdc, int16_t x, int16_t y, LPCSTR text, int16_t length) {
  Dc* dc = lookup<Dc>(hdc);
  if (!dc || length < 0 || (!text && length > 0)) return FALSE;
  const FontInstance* font = dcFont(*dc);
  if (!font || !dc->target) return FALSE;
  // Empty text succeeds, but only after the DC, its font and its target have been checked.
  if (length == 0) return TRUE;
  drawRun(*dc->target, dc->clip, *font, {x + dc->origin.x, y + dc->origin.y},
          std::string_view(text, size_t(length)), styleOf(*dc));
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int16_t length) {
  Dc* dc = lookup<Dc>(hdc);
  if (!dc || length < 0 || (!text && length > 0)) return 0;
  const FontInstance* font = dcFont(*dc);
  if (!font) return 0;
  int width =
      length > 0 ? runWidth(*font, std::string_view(text, size_t(length)), styleOf(*dc)) : 0;
  // Width is in the low word and height in the high one: 40 by 16 gives 0x00100028. Empty text
  // still reports the font's height.
  return DWORD(MAKELONG(clampCoordinate(width), clampCoordinate(font->metrics().height)));
}

int16_t SetTextJustification(HDC hdc, int16_t breakExtra, int16_t breakCount) {
  Dc* dc = lookup<Dc>(hdc);
  if (!dc) return 0;
  // The values stay in the DC until the next call, and styleOf passes them to both TextOut and
  // GetTextExtent, so measured and drawn widths use the same spacing.
  if (breakCount > 0) {
    dc->breakExtra = breakExtra;
    dc->breakCount = breakCount;
  } else {
    // No break characters to spread over: plain spacing.
    dc->breakExtra = 0;
    dc->breakCount = 0;
  }
  return 1;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
  Dc* dc = lookup<Dc>(hdc);
  if (!dc || !metrics) return FALSE;
  const FontInstance* font = dcFont(*dc);
  if (!font) return FALSE;
  const FontMetrics& m = font->metrics();
  metrics->tmHeight = int16_t(m.height);
  metrics->tmAscent = int16_t(m.ascent);
  metrics->tmDescent = int16_t(m.descent);
  metrics->tmInternalLeading = int16_t(m.internalLeading);
  metrics->tmExternalLeading = int16_t(m.externalLeading);
  metrics->tmAveCharWidth = int16_t(m.aveCharWidth);
  metrics->tmMaxCharWidth = int16_t(m.maxCharWidth);
  metrics->tmWeight = int16_t(m.weight);
  return TRUE;
}

int16_t DrawText(HDC hdc, LPCSTR text, int16_t length, RECT* rect, UINT format) {
  Dc* dc = lookup<Dc>(hdc);
  if (!dc || !rect || !text || length < -1) return 0;
  const FontInstance* font = dcFont(*dc);
  if (!font) return 0;
  const bool calcOnly = (format & DT_CALCRECT) != 0;
  // Measuring needs only a font, so a DC without a target is refused only when it has to draw.
  if (!calcOnly && !dc->target) return 0;
  // A length of −1 means null-terminated text, of which at most 32767 bytes are read.
  size_t n = length == -1 ? strnlen(text, kMaxCoordinate) : size_t(length);

  TextStyle style = styleOf(*dc);
  style.breakExtra = style.breakCount = 0;  // justification is for TextOut's lines only
  if (format & DT_EXPANDTABS) style.tabWidth = 8 * font->metrics().aveCharWidth;
  int underline = -1;
  std::string shown =
      (format & DT_NOPREFIX) ? std::string(text, n) : stripPrefixes({text, n}, underline);

  const bool single = (format & DT_SINGLELINE) != 0;
  const int left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  std::vector<TextLine> lines =
      breakLines(*font, shown, right - left, (format & DT_WORDBREAK) != 0, single, style);
  const int lineHeight = font->metrics().height;
  // The line count is capped before multiplying and the product after, so the height fits the
  // int16_t return: 3000 lines of 16 would be 48000 and become 32767.
  const int total =
      std::min(kMaxCoordinate, int(std::min<size_t>(lines.size(), kMaxCoordinate)) * lineHeight);

  if (calcOnly) {
    int widest = 0;
    for (const TextLine& l : lines)
      widest = std::max(
          widest, runWidth(*font, std::string_view(shown).substr(l.begin, l.end - l.begin), style));
    // Only the right and bottom edges are rewritten; left and top stay as the caller set them, and
    // nothing is drawn.
    rect->right = int16_t(std::clamp(left + widest, -0x8000, kMaxCoordinate));
    rect->bottom = int16_t(std::clamp(top + total, -0x8000, kMaxCoordinate));
    return int16_t(total);
  }

  int y = top;
  if (single && (format & DT_VCENTER)) y = top + (bottom - top - lineHeight) / 2;
  if (single && (format & DT_BOTTOM)) y = bottom - lineHeight;
  Rect clip = dc->clip;
  if (!(format & DT_NOCLIP)) clip = dc->toDevice(Rect{left, top, right, bottom});

  // Upright lines below the clip are not laid out at all: a long text costs what shows.
  const bool upright = font->escapement() == 0;
  for (const TextLine& l : lines) {
    if (upright && y + dc->origin.y >= clip.bottom) break;
    // Upright lines wholly above the clip are skipped too, though `y` still advances past them.
    // Rotated text can reach outside its own line's band, so neither shortcut applies to it.
    if (!upright || y + lineHeight + dc->origin.y > clip.top) {
      std::string_view part = std::string_view(shown).substr(l.begin, l.end - l.begin);
      TextStyle lineStyle = style;
      // Rebases the index to this line: 12 in a line spanning 10 to 18 becomes 2. The −1 of no
      // underline fails the first test.
      if (underline >= int(l.begin) && underline < int(l.end))
        lineStyle.underline = underline - int(l.begin);
      int w = runWidth(*font, part, lineStyle);
      int x = left;
      // With edges 0 and 100 and a run of 40, centring starts at 30 and right alignment at 60;
      // DT_CENTER wins if both are set.
      if (format & DT_CENTER)
        x = left + (right - left - w) / 2;
      else if (format & DT_RIGHT)
        x = right - w;
      drawRun(*dc->target, clip, *font, {x + dc->origin.x, y + dc->origin.y}, part, lineStyle);
    }
    y += lineHeight;
  }
  // This is the height of all the lines, even when the loop stopped early at the clip.
  return int16_t(total);
}
