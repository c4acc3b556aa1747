// SDL keys to the Windows virtual-key codes the layer's keyboard messages carry.
// Supports: letters, digits, function keys, the keypad, editing and cursor keys,
// modifiers, and the punctuation keys (as the US layout's VK_OEM_* codes).
#pragma once

#include <cstdint>

namespace tavrin::sdl {

// The virtual-key code for an SDL keycode (SDL_Keycode); 0 for a key Windows has no
// code for, whose press is then not reported. With Num Lock off the keypad's digit
// keys are the cursor keys printed on them, as on Windows.
uint16_t virtualKeyFor(int32_t sdlKeycode, bool numLock);

// The control character a key press types, as Windows' TranslateMessage would make it:
// Backspace, Tab, Enter, Escape, and Ctrl with a letter (Ctrl+A = 1 … Ctrl+Z = 26).
// 0 when the press types no control character (printable text arrives as text input).
uint8_t controlCharacterFor(uint16_t virtualKey, bool control, bool alt);

}  // namespace tavrin::sdl
