// The one key-to-character rule: keys × Shift, Ctrl, Caps Lock and Alt against what the
// US keyboard types on Windows, directly and through TranslateMessage; typed text that no
// key types; the scan codes keyboard messages carry.
#include <string>

#include "tavrin/backend.h"
#include "user_fixture.h"

namespace {

using namespace userfixture;
using tavrin::platform::characterForKey;
using tavrin::platform::KeyModifiers;
using tavrin::platform::keyStrokeFor;

// Lies outside 0 to 255, so it cannot be mistaken for a character; 0x00 is a real one, typed by
// Ctrl+Shift+2.
constexpr int N = -1;  // types nothing

// What each key types, written out from the US keyboard as Windows has it.
struct Row {
  const char* name;
  uint16_t vk;
  // Held as int rather than a byte so that N fits beside all 256 character values.
  int plain, shift, control, controlShift, caps, capsShift;
};

// Ctrl with a letter gives the letter's low five bits: 'M' is 0x4D, so 0x0D, with or without
// Shift. 0x00, 0x1E and 0x1F need Ctrl and Shift together. Caps Lock changes the letters alone and
// Shift undoes it there, so digits and punctuation repeat their plain and Shift values in the last
// two columns.
const Row kRows[] = {
    {"A", 'A', 'a', 'A', 0x01, 0x01, 'A', 'a'},
    {"M", 'M', 'm', 'M', 0x0D, 0x0D, 'M', 'm'},
    {"Z", 'Z', 'z', 'Z', 0x1A, 0x1A, 'Z', 'z'},
    {"1", '1', '1', '!', N, N, '1', '!'},
    {"2", '2', '2', '@', N, 0x00, '2', '@'},
    {"6", '6', '6', '^', N, 0x1E, '6', '^'},
    {"9", '9', '9', '(', N, N, '9', '('},
    {"0", '0', '0', ')', N, N, '0', ')'},
    {"Minus", VK_OEM_MINUS, '-', '_', N, 0x1F, '-', '_'},
    {"Equals", VK_OEM_PLUS, '=', '+', N, N, '=', '+'},
    {"LeftBracket", VK_OEM_4, '[', '{', 0x1B, N, '[', '{'},
    {"Backslash", VK_OEM_5, '\\', '|', 0x1C, N, '\\', '|'},
    {"RightBracket", VK_OEM_6, ']', '}', 0x1D, N, ']', '}'},
    {"Semicolon", VK_OEM_1, ';', ':', N, N, ';', ':'},
    {"Quote", VK_OEM_7, '\'', '"', N, N, '\'', '"'},
    {"Backquote", VK_OEM_3, '`', '~', N, N, '`', '~'},
    {"Comma", VK_OEM_COMMA, ',', '<', N, N, ',', '<'},
    {"Period", VK_OEM_PERIOD, '.', '>', N, N, '.', '>'},
    {"Slash", VK_OEM_2, '/', '?', N, N, '/', '?'},
    {"Space", VK_SPACE, ' ', ' ', ' ', N, ' ', ' '},
    {"Backspace", VK_BACK, 0x08, 0x08, 0x7F, N, 0x08, 0x08},
    {"Tab", VK_TAB, 0x09, 0x09, N, N, 0x09, 0x09},
    {"Enter", VK_RETURN, 0x0D, 0x0D, 0x0A, N, 0x0D, 0x0D},
    {"Escape", VK_ESCAPE, 0x1B, 0x1B, 0x1B, N, 0x1B, 0x1B},
    {"Keypad5", VK_NUMPAD0 + 5, '5', '5', N, N, '5', '5'},
    {"KeypadTimes", VK_MULTIPLY, '*', '*', N, N, '*', '*'},
    {"KeypadPlus", VK_ADD, '+', '+', N, N, '+', '+'},
    {"KeypadMinus", VK_SUBTRACT, '-', '-', N, N, '-', '-'},
    {"KeypadPoint", VK_DECIMAL, '.', '.', N, N, '.', '.'},
    {"KeypadSlash", VK_DIVIDE, '/', '/', N, N, '/', '/'},
    {"Left", VK_LEFT, N, N, N, N, N, N},
    {"Delete", VK_DELETE, N, N, N, N, N, N},
    {"F4", VK_F4, N, N, N, N, N, N},
    {"Shift", VK_SHIFT, N, N, N, N, N, N},
    {"CapsLock", VK_CAPITAL, N, N, N, N, N, N},
    {"Clear", VK_CLEAR, N, N, N, N, N, N},  // the keypad's 5 with Num Lock off
};

// Ties a set of held modifiers to the Row member with the expected result, so the tests read the
// expectation as r.*c.expected.
struct Column {
  const char* name;
  KeyModifiers keys;
  int Row::*expected;
};

// The order matters: the TranslateMessage test takes the first four entries by index, so the Caps
// Lock columns must stay behind them.
const Column kColumns[] = {
    {"plain", {}, &Row::plain},
    {"Shift", {.shift = true}, &Row::shift},
    {"Ctrl", {.control = true}, &Row::control},
    {"Ctrl+Shift", {.shift = true, .control = true}, &Row::controlShift},
    {"CapsLock", {.capsLock = true}, &Row::caps},
    {"CapsLock+Shift", {.shift = true, .capsLock = true}, &Row::capsShift},
};

// Both overloads bring the rule's optional and the table's int to the same text, so they can be
// compared and a failure prints a number or "none". Character 0 shows as "0", distinct from no
// character.
std::string show(std::optional<uint8_t> c) { return c ? std::to_string(*c) : "none"; }
std::string show(int c) { return c == N ? "none" : std::to_string(c); }

TEST(KeyboardRule, KeysAndModifiersGiveTheUsKeyboardsCharacters) {
  for (const Row& r : kRows) {
    for (const Column& c : kColumns) {
      EXPECT_EQ(show(characterForKey(r.vk, c.keys)), show(r.*c.expected))
          << r.name << " " << c.name;
      // Alt makes every key a system key, which types nothing; so does Ctrl+Alt, which
      // has no characters on the US keyboard.
      KeyModifiers alt = c.keys;
      alt.alt = true;
      EXPECT_EQ(characterForKey(r.vk, alt), std::nullopt) << r.name << " Alt+" << c.name;
    }
  }
}

// Runs the rule backwards and then forwards: each byte that has a keystroke must come out again
// when that keystroke goes through characterForKey.
TEST(KeyboardRule, EveryCharacterAKeyTypesComesBackFromThatKey) {
  int typeable = 0;
  for (int b = 0; b < 256; ++b) {
    auto stroke = keyStrokeFor(uint8_t(b));
    if (!stroke) continue;
    ++typeable;
    KeyModifiers keys;
    // The stroke carries MK_ bits while the rule takes separate flags, so they are converted here.
    // Caps Lock and Alt keep their defaults.
    keys.shift = (stroke->modifiers & MK_SHIFT) != 0;
    keys.control = (stroke->modifiers & MK_CONTROL) != 0;
    EXPECT_EQ(characterForKey(stroke->virtualKey, keys), uint8_t(b)) << "byte " << b;
  }
  // Printable ASCII (95) and the 33 control characters 0–31 and 127.
  EXPECT_EQ(typeable, 95 + 33);
  for (int b : {0x80, 0xBF, 0xE9, 0xFF}) EXPECT_FALSE(keyStrokeFor(uint8_t(b))) << b;
}

// Several keys can type one character, so the round trip alone does not settle which is chosen.
// '*' is also on the keypad, Ctrl+M also gives '\r' and Ctrl+[ also gives 0x1B; this table pins
// the choice.
TEST(KeyboardRule, TheKeyForACharacterIsTheOneATypistPresses) {
  struct Case {
    uint8_t c;
    uint16_t vk, modifiers;
  } cases[] = {
      {'a', 'A', 0},           {'A', 'A', MK_SHIFT},          {'5', '5', 0},
      {'-', VK_OEM_MINUS, 0},  {'*', '8', MK_SHIFT},          {'+', VK_OEM_PLUS, MK_SHIFT},
      {'\r', VK_RETURN, 0},    {'\n', VK_RETURN, MK_CONTROL}, {0x1B, VK_ESCAPE, 0},
      {0x03, 'C', MK_CONTROL}, {0x7F, VK_BACK, MK_CONTROL},   {0x00, '2', MK_SHIFT | MK_CONTROL},
  };
  for (const Case& c : cases) {
    auto stroke = keyStrokeFor(c.c);
    // Must stop the test here, because the next lines dereference the optional.
    ASSERT_TRUE(stroke) << int(c.c);
    EXPECT_EQ(stroke->virtualKey, c.vk) << int(c.c);
    EXPECT_EQ(stroke->modifiers, c.modifiers) << int(c.c);
  }
}

// The same rule decides what TranslateMessage posts for keys as the headless backend
// reports them.
class KeyboardMessages : public UserTest {
 protected:
  // Gives a window the focus, since key messages go there, and then empties the log so that
  // creation and focus messages do not count.
  HWND focused() {
    HWND w = popup(0, 0, 100, 100);
    SetFocus(w);
    hl::runUntilIdle();
    clearLog();
    return w;
  }
  std::vector<WPARAM> chars(HWND w) {
    std::vector<WPARAM> out;
    for (const auto& m : messages(WM_CHAR, w)) out.push_back(m.wParam);
    return out;
  }
};

TEST_F(KeyboardMessages, TranslateMessagePostsWhatTheRuleTypes) {
  HWND w = focused();
  for (const Row& r : kRows) {
    // The modifier word passed to pressKey has bits for Shift and Ctrl only, so the two Caps Lock
    // columns are left to the toggle test below.
    for (const Column& c : {kColumns[0], kColumns[1], kColumns[2], kColumns[3]}) {
      uint16_t mods = uint16_t((c.keys.shift ? MK_SHIFT : 0) | (c.keys.control ? MK_CONTROL : 0));
      clearLog();
      hl::pressKey(r.vk, mods);
      hl::runUntilIdle();
      std::vector<WPARAM> expected;
      // Compared with N and not with zero, because 0x00 is a character that must arrive. For N the
      // list stays empty, so a stray WM_CHAR fails the test.
      if (r.*c.expected != N) expected.push_back(WPARAM(r.*c.expected));
      EXPECT_EQ(chars(w), expected) << r.name << " " << c.name;
    }
  }
}

TEST_F(KeyboardMessages, CapsLockIsTheKeyboardsToggle) {
  HWND w = focused();
  // Caps Lock is off here. After the first VK_CAPITAL a bare C gives 'C' and Shift+D gives 'd';
  // after the second, G gives 'g' again. Caps Lock itself adds no character to the list.
  hl::typeText("aB");
  hl::pressKey(VK_CAPITAL);
  hl::pressKey('C');
  hl::pressKey('D', MK_SHIFT);
  hl::typeText("eF");  // the script presses Shift where Caps Lock needs it
  hl::pressKey(VK_CAPITAL);
  hl::pressKey('G');
  hl::runUntilIdle();
  EXPECT_EQ(chars(w), (std::vector<WPARAM>{'a', 'B', 'C', 'd', 'e', 'F', 'g'}));
}

TEST_F(KeyboardMessages, TextNoKeyTypesArrivesAsCharactersAlone) {
  HWND w = focused();
  // The literal is split because a hex escape takes every hex digit that follows: "\x802" would be
  // one escape, not 0x80 and then '2'.
  hl::typeText(
      "1\xE9\x80"
      "2");
  hl::runUntilIdle();
  EXPECT_EQ(chars(w), (std::vector<WPARAM>{'1', 0xE9, 0x80, '2'}));
  EXPECT_EQ(messages(WM_KEYDOWN, w).size(), 2u) << "only the digits are key presses";
}

TEST_F(KeyboardMessages, TheDesktopsTextForAKeyStandsInForTheRule) {
  // A German layout's Shift+2 types '"', where the US keyboard's types '@'.
  HWND w = focused();
  // The events are pushed by hand in the order down, text, up, so that the text event directly
  // follows the key it belongs to.
  tavrin::platform::InputEvent down;
  down.type = tavrin::platform::EventType::KeyDown;
  down.key = '2';
  down.modifiers = MK_SHIFT;
  tavrin::platform::InputEvent text;
  text.type = tavrin::platform::EventType::Char;
  text.character = '"';
  tavrin::platform::InputEvent up = down;
  up.type = tavrin::platform::EventType::KeyUp;
  hl::backend().push(down);
  hl::backend().push(text);
  hl::backend().push(up);
  hl::pressKey('2', MK_SHIFT);  // and without the desktop's text, the rule's
  hl::runUntilIdle();
  EXPECT_EQ(chars(w), (std::vector<WPARAM>{'"', '@'}));
}

TEST_F(KeyboardMessages, KeyMessagesCarryTheScanCodeAndTheExtendedFlag) {
  HWND w = focused();
  struct Case {
    uint16_t vk;
    // The scan code alone does not identify a key: Left and keypad 4 share 0x4B, and the keypad's
    // slash and the main one share 0x35. The extended flag tells them apart.
    uint32_t scan;
    bool extended;
  } cases[] = {{'A', 0x1E, false},      {VK_RETURN, 0x1C, false}, {VK_ESCAPE, 0x01, false},
               {VK_LEFT, 0x4B, true},   {VK_DELETE, 0x53, true},  {VK_NUMPAD0 + 4, 0x4B, false},
               {VK_DIVIDE, 0x35, true}, {VK_F4, 0x3E, false},     {VK_OEM_2, 0x35, false}};
  for (const Case& c : cases) {
    clearLog();
    hl::pressKey(c.vk);
    hl::runUntilIdle();
    auto downs = messages(WM_KEYDOWN, w);
    auto ups = messages(WM_KEYUP, w);
    ASSERT_EQ(downs.size(), 1u) << c.vk;
    ASSERT_EQ(ups.size(), 1u) << c.vk;
    // These flags form the high word of lParam and the repeat count of 1 the low word. Left gives
    // 0x4B | 0x100 = 0x14B, so its key-down lParam is 0x014B0001.
    const uint32_t flags = c.scan | (c.extended ? KF_EXTENDED : 0);
    EXPECT_EQ(uint32_t(downs[0].lParam), (flags << 16) | 1u) << c.vk;
    // A key-up also sets bits 30 and 31, for a key that was down and is now being released: Left
    // gives 0xC14B0001.
    EXPECT_EQ(uint32_t(ups[0].lParam), (flags << 16) | 0xC0000001u) << c.vk;
  }
}

}  // namespace
