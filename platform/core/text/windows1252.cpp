// Windows-1252, the layer's one code page: bytes to code points for the glyphs, code
// points to bytes for the text backends bring in from a Unicode desktop, and UTF-8 both ways.
#include <array>
#include <string>
#include <string_view>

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

namespace {

// The range the byte after a lead may take in a well-formed sequence; the later
// continuation bytes are always 80..BF. Narrower ranges rule out overlong forms (E0, F0),
// surrogates (ED) and code points beyond U+10FFFF (F4).
struct Lead {
  size_t length;
  uint8_t secondLow, secondHigh;
};

// The sequence a lead byte begins, length 0 for a byte that begins none.
Lead leadOf(uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};  // continuation byte, C0/C1 (always overlong) or F5..FF
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    // Every code point a 1252 byte maps to lies below U+10000.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = uint8_t(utf8[i]);
    const Lead l = leadOf(lead);
    if (l.length == 0) {
      out += char(kUnmappable);
      ++i;
      continue;
    }
    // Take continuation bytes while they can still belong to a well-formed sequence: what
    // stops short is one maximal invalid subpart, and stands as one unmappable character.
    char32_t cp = l.length == 1 ? lead : lead & (0x7F >> l.length);
    size_t used = 1;
    while (used < l.length && i + used < utf8.size()) {
      const uint8_t b = uint8_t(utf8[i + used]);
      const bool fits = used == 1 ? b >= l.secondLow && b <= l.secondHigh : (b & 0xC0) == 0x80;
      if (!fits) break;
      cp = (cp << 6) | (b & 0x3F);
      ++used;
    }
    if (used == l.length)
      out += char(unicodeToWindows1252(cp).value_or(kUnmappable));
    else
      out += char(kUnmappable);
    i += used;
  }
  return out;
}

std::string windows1252ToUtf8(std::string_view windows1252) {
  std::string out;
  out.reserve(windows1252.size() * 2);
  for (char c : windows1252) appendUtf8(out, windows1252ToUnicode(uint8_t(c)));
  return out;
}

}  // namespace tavrin::platform
