// Renders the program's texts (instructions, chart labels, "Please Wait") into a PNG
// so their look can be judged by eye: text_sample OUT.png
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"
#include "text_fixture.h"

using namespace tavrin::textfixture;

namespace {

// Returns false when the file cannot be opened or when libpng reports an error; in both cases
// nothing stays open. The image goes out a row at a time through one reused buffer, so memory
// stays at three bytes per pixel of width.
bool writePng(const Framebuffer& fb, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, which is why the calls below check no results.
  // This branch has to free both structs and close the file itself.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, fb.width, fb.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(fb.width) * 3);
  for (int y = 0; y < fb.height; ++y) {
    for (int x = 0; x < fb.width; ++x) {
      uint32_t p = fb.at(x, y);
      // Pixels are 0xRRGGBB and PNG wants the bytes in the order red, green, blue: 0xE8E0C8 is
      // written as E8, E0, C8.
      row[size_t(x) * 3] = png_byte(p >> 16), row[size_t(x) * 3 + 1] = png_byte(p >> 8),
                      row[size_t(x) * 3 + 2] = png_byte(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Writes pixels directly, in framebuffer coordinates, so no DC origin applies and callers add cx
// and cy themselves. Cutting the rectangle to the surface first keeps the row writes in range.
void fill(Framebuffer& fb, Rect r, uint32_t p) {
  r = r.intersect(fb.bounds());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) fb.row(y)[x] = p;
}

void text(HDC dc, int x, int y, const char* s) {
  TextOut(dc, int16_t(x), int16_t(y), s, int16_t(std::strlen(s)));
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "text_sample.png";
  Framebuffer fb(622, 321, 0xE8E0C8);
  HDC dc = makeDc(fb);
  // Without this the text would paint its background colour over the beige surface.
  dcOf(dc)->bkMode = TRANSPARENT;
  RECT r1{50, 56, 250, 120}, r2{50, 126, 250, 200};
  DrawText(dc, "Type the percentage of the population that is sexual and click the Plot button.",
           -1, &r1, DT_WORDBREAK);
  DrawText(dc, "This should be a number between 0 and 99.", -1, &r2, DT_WORDBREAK);

  // The chart control at (340, 40), 256 × 220, white, with its frame, ticks and labels.
  const int cx = 340, cy = 40;
  fill(fb, {cx, cy, cx + 256, cy + 220}, 0xFFFFFF);
  Framebuffer& f = fb;
  // The origin lets the text calls below use chart coordinates, while the clip is given in
  // framebuffer coordinates; fill() still needs the offset added by hand.
  HDC chart = makeDc(f, {cx, cy}, {cx, cy, cx + 256, cy + 220});
  const int left = 37, top = 20, right = 228, bottom = 185, band = 35, h = (band - 8) / 3;
  fill(fb, {cx + left, cy + top, cx + left + 1, cy + bottom + 1}, 0);
  fill(fb, {cx + left, cy + bottom, cx + right, cy + bottom + 1}, 0);
  HFONT rotated = makeFont(logfont("Arial", int16_t(-h), FW_NORMAL, 2700));
  selectFont(chart, rotated);
  DWORD ext = GetTextExtent(chart, "Mean Fitness", 12);
  // At 2700 the text reads downward with its body to the left of the reference point, so x has to
  // be the cell height plus a margin of 2.
  text(chart, HIWORD(ext) + 2, top + band, "Mean Fitness");
  HFONT upright = makeFont(logfont("Arial", int16_t(-h)));
  selectFont(chart, upright);
  ext = GetTextExtent(chart, "Generations", 11);
  text(chart, right - LOWORD(ext), bottom + band - h - h / 2, "Generations");
  for (int i = 0; i <= 5; ++i) {
    // Rounds to the nearest pixel in integers: for i = 1, (191 * 2 + 5) / 10 = 38, so the tick is
    // at 75. The y ticks work the same way upward from the bottom: 335 / 10 = 33 gives 152.
    int x = left + ((right - left) * i * 2 + 5) / 10;
    fill(fb, {cx + x, cy + bottom, cx + x + 1, cy + bottom + 5}, 0);
    std::string label = std::to_string(i * 14);
    text(chart, x - h / 2, bottom + 6, label.c_str());
    int y = bottom - ((bottom - top) * i * 2 + 5) / 10;
    fill(fb, {cx + left - 5, cy + y, cx + left, cy + y + 1}, 0);
    char yl[8];
    std::snprintf(yl, sizeof yl, "%1.1f", i * 0.2);
    ext = GetTextExtent(chart, yl, int16_t(std::strlen(yl)));
    // Right-aligned by measuring first: whatever its width, the label ends 7 pixels left of the
    // axis, clear of the 5-pixel tick.
    text(chart, left - LOWORD(ext) - 7, y - h / 2, yl);
  }
  // "Please Wait" as it shows while an experiment runs, in a second white box.
  fill(fb, {340, 270, 596, 310}, 0xFFFFFF);
  HDC wait = makeDc(fb, {340, 270}, {340, 270, 596, 310});
  RECT client{0, 0, 256, 40};
  DrawText(wait, "Please Wait", -1, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // cp1252 and a mnemonic, for the look of accents and underlines.
  RECT r3{50, 230, 300, 260};
  // With no DT_NOPREFIX in the format, the ampersand is not drawn but underlines the P that
  // follows.
  DrawText(dc, "Caf\xE9 \x80 5\xB0 \x93quoted\x94 &Plot", -1, &r3, 0);
  return writePng(fb, out) ? 0 : 1;
}
