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
  RowWriter(std::vector<uint8_t>& rows, int bitCount, int width, int height, size_t stride, int first,
            int count)
      : rows_(rows), nibbles_(bitCount == 4), width_(width), height_(std::min(height, first + count)),
        stride_(stride), first_(first) {}

  // Past the last row kept, nothing more is written.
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
    if (x_ < width_ && y_ >= first_ && y_ < height_) {
      uint8_t* row = rows_.data() + size_t(y_ - first_) * stride_;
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
  std::vector<uint8_t>& rows_;
  bool nibbles_;
  int width_, height_;
  size_t stride_;
  int first_;
  int x_ = 0, y_ = 0;
};

}  // namespace

std::vector<uint8_t> decodeRle(const uint8_t* data, size_t size, int bitCount, int width, int height,
                               size_t stride, int first, int count) {
  first = std::max(first, 0);
  count = std::clamp(count, 0, std::max(height - first, 0));
  std::vector<uint8_t> rows(stride * size_t(count), 0);
  if (!data || (bitCount != 8 && bitCount != 4) || width < 1 || count < 1) return rows;
  const bool nibbles = bitCount == 4;
  RowWriter out(rows, bitCount, width, height, stride, first, count);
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
      case kEndOfLine:
        out.nextLine();
        break;
      case kEndOfPicture:
        return rows;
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
        for (int k = 0; k < value; ++k) out.put(pixel(data[i + (nibbles ? size_t(k) / 2 : size_t(k))], k));
        i += bytes + (bytes & 1);  // to the next word
        if (i > size) return rows;
        break;
      }
    }
  }
  return rows;
}

}  // namespace tavrin::platform
