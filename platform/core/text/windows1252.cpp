// Windows-1252, the layer's one code page: bytes to code points for the glyphs, and code
// points to bytes for the text backends bring in from a Unicode desktop.
#include <array>

#include "tavrin/backend.h"

namespace tavrin::platform {

namespace {

// 0x80..0x9F, where the code page differs from Latin-1; 0x00..0x7F and 0xA0..0xFF are
// the code points of the same value. The undefined bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80–87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88–8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90–97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98–9F
};

}  // namespace

char32_t windows1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

std::optional<uint8_t> unicodeToWindows1252(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return uint8_t(codePoint);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == codePoint) return uint8_t(0x80 + i);
  return std::nullopt;
}

}  // namespace tavrin::platform
