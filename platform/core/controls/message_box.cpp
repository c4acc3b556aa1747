// MessageBox: a captioned popup with the text and an OK button, run by its own modal loop
// that goes on dispatching every message of the program while the owner is disabled.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/controls.h"
#include "tavrin/windows.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

constexpr int kMarginX = 16;
constexpr int kMarginTop = 14;
constexpr int kGap = 14;  // between the text and the button
constexpr int kMarginBottom = 12;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 26;
constexpr int16_t kTextId = -1;

// How the box was answered, read by MessageBox's loop.
struct BoxState : WindowState {
  bool done = false;
  int16_t result = 0;
};

BoxState* stateOf(HWND box) { return windowState<BoxState>(box); }

void finish(HWND box, int16_t result) {
  if (BoxState* s = stateOf(box); s && !s->done) {
    s->done = true;
    s->result = result;
  }
}

bool isBoxOrInside(HWND window, HWND box) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == box) return true;
  return false;
}

LRESULT CALLBACK MessageBoxWndProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(box, &ps);
      if (dc) {
        RECT rc;
        GetClientRect(box, &rc);
        fillSolid(dc, rc.left, rc.top, rc.right, rc.bottom, kWhite);
      }
      EndPaint(box, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      // The box's keyboard belongs to its one button.
      if (HWND ok = GetDlgItem(box, IDOK)) SetFocus(ok);
      return 0;
    case WM_COMMAND:
      if (wParam == IDOK) finish(box, IDOK);
      return 0;
    case WM_CLOSE:
      finish(box, IDOK);  // the only answer an OK box has
      return 0;
    default: return DefWindowProc(box, message, wParam, lParam);
  }
}

// The text's size when wrapped to at most `maxWidth` pixels.
RECT measureText(HWND window, const std::string& text, int maxWidth) {
  RECT r{0, 0, int16_t(maxWidth), 0};
  HDC dc = GetDC(window);
  DrawText(dc, text.c_str(), int16_t(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ReleaseDC(window, dc);
  return r;
}

// Creates the box hidden, sized to its text and centred on the screen, with its text and
// its OK button; null if it cannot be made.
HWND createBox(HWND owner, const std::string& body, const std::string& title) {
  // Created at a trial size; sized to its text once a DC can measure it.
  HWND box = CreateWindow(kMessageBoxClass, title.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                          owner, nullptr, nullptr, nullptr);
  if (!box) return nullptr;
  setWindowState(box, std::make_unique<BoxState>());

  int screenW = GetSystemMetrics(SM_CXSCREEN);
  int screenH = GetSystemMetrics(SM_CYSCREEN);
  RECT textRect = measureText(box, body, std::max(160, screenW * 5 / 8 - 2 * kMarginX));
  RECT captionRect = measureText(box, title, 32000);
  int textW = textRect.right - textRect.left, textH = textRect.bottom - textRect.top;

  int clientW = std::max({textW + 2 * kMarginX, kButtonWidth + 2 * kMarginX,
                          captionRect.right - captionRect.left + 2 * kMarginX});
  int clientH = kMarginTop + textH + kGap + kButtonHeight + kMarginBottom;

  // The frame around the client area is the window manager's: measure it on the trial size.
  RECT wr, cr;
  GetWindowRect(box, &wr);
  GetClientRect(box, &cr);
  int boxW = clientW + (wr.right - wr.left) - cr.right;
  int boxH = clientH + (wr.bottom - wr.top) - cr.bottom;
  MoveWindow(box, int16_t((screenW - boxW) / 2), int16_t((screenH - boxH) / 2), int16_t(boxW),
             int16_t(boxH), FALSE);

  CreateWindow("static", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
               int16_t((clientW - textW) / 2), kMarginTop, int16_t(textW), int16_t(textH), box,
               reinterpret_cast<HMENU>(uintptr_t(uint16_t(kTextId))), nullptr, nullptr);
  CreateWindow("button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
               int16_t((clientW - kButtonWidth) / 2), int16_t(kMarginTop + textH + kGap),
               kButtonWidth, kButtonHeight, box, reinterpret_cast<HMENU>(uintptr_t(IDOK)), nullptr,
               nullptr);
  return box;
}

// Enter and Escape answer the box wherever its keyboard focus is inside it; Space does
// through the OK button, or here when the box itself has the keys.
bool answers(const MSG& msg, HWND box) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) return isBoxOrInside(msg.hwnd, box);
  return msg.wParam == VK_SPACE && msg.hwnd == box;
}

// Dispatches every message of the program until the box is answered or destroyed; false
// when the quit message came instead, which is left in `msg`.
bool runModalLoop(HWND box, MSG& msg) {
  for (;;) {
    BoxState* state = stateOf(box);
    if (!state || state->done) return true;  // answered, or destroyed from outside
    if (!GetMessage(&msg, nullptr, 0, 0)) return false;
    if (answers(msg, box)) {
      finish(box, IDOK);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// What the box took from the rest of the program while it was up, and gives back.
struct Taken {
  HWND owner = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  bool disabledOwner = false;
};

Taken takeOver(HWND owner) {
  Taken t;
  t.owner = owner;
  t.focus = GetFocus();
  t.active = GetActiveWindow();
  // The box disables the owner only if it was enabled, and gives back only what it took:
  // a box opened over an already disabled owner leaves it disabled.
  t.disabledOwner = owner && !EnableWindow(owner, FALSE);
  return t;
}

void giveBack(const Taken& t, HWND box) {
  // The owner comes back before the box goes, so that activation returns to it.
  if (t.disabledOwner && IsWindow(t.owner)) EnableWindow(t.owner, TRUE);
  if (IsWindow(box)) DestroyWindow(box);
  HWND reactivate = t.owner && IsWindow(t.owner) ? t.owner : t.active;
  if (reactivate && IsWindow(reactivate)) SetActiveWindow(reactivate);
  if (t.focus && IsWindow(t.focus)) SetFocus(t.focus);
}

}  // namespace

void registerMessageBoxClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = MessageBoxWndProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kMessageBoxClass;
  registerSystemClass(wc);
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  (void)type;  // only MB_OK, without an icon, is offered
  if (owner && !IsWindow(owner)) owner = nullptr;
  // A control names its top-level window: that is the one the box disables.
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);

  HWND box = createBox(owner, text ? text : "", caption ? caption : "Error");
  if (!box) return 0;
  const Taken taken = takeOver(owner);
  ShowWindow(box, SW_SHOW);
  SetActiveWindow(box);
  SetFocus(GetDlgItem(box, IDOK));
  UpdateWindow(box);

  MSG msg{};
  const bool answered = runModalLoop(box, msg);
  BoxState* state = stateOf(box);
  const int16_t result = int16_t(answered && state ? state->result : 0);
  giveBack(taken, box);
  if (!answered) PostQuitMessage(int16_t(msg.wParam));
  return result;
}
