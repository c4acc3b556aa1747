// The clipboard's line endings between the desktop and the layer, and SDL's keys as
// virtual keys with their extended flag. No display needed.
#include "text_1252.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "keymap.h"
#include "tavrin/windows.h"

namespace tavrin::sdl {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += char(b);
  return s;
}

TEST(Clipboard, LineEndings) {
  EXPECT_EQ(clipboardFromDesktop("a\nb"), "a\r\nb");
  EXPECT_EQ(clipboardFromDesktop("a\r\nb"), "a\r\nb");  // not doubled
  EXPECT_EQ(clipboardFromDesktop("\n\n"), "\r\n\r\n");
  EXPECT_EQ(clipboardFromDesktop("a\rb"), "a\rb");  // a lone CR is left alone
  EXPECT_EQ(clipboardToDesktop("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(clipboardToDesktop("a\rb\n"), "a\rb\n");
  EXPECT_EQ(clipboardToDesktop("50" + bytes({0x80})), "50\xE2\x82\xAC");
  EXPECT_EQ(clipboardFromDesktop("12\xE2\x82\xAC\n"), "12" + bytes({0x80}) + "\r\n");
}

TEST(Keymap, KeysAsVirtualKeysWithTheirExtendedFlag) {
  struct KeyCase {
    SDL_Keycode sdl;
    bool numLock;
    uint16_t vk;
    bool extended;
  };
  const KeyCase cases[] = {
      {SDLK_a, true, 'A', false},
      {SDLK_7, true, '7', false},
      {SDLK_RETURN, true, VK_RETURN, false},
      {SDLK_KP_ENTER, true, VK_RETURN, true},  // the same key code, told apart by the flag
      {SDLK_LCTRL, true, VK_CONTROL, false},
      {SDLK_RCTRL, true, VK_CONTROL, true},
      {SDLK_RALT, true, VK_MENU, true},
      {SDLK_LEFT, true, VK_LEFT, true},
      {SDLK_KP_4, false, VK_LEFT, false},  // the keypad's arrow, Num Lock off
      {SDLK_KP_4, true, VK_NUMPAD0 + 4, false},
      {SDLK_DELETE, true, VK_DELETE, true},
      {SDLK_KP_PERIOD, false, VK_DELETE, false},
      {SDLK_KP_DIVIDE, true, VK_DIVIDE, true},
      {SDLK_SLASH, true, VK_OEM_2, false},
      {SDLK_BACKSPACE, true, VK_BACK, false},
      {SDLK_CAPSLOCK, true, VK_CAPITAL, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(virtualKeyFor(c.sdl, c.numLock), c.vk) << SDL_GetKeyName(c.sdl);
    EXPECT_EQ(isExtendedKey(c.sdl), c.extended) << SDL_GetKeyName(c.sdl);
  }
}

}  // namespace
}  // namespace tavrin::sdl
