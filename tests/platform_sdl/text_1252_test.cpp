// UTF-8 ↔ Windows-1252 conversion, and SDL's keys as virtual keys with their extended
// flag. No display needed.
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

struct Case {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

TEST(Utf8To1252, Table) {
  const Case cases[] = {
      {"ascii", "Plot 42", "Plot 42"},
      {"empty", "", ""},
      {"latin1 letters", "\xC3\xA9\xC3\xBC\xC3\xBF", bytes({0xE9, 0xFC, 0xFF})},
      {"nbsp and inverted question mark", "\xC2\xA0\xC2\xBF", bytes({0xA0, 0xBF})},
      {"euro sign", "\xE2\x82\xAC", bytes({0x80})},
      {"smart quotes and dashes", "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94",
       bytes({0x93, 0x94, 0x96, 0x97})},
      {"Y diaeresis, trade mark, z caron", "\xC5\xB8\xE2\x84\xA2\xC5\xBE",
       bytes({0x9F, 0x99, 0x9E})},
      {"cyrillic is unmappable", "\xD0\x96", bytes({0xBF})},
      {"CJK is unmappable", "\xE4\xB8\xAD", bytes({0xBF})},
      {"emoji (4 bytes) is one unmappable", "a\xF0\x9F\x98\x80z", "a" + bytes({0xBF}) + "z"},
      {"C1 control U+0080 has no byte (0x80 is the euro)", "\xC2\x80", bytes({0xBF})},
      {"undefined 1252 bytes round-trip as C1", "\xC2\x81\xC2\x8D\xC2\x9D",
       bytes({0x81, 0x8D, 0x9D})},
      {"stray continuation byte", "a\x80z", "a" + bytes({0xBF}) + "z"},
      {"overlong slash", "\xC0\xAF", bytes({0xBF, 0xBF})},
      {"overlong three-byte NUL", "\xE0\x80\x80", bytes({0xBF, 0xBF, 0xBF})},
      {"surrogate", "\xED\xA0\x80", bytes({0xBF, 0xBF, 0xBF})},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", bytes({0xBF, 0xBF, 0xBF, 0xBF})},
      {"truncated sequence then ascii",
       "\xE2\x82"
       "5",
       bytes({0xBF, 0xBF}) + "5"},
      {"truncated at end", "9\xE2", "9" + bytes({0xBF})},
      {"F5 lead", "\xF5\x80", bytes({0xBF, 0xBF})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToWindows1252(c.utf8), c.cp1252) << c.name;
  }
}

TEST(Utf8To1252, UnmappableIsNeverADigitOrAscii) {
  // The program accepts a typed character only if it is a digit.
  EXPECT_GT(kUnmappable, 127);
  EXPECT_FALSE(kUnmappable >= '0' && kUnmappable <= '9');
  EXPECT_NE(kUnmappable, '?');
}

TEST(Windows1252ToUtf8, EveryByteRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, char(b));
    const std::string utf8 = windows1252ToUtf8(one);
    EXPECT_EQ(utf8ToWindows1252(utf8), one) << "byte " << b;
  }
}

TEST(Windows1252ToUtf8, Table) {
  EXPECT_EQ(windows1252ToUtf8("abc"), "abc");
  EXPECT_EQ(windows1252ToUtf8(bytes({0x80})), "\xE2\x82\xAC");
  EXPECT_EQ(windows1252ToUtf8(bytes({0xE9})), "\xC3\xA9");
  EXPECT_EQ(windows1252ToUtf8(bytes({0x85})), "\xE2\x80\xA6");  // ellipsis
  EXPECT_EQ(windows1252ToUtf8(bytes({0x8A, 0x9A})), "\xC5\xA0\xC5\xA1");
  EXPECT_EQ(windows1252ToUtf8(bytes({0x90})), "\xC2\x90");  // undefined: the C1 control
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
