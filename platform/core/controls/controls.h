// The system control classes ("edit", "button", "static") and the message box's own
// window class, with the small drawing and notification helpers they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tavrin/backend.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

// Registers the system classes; the window manager calls it whenever a session starts,
// before the program creates any window. A control's state lives with its window.
void registerControlClasses();

// Each class's own registration (called by registerControlClasses).
void registerEditClass();
void registerButtonClass();
void registerStaticClass();
void registerMessageBoxClass();

// The class name the message box's frame window is registered under.
inline constexpr const char* kMessageBoxClass = "#32770";

// Windows 3.1 colours the controls draw with.
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kButtonFace = RGB(192, 192, 192);
inline constexpr COLORREF kButtonShadow = RGB(128, 128, 128);
inline constexpr COLORREF kGrayText = RGB(128, 128, 128);
inline constexpr COLORREF kHighlight = RGB(0, 0, 128);
inline constexpr COLORREF kHighlightText = RGB(255, 255, 255);

// Fills a rectangle with a colour through a brush made and deleted on the spot, so a
// paint leaves no GDI object behind. False when nothing could be filled.
bool fillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF color);

// A dotted rectangle (every other pixel), the look of the keyboard-focus marker.
void drawDottedRect(HDC dc, const RECT& rect, COLORREF color);

// Tells a control's parent about an event: WM_COMMAND with wParam = the control's id and
// lParam = MAKELPARAM(control, code), the layout of the 16-bit platform.
void notifyParent(HWND control, WORD code);

// What a control of the layer's own classes shows, in words: an entry box's text, a
// button's label, a static control's text; nullopt for any other window, and for a
// static control that draws no text.
std::optional<ShownText> shownTextOf(HWND control);
// Whether a static control of this style shows its text (the others are plain rectangles).
bool staticShowsText(DWORD style);

// The window's text as a string (through GetWindowText, so a control's own
// WM_GETTEXT answers it).
std::string windowText(HWND window);

// Whether Shift (VK_SHIFT) or Ctrl (VK_CONTROL) was held when the input message being
// handled was typed.
bool keyHeld(int virtualKey);

// Signed client coordinates out of a mouse message's lParam.
inline int mouseX(LPARAM lParam) { return int16_t(LOWORD(lParam)); }
inline int mouseY(LPARAM lParam) { return int16_t(HIWORD(lParam)); }

}  // namespace tavrin::platform
