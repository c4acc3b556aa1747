// UTF-8 and Windows-1252, both ways, through the core's code-page table.
#include "text_1252.h"

namespace tavrin::sdl {

namespace {

// Decodes one well-formed UTF-8 sequence at the front of `in`; returns its length, or 0
// if the bytes there do not form one.
size_t decodeOne(std::string_view in, char32_t& out) {
  const auto b = [&](size_t i) { return uint8_t(in[i]); };
  const uint8_t lead = b(0);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  size_t length;
  char32_t cp;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;  // continuation byte, C0/C1 (always overlong) or F5–FF
  }
  if (in.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return length;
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
  while (!utf8.empty()) {
    char32_t cp = 0;
    size_t used = decodeOne(utf8, cp);
    if (used == 0) {
      out += char(kUnmappable);
      used = 1;
    } else {
      out += char(platform::unicodeToWindows1252(cp).value_or(kUnmappable));
    }
    utf8.remove_prefix(used);
  }
  return out;
}

std::string windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) appendUtf8(out, platform::windows1252ToUnicode(uint8_t(c)));
  return out;
}

std::string clipboardFromDesktop(std::string_view utf8) {
  const std::string text = utf8ToWindows1252(utf8);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string clipboardToDesktop(std::string_view windows1252) {
  std::string text;
  text.reserve(windows1252.size());
  for (size_t i = 0; i < windows1252.size(); ++i) {
    if (windows1252[i] == '\r' && i + 1 < windows1252.size() && windows1252[i + 1] == '\n')
      continue;
    text += windows1252[i];
  }
  return windows1252ToUtf8(text);
}

}  // namespace tavrin::sdl
