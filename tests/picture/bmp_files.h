// Small bitmap files for the picture tests, built byte by byte so that a test can bend any
// header field, and a temporary folder to put them in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace picture_test {

// The info-header fields a test may bend; the rest are written as a plain file has them.
struct Header {
  uint32_t biSize = 40;  // more than 40: the extra bytes are zeros
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint16_t planes = 1;
  // biSizeImage; unset: the length of the pixels for a compressed picture, else 0.
  std::optional<uint32_t> sizeImage;
};

// Bytes of a row, padded to 4 bytes.
inline size_t strideOf(int32_t width, uint16_t bitCount) {
  return (size_t(width) * bitCount + 31) / 32 * 4;
}

// A whole file: file header, info header, `colors` (0x00RRGGBB) as RGBQUADs, then `pixels`
// as they stand.
inline std::vector<uint8_t> fileBytes(const Header& h, const std::vector<uint32_t>& colors,
                                      const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t offset = 14 + h.biSize + 4 * uint32_t(colors.size());
  u16('B' | ('M' << 8));
  u32(offset + uint32_t(pixels.size()));
  u32(0);
  u32(offset);
  u32(h.biSize);
  u32(uint32_t(h.width));
  u32(uint32_t(h.height));
  u16(h.planes);
  u16(h.bitCount);
  u32(h.compression);
  u32(h.sizeImage.value_or(h.compression ? uint32_t(pixels.size()) : 0));
  u32(2835);
  u32(2835);
  u32(h.clrUsed);
  u32(0);
  for (uint32_t i = 40; i < h.biSize; ++i) out.push_back(0);
  for (uint32_t c : colors) u32(c & 0xFFFFFF);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Pixel rows bottom-up, as a DIB stores them. `value(x, y)` (y from the top) is a colour
// index for 1, 4 and 8 bits per pixel and 0x00RRGGBB for 24.
inline std::vector<uint8_t> pixelRows(int32_t width, int32_t height, uint16_t bitCount,
                                      const std::function<uint32_t(int, int)>& value) {
  const size_t stride = strideOf(width, bitCount);
  std::vector<uint8_t> rows(stride * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + stride * size_t(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bitCount == 24) {
        row[3 * x] = uint8_t(v);
        row[3 * x + 1] = uint8_t(v >> 8);
        row[3 * x + 2] = uint8_t(v >> 16);
      } else {
        const size_t bit = size_t(x) * bitCount;
        row[bit / 8] |= uint8_t((v & ((1u << bitCount) - 1)) << (8 - bitCount - bit % 8));
      }
    }
  }
  return rows;
}

// A test picture whose every pixel says where it is. 24 bits: red = x, green = y (both
// below 256). Fewer bits: the index (x + 3y) modulo the colour count, and a colour table
// of distinct colours, none of which is the sentinel the test DCs are filled with.
struct Picture {
  Header header;
  std::vector<uint32_t> colors;
  std::vector<uint8_t> pixels;
  uint32_t indices = 0;  // how many colours the pixels use

  uint32_t colorAt(int x, int y) const {
    if (header.bitCount == 24) return (uint32_t(x) << 16) | (uint32_t(y) << 8) | 0x5A;
    return colors[uint32_t(x + 3 * y) % indices];
  }
  std::vector<uint8_t> file() const { return fileBytes(header, colors, pixels); }
};

inline uint32_t tableColor(uint32_t i) {
  return ((i * 37 + 11) & 0xFF) << 16 | ((255 - i) & 0xFF) << 8 | ((i * 101 + 3) & 0xFF);
}

inline Picture makePicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t tableSize = 0,
                           uint32_t clrUsed = 0) {
  Picture p;
  p.header.width = width;
  p.header.height = height;
  p.header.bitCount = bitCount;
  p.header.clrUsed = clrUsed;
  if (bitCount != 24 && tableSize == 0) tableSize = 1u << bitCount;
  for (uint32_t i = 0; i < tableSize; ++i) p.colors.push_back(tableColor(i));
  p.indices = bitCount == 24 ? 0 : std::min<uint32_t>(tableSize, 1u << bitCount);
  p.pixels = pixelRows(width, height, bitCount, [&](int x, int y) {
    return bitCount == 24 ? p.colorAt(x, y) : uint32_t(x + 3 * y) % p.indices;
  });
  return p;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (;;) {
      dir_ =
          std::filesystem::temp_directory_path() / ("tavrin-picture-" + std::to_string(random()));
      if (std::filesystem::create_directory(dir_)) break;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes the bytes as a file of that name; returns its path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = dir_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return out ? file.string() : std::string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace picture_test
