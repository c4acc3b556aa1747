// Fonts and text inside the layer: LOGFONTs resolved to FreeType faces through
// fontconfig, cached glyphs per face, size and escapement, and the text runs that
// TextOut and DrawText (and the window manager's own captions and controls) draw.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/gdi.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// An escapement as a direction: exact for quarter turns, so they move pixels exactly.
struct Direction {
  int quarter = -1;  // 0..3 for a multiple of 900, else −1
  double cos = 1;
  double sin = 0;
};
Direction directionOf(int escapement);  // tenths of a degree, 0..3599

struct FontMetrics {
  int height = 0;  // cell: ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
};

// One glyph as drawn at its instance's escapement: 8-bit coverage, placed relative to
// the pen, which sits on a pixel corner of the baseline.
struct Glyph {
  int advance = 0;  // along the baseline, whole pixels, before any justification
  int left = 0;     // device x of the bitmap's first column, relative to the pen
  int top = 0;      // device y of the bitmap's first row, relative to the pen
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width × height, rows top to bottom; 0 none, 255 full
};

// A face at one pixel size and escapement, with the glyphs it has rendered so far.
// Shared between every Font whose LOGFONT resolves to it; immutable but for its caches.
struct FontInstance {
 public:
  struct Impl;
  explicit FontInstance(std::unique_ptr<Impl> impl);
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  const FontMetrics& metrics() const;
  int escapement() const;           // tenths of a degree counter-clockwise, 0..3599
  int pixelSize() const;            // em size in pixels
  bool monochrome() const;          // glyphs are drawn without antialiasing
  const std::string& path() const;  // the font file
  int advance(uint8_t byte) const;
  // Valid until the next call on this instance: very large glyphs are not kept.
  const Glyph& glyph(uint8_t byte) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Where the font file for a family (UTF-8) lives: fontconfig's best scalable match on the
// desktop, the bundled file in the browser. False when there is none.
bool findFontFile(const std::string& family, bool bold, bool italic, std::string& path, int& index);

// Resolves a LOGFONT: face name through findFontFile (an unknown face gets the default
// sans), size from lfHeight, bold from lfWeight ≥ 600; "System" gives the bold 16-pixel
// System look. Null only if no usable font file exists at all.
std::shared_ptr<const FontInstance> resolveFont(const LOGFONT& logfont);
// The stock System font's instance.
std::shared_ptr<const FontInstance> systemFont();
// The instance for the font selected into a DC (resolved and kept on first use), or the
// System font when none is selected.
const FontInstance* dcFont(Dc& dc);

// How a run of text is laid out and painted.
struct TextStyle {
  COLORREF color = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  bool opaque = false;  // fill the text cell with the background first
  // Justification: `breakExtra` pixels spread over `breakCount` break characters (spaces).
  int breakExtra = 0;
  int breakCount = 0;
  int tabWidth = 0;    // > 0: a tab advances to the next multiple of this from the run's start
  int underline = -1;  // index of one character to underline (a mnemonic), or −1
};

// Pen offset of every character along the baseline: offsets[i] is where character i
// starts, offsets[size] the run's width.
std::vector<int> layoutRun(const FontInstance& font, std::string_view text, const TextStyle& style);
int runWidth(const FontInstance& font, std::string_view text, const TextStyle& style);

// Draws a run with the top-left of its (unrotated) cell at `reference`, in framebuffer
// pixels; the cell turns about that point by the font's escapement. Draws nothing outside
// `clip` or the framebuffer, marks what it drew dirty and returns that rectangle.
Rect drawRun(Framebuffer& target, const Rect& clip, const FontInstance& font, Point reference,
             std::string_view text, const TextStyle& style);

// Windows-style line breaking for DrawText: lines of [begin, end) byte ranges.
struct TextLine {
  size_t begin = 0;
  size_t end = 0;
};
// Breaks at CR, LF and CR LF unless `singleLine`; with `wordBreak` also wraps at spaces
// to `width` pixels, cutting a word that does not fit on a line of its own.
std::vector<TextLine> breakLines(const FontInstance& font, std::string_view text, int width,
                                 bool wordBreak, bool singleLine, const TextStyle& style);

// Drops the cached instances and glyphs (tests measuring a cold cache).
void clearFontCaches();
// Number of font files opened since start-up: a warm paint opens none.
int fontFilesOpened();

}  // namespace tavrin::platform
