// The "static" control: a white rectangle (SS_WHITERECT) or left-aligned, word-wrapped
// text (SS_LEFT). It takes no input and keeps no state beyond its style and text.
#include <cstdint>
#include <string>

#include "controls/controls.h"
#include "tavrin/windows.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

constexpr LONG kStaticTypeMask = 0x0F;

void paintWhole(HWND window, HDC dc) {
  RECT rc;
  GetClientRect(window, &rc);
  fillSolid(dc, rc.left, rc.top, rc.right, rc.bottom, kWhite);
  if (!staticShowsText(DWORD(GetWindowLong(window, GWL_STYLE)))) return;
  std::string text = windowText(window);
  if (text.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(window) ? kBlack : kGrayText);
  DrawText(dc, text.c_str(), int16_t(text.size()), &rc, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // The paint that follows fills the whole control white; filling it here as well
      // would paint every pixel twice.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (dc) paintWhole(window, dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = DefWindowProc(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return r;
    }
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

bool staticShowsText(DWORD style) { return (style & kStaticTypeMask) == SS_LEFT; }

void registerStaticClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = StaticWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "static";
  registerSystemClass(wc);
}

}  // namespace tavrin::platform
