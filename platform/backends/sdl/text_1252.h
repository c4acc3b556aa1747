// Text crossing the desktop boundary: the desktop speaks UTF-8 with LF line endings, the
// layer Windows-1252 with CR LF. The code-page conversions are the core's; this adds the
// line-ending change the clipboard needs.
#pragma once

#include <string>
#include <string_view>

#include "tavrin/backend.h"

namespace tavrin::sdl {

using platform::kUnmappable;
using platform::utf8ToWindows1252;
using platform::windows1252ToUtf8;

// Clipboard text: UTF-8 with LF on the desktop side, Windows-1252 with CR LF in the layer.
std::string clipboardFromDesktop(std::string_view utf8);
std::string clipboardToDesktop(std::string_view windows1252);

}  // namespace tavrin::sdl
