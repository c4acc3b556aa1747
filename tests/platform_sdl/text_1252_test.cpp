// UTF-8 ↔ Windows-1252 conversion and the control characters key presses type.
// No display needed.
#include "text_1252.h"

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
    EXPECT_EQ(toWindows1252(fromWindows1252(uint8_t(b))), uint8_t(b)) << "byte " << b;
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

TEST(ControlCharacters, AsTranslateMessageMakesThem) {
  struct KeyCase {
    uint16_t vk;
    bool control;
    bool alt;
    uint8_t expected;
  };
  const KeyCase cases[] = {
      {VK_BACK, false, false, 0x08},
      {VK_TAB, false, false, 0x09},
      {VK_RETURN, false, false, 0x0D},
      {VK_ESCAPE, false, false, 0x1B},
      {'C', true, false, 0x03},
      {'V', true, false, 0x16},
      {'A', true, false, 0x01},
      {'Z', true, false, 0x1A},
      {VK_RETURN, true, false, 0x0A},
      {VK_BACK, true, false, 0x7F},
      {'C', false, false, 0},  // plain letters arrive as text input instead
      {'5', true, false, 0},
      {VK_SPACE, false, false, 0},
      {VK_LEFT, false, false, 0},
      {VK_DELETE, false, false, 0},
      {'C', true, true, 0},  // Ctrl+Alt is AltGr typing, not a control code
      {VK_RETURN, false, true, 0},
      {VK_TAB, true, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(controlCharacterFor(c.vk, c.control, c.alt), c.expected)
        << "vk " << c.vk << " ctrl " << c.control << " alt " << c.alt;
  }
}

}  // namespace
}  // namespace tavrin::sdl
