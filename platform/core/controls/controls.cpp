// Registration of the system control classes and the helpers the controls share.
#include "controls/controls.h"

#include <vector>

#include "user/user.h"

namespace tavrin::platform {

void registerControlClasses() {
  registerEditClass();
  registerButtonClass();
  registerStaticClass();
  registerMessageBoxClass();
}

bool fillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  if (right <= left || bottom <= top) return true;
  HBRUSH brush = CreateSolidBrush(color);
  RECT r{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
  bool ok = FillRect(dc, &r, brush) != 0;
  DeleteObject(brush);
  return ok;
}

void drawDottedRect(HDC dc, const RECT& rect, COLORREF color) {
  // Every other pixel along the perimeter, walked once round, so the dots keep one
  // phase at the corners as the Windows focus marker does.
  int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  if (r < l || b < t) return;
  int step = 0;
  auto dot = [&](int x, int y) {
    if (step++ % 2 == 0) SetPixel(dc, int16_t(x), int16_t(y), color);
  };
  for (int x = l; x <= r; ++x) dot(x, t);
  for (int y = t + 1; y <= b; ++y) dot(r, y);
  if (b > t)
    for (int x = r - 1; x >= l; --x) dot(x, b);
  if (r > l)
    for (int y = b - 1; y > t; --y) dot(l, y);
}

void notifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  // A 16-bit handle fits the low word; ours are wider, so the low word is the handle's
  // slot, which is all a 16-bit caller could have compared it with anyway.
  WORD low = WORD(reinterpret_cast<uintptr_t>(control) & 0xFFFF);
  SendMessage(parent, WM_COMMAND, WPARAM(GetDlgCtrlID(control)), MAKELPARAM(low, code));
}

bool keyHeld(int virtualKey) {
  uint16_t mods = user().inputModifiers;
  if (virtualKey == VK_SHIFT) return (mods & MK_SHIFT) != 0;
  if (virtualKey == VK_CONTROL) return (mods & MK_CONTROL) != 0;
  return false;
}

std::optional<ShownText> shownTextOf(HWND control) {
  const Window* w = window(control);
  if (!w || !w->cls || !w->cls->system || !w->isChild()) return std::nullopt;
  ShownText shown;
  if (equalsIgnoreCase(w->cls->name, "edit"))
    shown.kind = ShownText::Kind::Entry;
  else if (equalsIgnoreCase(w->cls->name, "button"))
    shown.kind = ShownText::Kind::Button;
  else if (equalsIgnoreCase(w->cls->name, "static") && staticShowsText(w->style) &&
           !w->text.empty())
    shown.kind = ShownText::Kind::Text;
  else
    return std::nullopt;
  // The text as the layer keeps it: asking the window would send it a message.
  shown.windows1252 = w->text;
  shown.focused = user().focus == control;
  return shown;
}

std::string windowText(HWND window) {
  int length = GetWindowTextLength(window);
  if (length <= 0) return {};
  std::vector<char> buffer(size_t(length) + 1, '\0');
  int copied = GetWindowText(window, buffer.data(), int16_t(length + 1));
  return std::string(buffer.data(), size_t(copied > 0 ? copied : 0));
}

}  // namespace tavrin::platform
