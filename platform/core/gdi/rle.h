// Run-length encoded DIB pixels (BI_RLE8, BI_RLE4) decoded into plain rows, so that the
// output calls draw them by the same path as uncompressed pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin::platform {

// The rows of a run-length encoded picture that were decoded: `slot[r]` is the place of
// picture row r (bottom-up) in `pixels`, `stride` bytes each, or −1 for a row not kept.
struct RleRows {
  std::vector<uint8_t> pixels;
  std::vector<int32_t> slot;
};

// Decodes `size` bytes of runs for a picture of `width` × `height` pixels of `bitCount`
// (8 or 4) bits, keeping the rows r with keep[r] (as many as the picture has): only what
// will be drawn takes memory. Pixels the runs do not reach (a delta's skip, a line or
// picture ended early, data cut short) are index 0.
// Every run is checked against the data and the picture: a run or delta past a row's
// right end loses what lies beyond it, what lies above the top row is dropped, and
// decoding stops at the end of the picture or of the data, whichever comes first.
RleRows decodeRle(const uint8_t* data, size_t size, int bitCount, int width, int height,
                  size_t stride, const std::vector<bool>& keep);

}  // namespace tavrin::platform
