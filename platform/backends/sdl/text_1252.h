// Text crossing the desktop boundary: the desktop speaks UTF-8, the layer Windows-1252.
// Supports: UTF-8 to 1252 (typed text, pasted text), 1252 to UTF-8 (copied text), and the
// line-ending change between the two (CR LF inside the layer, LF on the desktop).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::sdl {

// Stands in for a character that Windows-1252 cannot hold. Deliberately not '?' or any
// other ASCII character: it is above 127, so it is never a digit, and a check of typed
// characters cannot mistake it for one.
inline constexpr uint8_t kUnmappable = 0xBF;  // '¿'

// The 1252 byte for a Unicode code point, if it has one.
std::optional<uint8_t> toWindows1252(char32_t codePoint);
// The Unicode code point of a 1252 byte. The five bytes 1252 leaves undefined map to the
// C1 controls of the same value, so that every byte survives a round trip.
char32_t fromWindows1252(uint8_t byte);

// UTF-8 to 1252: every code point becomes one byte, kUnmappable when 1252 has none; each
// byte of malformed UTF-8 (stray continuation, overlong form, surrogate, truncated
// sequence, beyond U+10FFFF) becomes one kUnmappable.
std::string utf8ToWindows1252(std::string_view utf8);
std::string windows1252ToUtf8(std::string_view text);

// Clipboard text: the same conversions, with LF on the desktop side and CR LF in the layer.
std::string clipboardFromDesktop(std::string_view utf8);
std::string clipboardToDesktop(std::string_view windows1252);

}  // namespace tavrin::sdl
