// Default message handling, system metrics, cursors and the beep.
#include <algorithm>
#include <cstring>

#include "gdi/gdi.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

// On activation the focus goes back where it was when the window was left, or to the
// window itself.
void focusOnActivation(HWND h) {
  UserState& s = user();
  if (s.focus && isDescendantOrSelf(s.focus, h)) return;
  Window* w = window(h);
  HWND target = h;
  if (Window* last = window(w->lastFocus);
      last && last != w && isDescendantOrSelf(w->lastFocus, h) && !last->destroying &&
      (last->style & WS_VISIBLE) && isEnabledWithAncestors(last))
    target = w->lastFocus;
  SetFocus(target);
}

struct CursorObject : Object {
  static constexpr Kind kKind = Kind::Cursor;
  CursorObject() : Object(kKind) {}
};

}  // namespace

}  // namespace tavrin::platform

using namespace tavrin::platform;

LRESULT DefWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = window(h);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the top-level window of whatever has the keys to close.
      if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN))
        PostMessage(topLevelOf(h), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND: {
      // Only a class with a background brush is erased.
      HBRUSH brush = w->cls->wc.hbrBackground;
      HDC dc = reinterpret_cast<HDC>(uintptr_t(uint32_t(lParam)));
      if (!brush || !lookup<Dc>(dc)) return 0;
      RECT client;
      GetClientRect(h, &client);
      return FillRect(dc, &client, brush) ? 1 : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      if (wParam != WA_INACTIVE) focusOnActivation(h);
      return 0;
    case WM_GETTEXT: {
      char* buffer = static_cast<char*>(LParamToPointer(lParam));
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min<size_t>(w->text.size(), size_t(wParam) - 1);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETTEXT: {
      const char* text = static_cast<const char*>(LParamToPointer(lParam));
      w->text = text ? text : "";
      if (w->hasCaption()) w->ncDirty = true;
      setSurfaceTitle(w->surface, w->text);
      return TRUE;
    }
    default: return 0;
  }
}

int16_t GetSystemMetrics(int16_t index) {
  Backend* b = currentBackend();
  switch (index) {
    case SM_CXSCREEN: return int16_t(b ? b->screenSize().width : 640);
    case SM_CYSCREEN: return int16_t(b ? b->screenSize().height : 480);
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrame;
    default: return 0;
  }
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
  // One system cursor, the arrow: the layer does not draw the pointer itself.
  if (name != IDC_ARROW) return nullptr;
  static uintptr_t arrow = 0;
  if (!handles().find(arrow, Kind::Cursor)) arrow = handles().add(std::make_unique<CursorObject>());
  return reinterpret_cast<HCURSOR>(arrow);
}

void MessageBeep(UINT) { beep(); }
