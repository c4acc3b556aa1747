// The SDL keycode to virtual-key table.
#include "keymap.h"

#include <SDL.h>

#include "tavrin/windows.h"

namespace tavrin::sdl {

namespace {

// Keys the layer's header has no name for (they came after Windows 3.1's keyboards).
enum : uint16_t {
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
};

// Covers just the keypad keys whose meaning Num Lock changes. For the rest, such as the keypad's
// Enter or plus, 0 tells virtualKeyFor to go on with its own table.
uint16_t keypadWithoutNumLock(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_0: return VK_INSERT;
    case SDLK_KP_1: return VK_END;
    case SDLK_KP_2: return VK_DOWN;
    case SDLK_KP_3: return VK_NEXT;
    case SDLK_KP_4: return VK_LEFT;
    case SDLK_KP_5: return VK_CLEAR;
    case SDLK_KP_6: return VK_RIGHT;
    case SDLK_KP_7: return VK_HOME;
    case SDLK_KP_8: return VK_UP;
    case SDLK_KP_9: return VK_PRIOR;
    case SDLK_KP_PERIOD: return VK_DELETE;
    default: return 0;
  }
}

}  // namespace

// The contiguous ranges are worked out by offset first, then the keypad is settled by Num Lock,
// and the switch takes what is left. The Num Lock step must stay ahead of the keypad digits below
// it, or they would come out as numbers with the lock off.
uint16_t virtualKeyFor(int32_t sdlKeycode, bool numLock) {
  const SDL_Keycode key = sdlKeycode;
  // SDL names letter keys by their lower-case character, while the virtual-key code is the
  // capital: SDLK_c is 2 past SDLK_a and gives 'C', with or without Shift.
  if (key >= SDLK_a && key <= SDLK_z) return uint16_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint16_t('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return uint16_t(VK_F1 + (key - SDLK_F1));
  // A range of its own, as SDL's codes for F13 to F24 do not follow on from F12. SDLK_F15 gives
  // VK_F1 + 12 + 2.
  if (key >= SDLK_F13 && key <= SDLK_F24) return uint16_t(VK_F1 + 12 + (key - SDLK_F13));
  if (!numLock) {
    if (uint16_t vk = keypadWithoutNumLock(key)) return vk;
  }
  // SDL numbers the keypad 1 to 9 and then 0, so 0 cannot share this offset and has its case in
  // the switch. SDLK_KP_3 gives VK_NUMPAD0 + 1 + 2.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return uint16_t(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_CLEAR: return VK_CLEAR;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right share one code; for Ctrl and Alt, isExtendedKey still tells the sides apart.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HELP: return VK_HELP;
    case SDLK_LGUI: return kVkLWin;
    case SDLK_RGUI: return kVkRWin;
    case SDLK_APPLICATION:
    case SDLK_MENU: return kVkApps;
    // Reached only with Num Lock on, like SDLK_KP_PERIOD below; otherwise keypadWithoutNumLock has
    // answered already.
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
    case SDLK_KP_DECIMAL: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS:
    case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_COMMA:
    case SDLK_LESS: return VK_OEM_COMMA;
    case SDLK_MINUS:
    case SDLK_UNDERSCORE: return VK_OEM_MINUS;
    case SDLK_PERIOD:
    case SDLK_GREATER: return VK_OEM_PERIOD;
    case SDLK_SLASH:
    case SDLK_QUESTION: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE:
    case SDLK_QUOTEDBL: return VK_OEM_7;
    default: break;
  }
  // Keys of other layouts (é, ü …) go unreported as keys; what they type still
  // arrives as text.
  return 0;
}

// Separates keys that share a virtual-key code: with Num Lock off, SDLK_KP_7 and SDLK_HOME both
// give VK_HOME, but only SDLK_HOME is extended.
bool isExtendedKey(int32_t sdlKeycode) {
  switch (SDL_Keycode(sdlKeycode)) {
    case SDLK_RCTRL:
    case SDLK_RALT:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_KP_ENTER:
    case SDLK_KP_DIVIDE:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_PRINTSCREEN:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_APPLICATION: return true;
    default: return false;
  }
}

}  // namespace tavrin::sdl
