// Tavrin's background picture, drawn from nothing but code: a soft gradient with a faint
// tree of life, a DNA helix and fading bit strings, kept quiet behind texts and controls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrin::bkgnd {

inline constexpr int kWidth = 622;
inline constexpr int kHeight = 321;

// Where the main window puts things over the picture (client coordinates, right and bottom
// exclusive). The picture stays light and plain behind all of them.
struct Area {
  int left, top, right, bottom;
};
inline constexpr Area kTextArea{50, 56, 250, 200};
inline constexpr Area kChartArea{336, 50, 592, 270};
inline constexpr Area kEntryArea{111, 170, 191, 195};
inline constexpr Area kPlotArea{61, 238, 141, 263};
inline constexpr Area kCloseArea{171, 238, 251, 263};

// Pixels 0x00RRGGBB, rows top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// At most 256 colours (0x00RRGGBB) and one index per pixel, rows top to bottom.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;
  uint32_t colorAt(int x, int y) const {
    return palette[indices[size_t(y) * size_t(width) + size_t(x)]];
  }
};

// The picture in full colour, then reduced to its own 256 colours. Same output every run.
RgbImage renderBackground();
IndexedImage reduceColors(const RgbImage& image, int maxColors = 256);
IndexedImage makeBackground();

// A Windows bitmap file, rows stored bottom-up and padded to 4 bytes. For 1, 4 and 8 bits
// per pixel `pixel` gives colour indices into `palette`, for 24 bits 0x00RRGGBB; y counts
// from the top. biClrUsed is written as 0 when the palette is full, else its size.
std::vector<uint8_t> encodeBmp(int width, int height, int bitCount,
                               const std::vector<uint32_t>& palette,
                               const std::function<uint32_t(int x, int y)>& pixel);
std::vector<uint8_t> encodeBmp(const IndexedImage& image);

}  // namespace tavrin::bkgnd
