// Text crossing the desktop boundary: the desktop speaks UTF-8, the layer Windows-1252
// (the core's one table). Supports: UTF-8 to 1252 (typed text, pasted text), 1252 to
// UTF-8 (copied text, titles), and the line-ending change between the two (CR LF inside
// the layer, LF on the desktop).
#pragma once

#include <string>
#include <string_view>

#include "tavrin/backend.h"

namespace tavrin::sdl {

using platform::kUnmappable;

// UTF-8 to 1252: every code point becomes one byte, kUnmappable when 1252 has none; each
// byte of malformed UTF-8 (stray continuation, overlong form, surrogate, truncated
// sequence, beyond U+10FFFF) becomes one kUnmappable.
std::string utf8ToWindows1252(std::string_view utf8);
std::string windows1252ToUtf8(std::string_view text);

// Clipboard text: the same conversions, with LF on the desktop side and CR LF in the layer.
std::string clipboardFromDesktop(std::string_view utf8);
std::string clipboardToDesktop(std::string_view windows1252);

}  // namespace tavrin::sdl
