// The "button" control: push buttons in the Windows 3.1 look, pressed by the mouse or,
// when focused, by Space; a click is told to the parent as BN_CLICKED.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/controls.h"
#include "tavrin/windows.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

struct ButtonState : WindowState {
  bool focused = false;
  bool tracking = false;  // the left button went down on it and is still held
  bool spaceDown = false;
  bool pressed = false;  // drawn pushed in
};

ButtonState* stateOf(HWND button) { return windowState<ButtonState>(button); }

void setPressed(HWND window, ButtonState& s, bool pressed) {
  if (s.pressed == pressed) return;
  s.pressed = pressed;
  InvalidateRect(window, nullptr, FALSE);
}

// The bevel: two pixels of `topLeft` along the top and left, two of `bottomRight` along
// the bottom and right, meeting in a staircase at the top-right and bottom-left corners.
void drawBevel(HDC dc, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight) {
  for (int i = 0; i < 2; ++i) {
    fillSolid(dc, l, t + i, r - 1 - i, t + i + 1, topLeft);  // top rows
    fillSolid(dc, l + i, t, l + i + 1, b - 1 - i, topLeft);  // left columns
  }
  for (int i = 0; i < 2; ++i) {
    fillSolid(dc, l + i, b - 1 - i, r, b - i, bottomRight);  // bottom rows
    fillSolid(dc, r - 1 - i, t + i, r - i, b, bottomRight);  // right columns
  }
}

void paint(HWND window, const ButtonState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(window, &rc);
  int w = rc.right, h = rc.bottom;
  bool isDefault = (GetWindowLong(window, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
  int frame = isDefault ? 2 : 1;

  // Black outline; its corner pixels are left alone so the button looks rounded.
  fillSolid(dc, 1, 0, w - 1, frame, kBlack);
  fillSolid(dc, 1, h - frame, w - 1, h, kBlack);
  fillSolid(dc, 0, 1, frame, h - 1, kBlack);
  fillSolid(dc, w - frame, 1, w, h - 1, kBlack);
  if (isDefault) {
    // The inner ring of the heavy frame is square.
    fillSolid(dc, 1, 1, 2, 2, kBlack);
    fillSolid(dc, w - 2, 1, w - 1, 2, kBlack);
    fillSolid(dc, 1, h - 2, 2, h - 1, kBlack);
    fillSolid(dc, w - 2, h - 2, w - 1, h - 1, kBlack);
  }

  int l = frame, t = frame, r = w - frame, b = h - frame;
  fillSolid(dc, l, t, r, b, kButtonFace);
  if (s.pressed) {
    // Pushed in: the shadow falls along the top and left, and the highlight is gone.
    drawBevel(dc, l, t, r, b, kButtonShadow, kButtonFace);
  } else {
    drawBevel(dc, l, t, r, b, kWhite, kButtonShadow);
  }

  std::string label = windowText(window);
  DWORD ext = label.empty() ? 0 : GetTextExtent(dc, label.data(), int16_t(label.size()));
  int tw = LOWORD(ext), th = HIWORD(ext);
  if (label.empty()) {
    TEXTMETRIC tm{};
    th = GetTextMetrics(dc, &tm) ? tm.tmHeight : 16;
  }
  int shift = s.pressed ? 1 : 0;
  int x = (w - tw) / 2 + shift;
  int y = (h - th) / 2 + shift;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(window) ? kBlack : kGrayText);
  if (!label.empty()) TextOut(dc, int16_t(x), int16_t(y), label.data(), int16_t(label.size()));

  if (s.focused) {
    // Around the label, kept inside the bevel.
    RECT focus{int16_t(std::max(x - 2, l + 2)), int16_t(std::max(y, t + 2)),
               int16_t(std::min(x + tw + 2, r - 2)), int16_t(std::min(y + th, b - 2))};
    drawDottedRect(dc, focus, kBlack);
  }
  EndPaint(window, &ps);
}

// The button was pressed and let go: tell the parent, after every bit of our own state is
// settled, since the parent may open a modal box or destroy us.
void clicked(HWND window) { notifyParent(window, BN_CLICKED); }

// --- The window procedure, by message group ---------------------------------------
// The button is held down by the mouse (tracking) or by Space (spaceDown); it clicks when
// the last of them lets go over it.

void focusLost(HWND window, ButtonState& s) {
  s.focused = false;
  if (s.spaceDown) {
    s.spaceDown = false;
    s.pressed = s.tracking;
  }
  InvalidateRect(window, nullptr, FALSE);
}

bool insideClient(HWND window, LPARAM at) {
  RECT rc;
  GetClientRect(window, &rc);
  return PtInRect(&rc, POINT{int16_t(mouseX(at)), int16_t(mouseY(at))});
}

void mouseDown(HWND window) {
  if (GetFocus() != window) SetFocus(window);
  ButtonState* s = stateOf(window);
  if (!s) return;  // gone while taking the focus
  s->tracking = true;
  SetCapture(window);
  setPressed(window, *s, true);
}

// While the mouse holds it, the button shows pressed only with the pointer over it.
void mouseMoved(HWND window, ButtonState& s, LPARAM at) {
  if (s.tracking) setPressed(window, s, insideClient(window, at) || s.spaceDown);
}

void mouseUp(HWND window, ButtonState& s, LPARAM at) {
  if (!s.tracking) return;
  s.tracking = false;
  if (GetCapture() == window) ReleaseCapture();
  const bool inside = insideClient(window, at);
  if (s.spaceDown) return;  // Space still holds it down; its release clicks
  setPressed(window, s, false);
  if (inside) clicked(window);
}

void cancelMode(HWND window, ButtonState& s) {
  if (s.tracking && GetCapture() == window) ReleaseCapture();
  s.tracking = false;
  s.spaceDown = false;
  setPressed(window, s, false);
}

void spaceDown(HWND window, ButtonState& s) {
  if (s.spaceDown) return;
  s.spaceDown = true;
  setPressed(window, s, true);
}

void spaceUp(HWND window, ButtonState& s) {
  if (!s.spaceDown) return;
  s.spaceDown = false;
  if (s.tracking) return;  // the mouse still holds it; its release decides
  setPressed(window, s, false);
  clicked(window);
}

LRESULT CALLBACK ButtonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    setWindowState(window, std::make_unique<ButtonState>());
    return 0;
  }
  ButtonState* s = stateOf(window);
  if (!s) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      if (s->tracking && GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_PAINT: paint(window, *s); return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers the button; its corners show what lies below
    case WM_ENABLE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS: focusLost(window, *s); return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return r;
    }
    case WM_LBUTTONDOWN: mouseDown(window); return 0;
    case WM_MOUSEMOVE: mouseMoved(window, *s, lParam); return 0;
    case WM_LBUTTONUP: mouseUp(window, *s, lParam); return 0;
    case WM_CANCELMODE: cancelMode(window, *s); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) spaceDown(window, *s);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) spaceUp(window, *s);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void registerButtonClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ButtonWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "button";
  registerSystemClass(wc);
}

}  // namespace tavrin::platform
