// SDL keys to the Windows virtual-key codes the layer's keyboard messages carry; what
// they type is the core's to decide. Supports: letters, digits, function keys, the
// keypad, editing and cursor keys, modifiers, and the punctuation keys (as the US
// layout's VK_OEM_* codes), with the extended flag of each.
#pragma once

#include <cstdint>

namespace tavrin::sdl {

// The virtual-key code for an SDL keycode (SDL_Keycode); 0 for a key Windows has no
// code for, whose press is then not reported. With Num Lock off the keypad's digit
// keys are the cursor keys printed on them, as on Windows.
uint16_t virtualKeyFor(int32_t sdlKeycode, bool numLock);

// Whether SDL's key is an extended key of the PC keyboard (right Ctrl and Alt, the grey
// cursor and editing keys, the keypad's Enter and /), as a keyboard message reports it.
bool isExtendedKey(int32_t sdlKeycode);

}  // namespace tavrin::sdl
