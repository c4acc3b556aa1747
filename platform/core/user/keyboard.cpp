// The layer's one key-to-character rule, Windows 3.1's US keyboard driver (ToAscii), its
// inverse (VkKeyScan) and where each key sits on the US keyboard.
#include <array>

#include "tavrin/backend.h"

namespace tavrin::platform {

namespace {

constexpr int16_t kNone = -1;

// What a key other than a letter types: alone, with Shift, with Ctrl, with Ctrl+Shift.
struct KeyCharacters {
  uint16_t vk;
  int16_t base, shift, control, controlShift;
};

constexpr std::array<KeyCharacters, 37> kKeys = {{
    {VK_CANCEL, 0x03, 0x03, 0x03, kNone},
    {VK_BACK, 0x08, 0x08, 0x7F, kNone},
    {VK_TAB, 0x09, 0x09, kNone, kNone},
    {VK_RETURN, 0x0D, 0x0D, 0x0A, kNone},
    {VK_ESCAPE, 0x1B, 0x1B, 0x1B, kNone},
    {VK_SPACE, ' ', ' ', ' ', kNone},
    {'0', '0', ')', kNone, kNone},
    {'1', '1', '!', kNone, kNone},
    {'2', '2', '@', kNone, 0x00},
    {'3', '3', '#', kNone, kNone},
    {'4', '4', '$', kNone, kNone},
    {'5', '5', '%', kNone, kNone},
    {'6', '6', '^', kNone, 0x1E},
    {'7', '7', '&', kNone, kNone},
    {'8', '8', '*', kNone, kNone},
    {'9', '9', '(', kNone, kNone},
    {VK_OEM_1, ';', ':', kNone, kNone},
    {VK_OEM_PLUS, '=', '+', kNone, kNone},
    {VK_OEM_COMMA, ',', '<', kNone, kNone},
    {VK_OEM_MINUS, '-', '_', kNone, 0x1F},
    {VK_OEM_PERIOD, '.', '>', kNone, kNone},
    {VK_OEM_2, '/', '?', kNone, kNone},
    {VK_OEM_3, '`', '~', kNone, kNone},
    {VK_OEM_4, '[', '{', 0x1B, kNone},
    {VK_OEM_5, '\\', '|', 0x1C, kNone},
    {VK_OEM_6, ']', '}', 0x1D, kNone},
    {VK_OEM_7, '\'', '"', kNone, kNone},
    // The keypad (with Num Lock on: its keys are these only then) types the same with
    // Shift, nothing with Ctrl.
    {VK_NUMPAD0 + 0, '0', '0', kNone, kNone},
    {VK_NUMPAD0 + 1, '1', '1', kNone, kNone},
    {VK_NUMPAD0 + 2, '2', '2', kNone, kNone},
    {VK_NUMPAD0 + 3, '3', '3', kNone, kNone},
    {VK_NUMPAD0 + 4, '4', '4', kNone, kNone},
    {VK_NUMPAD0 + 5, '5', '5', kNone, kNone},
    {VK_NUMPAD0 + 6, '6', '6', kNone, kNone},
    {VK_NUMPAD0 + 7, '7', '7', kNone, kNone},
    {VK_NUMPAD0 + 8, '8', '8', kNone, kNone},
    {VK_NUMPAD0 + 9, '9', '9', kNone, kNone},
}};

constexpr std::array<KeyCharacters, 5> kKeypadOperators = {{
    {VK_MULTIPLY, '*', '*', kNone, kNone},
    {VK_ADD, '+', '+', kNone, kNone},
    {VK_SUBTRACT, '-', '-', kNone, kNone},
    {VK_DECIMAL, '.', '.', kNone, kNone},
    {VK_DIVIDE, '/', '/', kNone, kNone},
}};

const KeyCharacters* find(uint16_t vk) {
  for (const auto& k : kKeys)
    if (k.vk == vk) return &k;
  for (const auto& k : kKeypadOperators)
    if (k.vk == vk) return &k;
  return nullptr;
}

// The US 101-key keyboard, set 1. Keys that exist twice are given as the main block's
// Enter and the grey cursor keys (extended); the keypad's digits are non-extended.
struct KeyPlace {
  uint16_t vk;
  uint8_t code;
  bool extended;
};

constexpr KeyPlace kPlaces[] = {
    {VK_ESCAPE, 0x01, false},
    {'1', 0x02, false},
    {'2', 0x03, false},
    {'3', 0x04, false},
    {'4', 0x05, false},
    {'5', 0x06, false},
    {'6', 0x07, false},
    {'7', 0x08, false},
    {'8', 0x09, false},
    {'9', 0x0A, false},
    {'0', 0x0B, false},
    {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false},
    {VK_BACK, 0x0E, false},
    {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},
    {'W', 0x11, false},
    {'E', 0x12, false},
    {'R', 0x13, false},
    {'T', 0x14, false},
    {'Y', 0x15, false},
    {'U', 0x16, false},
    {'I', 0x17, false},
    {'O', 0x18, false},
    {'P', 0x19, false},
    {VK_OEM_4, 0x1A, false},
    {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},
    {VK_CONTROL, 0x1D, false},
    {'A', 0x1E, false},
    {'S', 0x1F, false},
    {'D', 0x20, false},
    {'F', 0x21, false},
    {'G', 0x22, false},
    {'H', 0x23, false},
    {'J', 0x24, false},
    {'K', 0x25, false},
    {'L', 0x26, false},
    {VK_OEM_1, 0x27, false},
    {VK_OEM_7, 0x28, false},
    {VK_OEM_3, 0x29, false},
    {VK_SHIFT, 0x2A, false},
    {VK_OEM_5, 0x2B, false},
    {'Z', 0x2C, false},
    {'X', 0x2D, false},
    {'C', 0x2E, false},
    {'V', 0x2F, false},
    {'B', 0x30, false},
    {'N', 0x31, false},
    {'M', 0x32, false},
    {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false},
    {VK_OEM_2, 0x35, false},
    {VK_MULTIPLY, 0x37, false},
    {VK_MENU, 0x38, false},
    {VK_SPACE, 0x39, false},
    {VK_CAPITAL, 0x3A, false},
    {VK_NUMLOCK, 0x45, true},
    {VK_PAUSE, 0x45, false},
    {VK_SCROLL, 0x46, false},
    {VK_CANCEL, 0x46, true},
    {VK_NUMPAD0 + 7, 0x47, false},
    {VK_NUMPAD0 + 8, 0x48, false},
    {VK_NUMPAD0 + 9, 0x49, false},
    {VK_SUBTRACT, 0x4A, false},
    {VK_NUMPAD0 + 4, 0x4B, false},
    {VK_CLEAR, 0x4C, false},
    {VK_NUMPAD0 + 5, 0x4C, false},
    {VK_NUMPAD0 + 6, 0x4D, false},
    {VK_ADD, 0x4E, false},
    {VK_NUMPAD0 + 1, 0x4F, false},
    {VK_NUMPAD0 + 2, 0x50, false},
    {VK_NUMPAD0 + 3, 0x51, false},
    {VK_NUMPAD0 + 0, 0x52, false},
    {VK_DECIMAL, 0x53, false},
    {VK_F1 + 10, 0x57, false},
    {VK_F1 + 11, 0x58, false},
    {VK_HOME, 0x47, true},
    {VK_UP, 0x48, true},
    {VK_PRIOR, 0x49, true},
    {VK_LEFT, 0x4B, true},
    {VK_RIGHT, 0x4D, true},
    {VK_END, 0x4F, true},
    {VK_DOWN, 0x50, true},
    {VK_NEXT, 0x51, true},
    {VK_INSERT, 0x52, true},
    {VK_DELETE, 0x53, true},
    {VK_DIVIDE, 0x35, true},
    {VK_SNAPSHOT, 0x37, true},
};

}  // namespace

std::optional<uint8_t> characterForKey(uint16_t vk, const KeyModifiers& m) {
  // The US keyboard types nothing with Alt, nor with Ctrl+Alt (no AltGr layer).
  if (m.alt) return std::nullopt;
  if (vk >= 'A' && vk <= 'Z') {
    if (m.control) return uint8_t(vk - 'A' + 1);
    return uint8_t(m.shift != m.capsLock ? vk : vk - 'A' + 'a');
  }
  const KeyCharacters* k = find(vk);
  if (!k) return std::nullopt;
  const int16_t c =
      m.control ? (m.shift ? k->controlShift : k->control) : (m.shift ? k->shift : k->base);
  if (c == kNone) return std::nullopt;
  return uint8_t(c);
}

std::optional<KeyStroke> keyStrokeFor(uint8_t character) {
  // The key a typist would press: the main block before the keypad, fewer modifiers
  // before more, a key of its own before Ctrl with a letter (Ctrl+Enter for 10, not
  // Ctrl+J). Ctrl+Break types 3 too, but Ctrl+C is the key for it.
  constexpr uint16_t kOrder[] = {0, MK_SHIFT, MK_CONTROL, MK_SHIFT | MK_CONTROL};
  const auto isKeypad = [](uint16_t vk) { return vk >= VK_NUMPAD0 && vk <= VK_DIVIDE; };
  for (bool keypad : {false, true}) {
    for (uint16_t mods : kOrder) {
      KeyModifiers m;
      m.shift = (mods & MK_SHIFT) != 0;
      m.control = (mods & MK_CONTROL) != 0;
      for (const auto* table : {kKeys.data(), kKeypadOperators.data()}) {
        const size_t n = table == kKeys.data() ? kKeys.size() : kKeypadOperators.size();
        for (size_t i = 0; i < n; ++i) {
          const uint16_t vk = table[i].vk;
          if (vk == VK_CANCEL || isKeypad(vk) != keypad) continue;
          if (characterForKey(vk, m) == character) return KeyStroke{vk, mods};
        }
      }
      if (!keypad)
        for (uint16_t vk = 'A'; vk <= 'Z'; ++vk)
          if (characterForKey(vk, m) == character) return KeyStroke{vk, mods};
    }
  }
  return std::nullopt;
}

ScanCode scanCodeFor(uint16_t vk) {
  if (vk >= VK_F1 && vk < VK_F1 + 10) return {uint8_t(0x3B + (vk - VK_F1)), false};
  for (const KeyPlace& p : kPlaces)
    if (p.vk == vk) return {p.code, p.extended};
  return {};
}

}  // namespace tavrin::platform
