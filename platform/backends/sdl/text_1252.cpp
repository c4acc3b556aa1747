// The clipboard's line endings between the desktop (LF) and the layer (CR LF).
#include "text_1252.h"

namespace tavrin::sdl {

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
