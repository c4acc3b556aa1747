// The BI_RLE8 and BI_RLE4 decoders: pairs of (count, pixels) runs and the escapes after
// a zero count: 0 end of line, 1 end of picture, 2 delta (dx, dy), 3..255 absolute runs
// of that many pixels, padded to a 16-bit word.
#include "gdi/rle.h"

#include <algorithm>

namespace tavrin::platform {

namespace {

enum Escape : uint8_t { kEndOfLine = 0, kEndOfPicture = 1, kDelta = 2 };

class RowWriter {
 public:
  // `height` is one past the last row kept: nothing above it is ever written.
  RowWriter(RleRows& rows, int bitCount, int width, int height, size_t stride)
      : rows_(rows), nibbles_(bitCount == 4), width_(width), height_(height), stride_(stride) {}

  bool pictureDone() const { return y_ >= height_; }
  // x stops counting at the right end: nothing past it is drawn, however far runs go.
  void skip(int n) { x_ = std::min(width_, x_ + n); }
  // Rows upward (they are stored bottom-up), keeping the column.
  void up(int lines) { y_ = std::min(height_, y_ + lines); }
  void nextLine() {
    x_ = 0;
    up(1);
  }
  void put(uint8_t index) {
    if (x_ < width_ && y_ < height_ && rows_.slot[size_t(y_)] >= 0) {
      uint8_t* row = rows_.pixels.data() + size_t(rows_.slot[size_t(y_)]) * stride_;
      if (!nibbles_) {
        row[x_] = index;
      } else {
        uint8_t& b = row[x_ >> 1];
        b = (x_ & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
      }
    }
    skip(1);
  }

 private:
  RleRows& rows_;
  bool nibbles_;
  int width_, height_;
  size_t stride_;
  int x_ = 0, y_ = 0;
};

}  // namespace

RleRows decodeRle(const uint8_t* data, size_t size, int bitCount, int width, int height,
                  size_t stride, const std::vector<bool>& keep) {
  RleRows rows;
  height = std::clamp(height, 0, int(keep.size()));
  rows.slot.assign(size_t(height), -1);
  int kept = 0, last = 0;
  for (int r = 0; r < height; ++r)
    if (keep[size_t(r)]) rows.slot[size_t(r)] = kept++, last = r + 1;
  rows.pixels.assign(stride * size_t(kept), 0);
  if (!data || (bitCount != 8 && bitCount != 4) || width < 1 || kept == 0) return rows;
  const bool nibbles = bitCount == 4;
  RowWriter out(rows, bitCount, width, last, stride);
  // The pixel k of a byte: 8 bits, the byte itself; 4 bits, its high nibble then its low.
  auto pixel = [nibbles](uint8_t byte, int k) -> uint8_t {
    return nibbles ? uint8_t((k & 1) ? byte & 0x0F : byte >> 4) : byte;
  };
  size_t i = 0;
  while (!out.pictureDone() && size - i >= 2) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) out.put(pixel(value, k));
      continue;
    }
    switch (value) {
      case kEndOfLine: out.nextLine(); break;
      case kEndOfPicture: return rows;
      case kDelta:
        if (size - i < 2) return rows;
        // Moves the pen right and up; the pixels passed over keep index 0.
        out.skip(data[i]);
        out.up(data[i + 1]);
        i += 2;
        break;
      default: {
        const size_t bytes = nibbles ? (size_t(value) + 1) / 2 : value;
        if (size - i < bytes) return rows;  // an absolute run cut short is not drawn
        for (int k = 0; k < value; ++k)
          out.put(pixel(data[i + (nibbles ? size_t(k) / 2 : size_t(k))], k));
        i += bytes + (bytes & 1);  // to the next word
        if (i > size) return rows;
        break;
      }
    }
  }
  return rows;
}

}  // namespace tavrin::platform
