// The SDL keycode to virtual-key table, and the control characters key presses type.
#include "keymap.h"

#include <SDL.h>

#include "tavrin/windows.h"

namespace tavrin::sdl {

namespace {

// Virtual keys the layer's header has no name for (the program never asks for them by
// name, but they are still reported so that nothing typed goes missing).
enum : uint16_t {
  kVkClear = 0x0C,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkSnapshot = 0x2C,
  kVkHelp = 0x2F,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkNumpad0 = 0x60,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  kVkOem1 = 0xBA,  // ; :
  kVkOemPlus = 0xBB,
  kVkOemComma = 0xBC,
  kVkOemMinus = 0xBD,
  kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF,  // / ?
  kVkOem3 = 0xC0,  // ` ~
  kVkOem4 = 0xDB,  // [ {
  kVkOem5 = 0xDC,  // \ |
  kVkOem6 = 0xDD,  // ] }
  kVkOem7 = 0xDE,  // ' "
};

uint16_t keypadWithoutNumLock(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_0: return VK_INSERT;
    case SDLK_KP_1: return VK_END;
    case SDLK_KP_2: return VK_DOWN;
    case SDLK_KP_3: return kVkNext;
    case SDLK_KP_4: return VK_LEFT;
    case SDLK_KP_5: return kVkClear;
    case SDLK_KP_6: return VK_RIGHT;
    case SDLK_KP_7: return VK_HOME;
    case SDLK_KP_8: return VK_UP;
    case SDLK_KP_9: return kVkPrior;
    case SDLK_KP_PERIOD: return VK_DELETE;
    default: return 0;
  }
}

}  // namespace

uint16_t virtualKeyFor(int32_t sdlKeycode, bool numLock) {
  const SDL_Keycode key = sdlKeycode;
  if (key >= SDLK_a && key <= SDLK_z) return uint16_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint16_t('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return uint16_t(kVkF1 + (key - SDLK_F1));
  if (key >= SDLK_F13 && key <= SDLK_F24) return uint16_t(kVkF1 + 12 + (key - SDLK_F13));
  if (!numLock) {
    if (uint16_t vk = keypadWithoutNumLock(key)) return vk;
  }
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return uint16_t(kVkNumpad0 + 1 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_CLEAR: return kVkClear;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_CAPSLOCK: return kVkCapital;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return kVkSnapshot;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HELP: return kVkHelp;
    case SDLK_LGUI: return kVkLWin;
    case SDLK_RGUI: return kVkRWin;
    case SDLK_APPLICATION:
    case SDLK_MENU: return kVkApps;
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_KP_MULTIPLY: return kVkMultiply;
    case SDLK_KP_PLUS: return kVkAdd;
    case SDLK_KP_MINUS: return kVkSubtract;
    case SDLK_KP_PERIOD:
    case SDLK_KP_DECIMAL: return kVkDecimal;
    case SDLK_KP_DIVIDE: return kVkDivide;
    case SDLK_NUMLOCKCLEAR: return kVkNumLock;
    case SDLK_SCROLLLOCK: return kVkScroll;
    case SDLK_SEMICOLON: return kVkOem1;
    case SDLK_EQUALS:
    case SDLK_PLUS: return kVkOemPlus;
    case SDLK_COMMA:
    case SDLK_LESS: return kVkOemComma;
    case SDLK_MINUS:
    case SDLK_UNDERSCORE: return kVkOemMinus;
    case SDLK_PERIOD:
    case SDLK_GREATER: return kVkOemPeriod;
    case SDLK_SLASH:
    case SDLK_QUESTION: return kVkOem2;
    case SDLK_BACKQUOTE: return kVkOem3;
    case SDLK_LEFTBRACKET: return kVkOem4;
    case SDLK_BACKSLASH: return kVkOem5;
    case SDLK_RIGHTBRACKET: return kVkOem6;
    case SDLK_QUOTE:
    case SDLK_QUOTEDBL: return kVkOem7;
    default: break;
  }
  // Keys of other layouts (é, ü …) go unreported as keys; what they type still
  // arrives as text.
  return 0;
}

uint8_t controlCharacterFor(uint16_t virtualKey, bool control, bool alt) {
  if (alt) return 0;  // Alt combinations are menu keys, not typing
  switch (virtualKey) {
    case VK_BACK: return control ? 0x7F : 0x08;
    case VK_TAB: return control ? 0 : 0x09;
    case VK_RETURN: return control ? 0x0A : 0x0D;
    case VK_ESCAPE: return 0x1B;
    default: break;
  }
  if (control && virtualKey >= 'A' && virtualKey <= 'Z') return uint8_t(virtualKey - 'A' + 1);
  return 0;
}

}  // namespace tavrin::sdl
