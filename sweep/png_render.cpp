// Drawing the sweep's picture into pixels: FreeType's anti-aliasing rasteriser fills the
// shapes (its stroker turns lines into outlines) and draws the text; libpng encodes it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <string>
#include <utility>

#include "sweep/plot.h"

namespace sweep {
namespace {

// Paints a picture's shapes and then its labels onto a white RGB pixel buffer and encodes that
// buffer as a PNG in memory. A shape becomes a FreeType outline, is widened by the stroker if it
// has a stroke width, and is rasterised into horizontal spans, which a callback blends into the
// buffer; glyph bitmaps go through the same blend. Picture coordinates grow downward while
// FreeType's grow upward, so y is flipped on the way in and again on the way out. Painting order
// decides what covers what, and encoding comes last because it reads the finished buffer.
struct Canvas {
  int width, height;
  std::vector<unsigned char> rgb;

  // Three bytes per pixel, row after row from the top, starting as white. The sizes are widened
  // before multiplying so that the product is not formed in int.
  Canvas(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3, 255) {}

  // Covers a pixel with the colour at coverage (0..255) times opacity (0..256).
  void blend(int x, int y, Colour c, unsigned coverage, unsigned opacity) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Full coverage at full opacity is 255 * 256 = 65280, the divisor below, so such a pixel takes
    // the colour exactly. An opacity above 256 would make 65280 - a wrap round.
    const unsigned a = coverage * opacity;  // 0..65280
    unsigned char* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    const unsigned char colour[3] = {c.r, c.g, c.b};
    // Adding half the divisor rounds to nearest. Black at coverage 128 and opacity 256 over white
    // has a = 32768, and (255 * 32512 + 32640) / 65280 gives 127.
    for (int k = 0; k < 3; ++k)
      p[k] = (unsigned char)((p[k] * (65280 - a) + colour[k] * a + 32640) / 65280);
  }
};

struct SpanTarget {
  Canvas* canvas;
  Colour colour;
  unsigned opacity;
};

void spanCallback(int y, int count, const FT_Span* spans, void* user) {
  auto* t = static_cast<SpanTarget*>(user);
  // Row 0 of the rasteriser is the bottom row of the picture, so in a canvas 100 high y = 0 lands
  // in row 99.
  const int row = t->canvas->height - 1 - y;  // the rasteriser's y grows upward
  for (int i = 0; i < count; ++i)
    for (int x = spans[i].x; x < spans[i].x + int(spans[i].len); ++x)
      t->canvas->blend(x, row, t->colour, spans[i].coverage, t->opacity);
}

// FreeType's 26.6 fixed point, in 64ths of a pixel: 1.5 becomes 96.
FT_Pos fixed(double v) { return FT_Pos(std::lround(v * 64)); }

// Maps 0..1 to the 0..256 that blend expects, so 0.5 becomes 128 and 1 becomes 256.
unsigned opacityOf(double opacity) { return unsigned(std::lround(opacity * 256)); }

class Drawer {
 public:
  Drawer(FT_Library library, Canvas& canvas) : library_(library), canvas_(canvas) {}

  void draw(const Shape& shape) {
    // A filled shape ignores its dashes, and a line without dashes goes to the stroker in one
    // piece, which keeps its joins.
    if (shape.strokeWidth <= 0 || shape.dash.empty()) {
      draw(shape, shape.points);
      return;
    }
    // A dashed line is drawn as its dashes, each stroked with the line's ends.
    std::size_t d = 0;
    // What remains of the current dash or gap. It carries over from one segment to the next, so
    // the pattern runs on round corners instead of starting afresh at each point.
    double left = shape.dash[0];
    bool on = true;
    // The points of the dash being built. With no points at all it holds a single placeholder,
    // which the other draw ignores as too short.
    std::vector<Point> piece{shape.points.empty() ? Point{} : shape.points[0]};
    for (std::size_t i = 1; i < shape.points.size(); ++i) {
      Point a = shape.points[i - 1];
      const Point b = shape.points[i];
      double length = std::hypot(b.x - a.x, b.y - a.y);
      // Cuts the segment at each pattern boundary inside it. With dashes {4, 2} and a length of
      // 10, the cuts fall at 4 and 6 and the last 4 units stay in the open piece. A boundary
      // exactly on the segment's end is left to the next segment, with left at 0.
      while (length > left) {
        const double f = left / length;
        a = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
        length -= left;
        if (on) {
          piece.push_back(a);
          draw(shape, piece);
        }
        piece.assign(1, a);
        // Toggled apart from the index d, so with an odd number of entries dashes and gaps swap
        // lengths on the next round of the list.
        on = !on;
        d = (d + 1) % shape.dash.size();
        left = shape.dash[d];
      }
      left -= length;
      if (on) piece.push_back(b);
    }
    // The line may end in the middle of a dash, which still has to be drawn.
    if (on) draw(shape, piece);
  }

 private:
  void draw(const Shape& shape, const std::vector<Point>& points) {
    const auto n = points.size();
    // Fewer than two points make neither a line nor an area.
    if (n < 2) return;
    FT_Outline path;
    if (FT_Outline_New(library_, FT_UInt(n), 1, &path) != 0) return;
    for (std::size_t i = 0; i < n; ++i) {
      // Flips y, since FreeType's axis points up. Every point is on the curve, so the contour is
      // made of straight segments.
      path.points[i] = {fixed(points[i].x), fixed(canvas_.height - points[i].y)};
      path.tags[i] = FT_CURVE_TAG_ON;
    }
    // A contour is given by the index of its last point, not by a count.
    path.contours[0] = short(n - 1);
    if (shape.strokeWidth > 0) {
      FT_Stroker stroker;
      if (FT_Stroker_New(library_, &stroker) == 0) {
        const bool curve = shape.element == Shape::Element::Path;
        // The stroker takes a radius, hence half the width. Paths get round ends and joins; other
        // elements get ends cut flush and mitred corners, with the miter limit 4 in 16.16 fixed
        // point.
        FT_Stroker_Set(stroker, fixed(shape.strokeWidth / 2),
                       curve ? FT_STROKER_LINECAP_ROUND : FT_STROKER_LINECAP_BUTT,
                       curve ? FT_STROKER_LINEJOIN_ROUND : FT_STROKER_LINEJOIN_MITER_FIXED,
                       4 << 16);
        FT_UInt points = 0, contours = 0;
        FT_Outline outline;
        // The 1 marks the path as open, so it gets two ends instead of being closed back to its
        // start. The counts are asked for first because the receiving outline must be allocated at
        // full size.
        if (FT_Stroker_ParseOutline(stroker, &path, 1) == 0 &&
            FT_Stroker_GetCounts(stroker, &points, &contours) == 0 &&
            FT_Outline_New(library_, points, FT_Int(contours), &outline) == 0) {
          // Export appends after the points and contours the outline already counts, so the
          // freshly allocated outline has to be set to empty first.
          outline.n_points = 0;
          outline.n_contours = 0;
          FT_Stroker_Export(stroker, &outline);
          fill(outline, shape.colour, opacityOf(shape.opacity));
          FT_Outline_Done(library_, &outline);
        }
        FT_Stroker_Done(stroker);
      }
    } else {
      fill(path, shape.colour, opacityOf(shape.opacity));
    }
    FT_Outline_Done(library_, &path);
  }

  void fill(FT_Outline& outline, Colour colour, unsigned opacity) {
    SpanTarget target{&canvas_, colour, opacity};
    FT_Raster_Params params{};
    params.source = &outline;
    // Direct mode hands spans to the callback instead of filling a bitmap, and needs the clip box,
    // given in whole pixels, to keep spans within the canvas.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = spanCallback;
    params.user = &target;
    params.clip_box = {0, 0, canvas_.width, canvas_.height};
    FT_Outline_Render(library_, &outline, &params);
  }

  FT_Library library_;
  Canvas& canvas_;
};

// The code points of UTF-8 text; a malformed byte stands for itself.
std::vector<FT_ULong> codePoints(const std::string& text) {
  std::vector<FT_ULong> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = (unsigned char)text[i];
    // The lead byte tells how many bytes follow. A stray continuation byte, or a sequence cut off
    // by the end of the text, is taken as one code point by itself.
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + std::size_t(extra) >= text.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 following bytes. C3
    // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    FT_ULong cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | ((unsigned char)text[i + std::size_t(k)] & 0x3F);
    out.push_back(cp);
    i += std::size_t(extra) + 1;
  }
  return out;
}

void drawLabel(FT_Face face, Canvas& canvas, const Label& label) {
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(label.size))) != 0) return;
  const std::vector<FT_ULong> text = codePoints(label.text);
  // Measured upright (hinted advances), then set along the baseline's direction.
  FT_Set_Transform(face, nullptr, nullptr);
  FT_Pos advance = 0;
  for (const FT_ULong c : text)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x;
  const double width = double(advance) / 64;
  const double shift = label.anchor == Label::Anchor::Start    ? 0
                       : label.anchor == Label::Anchor::Middle ? width / 2
                                                               : width;
  double penX = label.at.x, penY = label.at.y;
  if (label.readsDownward) {
    FT_Matrix turn{0, 0x10000, -0x10000, 0};  // x' = y, y' = -x: text runs down, tops to the right
    FT_Set_Transform(face, &turn, nullptr);
    // Downward text extends along y, so the anchor's shift applies there instead of to x.
    penY -= shift;
  } else {
    penX -= shift;
  }
  // Glyph bitmaps are placed on whole pixels, so the start is rounded once, before the pen moves.
  penX = std::round(penX);
  penY = std::round(penY);
  for (const FT_ULong c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // bitmap_top counts upward from the baseline to the bitmap's top row, so it is subtracted in a
    // canvas whose y grows downward.
    const int left = int(penX) + g->bitmap_left, top = int(penY) - g->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        const unsigned char coverage = b.buffer[int(row) * b.pitch + int(col)];
        if (coverage) canvas.blend(left + int(col), top + int(row), label.colour, coverage, 256);
      }
    penX += double(g->advance.x) / 64;
    // The advance was turned along with the glyph. Downward text has a negative y advance, and
    // subtracting it moves the pen down.
    penY -= double(g->advance.y) / 64;
  }
  FT_Set_Transform(face, nullptr, nullptr);
}

struct PngWrite {
  std::vector<unsigned char>* out;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
  w->out->insert(w->out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// The picture's words as PNG text: tEXt where they are ASCII, iTXt (UTF-8) otherwise.
struct PngTexts {
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<png_text> texts;

  explicit PngTexts(const Picture& picture) {
    entries = {{"Title", picture.title},
               {"Description", picture.description},
               {"Software", "tavrin-sim"},
               {"Comment", picture.command}};
    // Bound by reference because the png_text records point into these strings; entries must stay
    // unchanged for as long as texts is used.
    for (auto& [key, text] : entries) {
      if (text.empty()) continue;
      png_text t{};
      const bool ascii =
          std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
      t.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
      t.key = key.data();
      t.text = text.data();
      // libpng reads the length from a different field for each kind of chunk, so the other one
      // stays 0.
      t.text_length = ascii ? text.size() : 0;
      t.itxt_length = ascii ? 0 : text.size();
      t.lang = nullptr;
      t.lang_key = nullptr;
      texts.push_back(t);
    }
  }
};

bool encode(const Canvas& canvas, const Picture& picture, std::vector<unsigned char>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngWrite target{&out};
  std::vector<png_bytep> rows(std::size_t(canvas.height));
  for (int y = 0; y < canvas.height; ++y)
    rows[std::size_t(y)] =
        const_cast<png_bytep>(&canvas.rgb[std::size_t(y) * std::size_t(canvas.width) * 3]);
  // libpng reports an error by jumping back here with a nonzero value, so a failure in any later
  // call ends in this cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &target, writeBytes, flushNothing);
  // Fixed settings and no time stamp, so that the same picture gives the same bytes.
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  PngTexts texts(picture);
  if (!texts.texts.empty()) png_set_text(png, info, texts.texts.data(), int(texts.texts.size()));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool renderPng(const Picture& picture, std::span<const unsigned char> font,
               std::vector<unsigned char>& png, std::string& error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  // Releases the library on each return below. The face is closed by hand before the final
  // returns, while its library still exists.
  std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryOwner(library,
                                                                            FT_Done_FreeType);
  FT_Face face = nullptr;
  // FreeType reads the font from the caller's memory without copying it, so font must stay alive
  // until the face is closed.
  if (FT_New_Memory_Face(library, font.data(), FT_Long(font.size()), 0, &face) != 0) {
    error = "the font file is not a font FreeType reads";
    return false;
  }
  Canvas canvas(picture.width, picture.height);
  Drawer drawer(library, canvas);
  // Shapes are painted in their listed order, later ones over earlier ones, and labels go on top
  // of them.
  for (const Shape& s : picture.shapes) drawer.draw(s);
  for (const Label& l : picture.labels) drawLabel(face, canvas, l);
  FT_Done_Face(face);
  png.clear();
  if (!encode(canvas, picture, png)) {
    error = "the PNG encoder failed";
    return false;
  }
  return true;
}

}  // namespace sweep
