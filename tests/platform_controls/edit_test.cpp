// The edit control: typing, deleting, moving, selecting by keyboard and mouse, the
// clipboard, refusing what does not fit, EN_CHANGE, the caret and the selection's look.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "controls_fixture.h"
#include "tavrin/headless.h"
#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace controls_test {
namespace {

// Where the text starts inside the edit box: the border and a two-pixel margin.
constexpr int kTextLeft = 3;
// What the 80-pixel-wide box of the program holds: its width less border and margins.
constexpr int kRoom = 80 - 2 * kTextLeft;

class EditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    edit = makeEdit();
    SetFocus(edit);
    headless::runUntilIdle();
  }
  int changes() const { return parentLog().count(1000, EN_CHANGE); }
  void type(const std::string& s) {
    headless::typeText(s);
    headless::runUntilIdle();
  }
  void key(uint16_t vk, uint16_t modifiers = 0) {
    headless::pressKey(vk, modifiers);
    headless::runUntilIdle();
  }
  // Screen point of the insertion point after `prefix`, halfway down the box.
  POINT after(const std::string& prefix) { return at(edit, kTextLeft + textWidth(prefix), 12); }
  std::string selectionByCopy() {
    headless::setClipboard("<nothing copied>");
    key('C', MK_CONTROL);
    return headless::clipboard();
  }

  HWND edit = nullptr;
};

TEST_F(EditTest, TypedTextIsTheWindowTextAndEachCharacterTellsTheParent) {
  type("42");
  EXPECT_EQ(text(edit), "42");
  EXPECT_EQ(GetWindowTextLength(edit), 2);
  EXPECT_EQ(changes(), 2);
  // The notification names the control the 16-bit way: id in wParam, handle and code in lParam.
  ASSERT_FALSE(parentLog().commands.empty());
  const Command& last = parentLog().commands.back();
  EXPECT_EQ(last.id, 1000);
  EXPECT_EQ(last.code, EN_CHANGE);
  EXPECT_EQ(last.controlLow, lowWord(edit));
}

struct KeyCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint16_t>> keys;  // virtual key, modifiers
  const char* expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class EditKeys : public EditTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditKeys, EditsTheText) {
  type("12345");
  for (auto [vk, mods] : GetParam().keys) key(vk, mods);
  type("x");
  EXPECT_EQ(text(edit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeys,
    ::testing::Values(
        KeyCase{"BackspaceAtEnd", {{VK_BACK, 0}}, "1234x"},
        KeyCase{"HomeThenDelete", {{VK_HOME, 0}, {VK_DELETE, 0}}, "x2345"},
        KeyCase{"DeleteAtEndDoesNothing", {{VK_DELETE, 0}}, "12345x"},
        KeyCase{"BackspaceAtStartDoesNothing", {{VK_HOME, 0}, {VK_BACK, 0}}, "x12345"},
        KeyCase{"LeftTwiceThenBackspace", {{VK_LEFT, 0}, {VK_LEFT, 0}, {VK_BACK, 0}}, "12x45"},
        KeyCase{"LeftStopsAtStart", {{VK_HOME, 0}, {VK_LEFT, 0}, {VK_RIGHT, 0}}, "1x2345"},
        KeyCase{"RightStopsAtEnd", {{VK_RIGHT, 0}}, "12345x"},
        KeyCase{"HomeEnd", {{VK_HOME, 0}, {VK_END, 0}}, "12345x"},
        KeyCase{"ShiftHomeSelectsAll", {{VK_HOME, MK_SHIFT}}, "x"},
        KeyCase{"ShiftLeftTwice", {{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}}, "123x"},
        KeyCase{"ShiftRightFromHome",
                {{VK_HOME, 0}, {VK_RIGHT, MK_SHIFT}, {VK_RIGHT, MK_SHIFT}},
                "x345"},
        KeyCase{"ShiftEndFromMiddle",
                {{VK_LEFT, 0}, {VK_LEFT, 0}, {VK_LEFT, 0}, {VK_END, MK_SHIFT}},
                "12x"},
        KeyCase{"DeleteRemovesSelection",
                {{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}, {VK_DELETE, 0}},
                "123x"},
        KeyCase{"BackspaceRemovesSelection", {{VK_HOME, MK_SHIFT}, {VK_BACK, 0}}, "x"},
        // Without Shift an arrow ends the selection at the side it points to.
        KeyCase{"LeftCollapsesToStart",
                {{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}, {VK_LEFT, 0}},
                "123x45"},
        KeyCase{"RightCollapsesToEnd",
                {{VK_HOME, MK_SHIFT}, {VK_END, 0}, {VK_HOME, MK_SHIFT}, {VK_RIGHT, 0}},
                "12345x"},
        // Tab and Enter have no meaning in the box (and no dialog meaning around it).
        KeyCase{"TabAndEnterAreNotText", {{VK_TAB, 0}, {VK_RETURN, 0}, {VK_ESCAPE, 0}}, "12345x"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, DeletingTellsTheParentButMovingDoesNot) {
  type("ab");
  int typed = changes();
  key(VK_LEFT);
  key(VK_HOME);
  key(VK_END, MK_SHIFT);
  EXPECT_EQ(changes(), typed);
  key(VK_DELETE);
  EXPECT_EQ(text(edit), "");
  EXPECT_EQ(changes(), typed + 1);
  key(VK_BACK);  // nothing left to delete: no change, no notification
  EXPECT_EQ(changes(), typed + 1);
}

TEST_F(EditTest, ControlCharactersAreNotInsertedButHighBytesAre) {
  for (WPARAM c : {0x01, 0x03, 0x09, 0x0D, 0x1B, 0x1F}) SendMessage(edit, WM_CHAR, c, 0);
  EXPECT_EQ(text(edit), "");
  EXPECT_EQ(changes(), 0);
  type("\xE9\x80\xFF");
  EXPECT_EQ(text(edit), "\xE9\x80\xFF");
  EXPECT_EQ(GetWindowTextLength(edit), 3);
}

TEST_F(EditTest, TextThatWouldNotFitIsRefusedWithABeep) {
  const std::string wide(20, 'W');
  int beeps = headless::beepCount();
  type(wide);
  std::string held = text(edit);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held, std::string(held.size(), 'W'));
  EXPECT_LE(textWidth(held), kRoom);
  EXPECT_GT(textWidth(held + "W"), kRoom) << "refused a character that would have fitted";
  EXPECT_EQ(headless::beepCount() - beeps, int(wide.size() - held.size()));
  EXPECT_EQ(changes(), int(held.size()));
  // Narrow characters still go in after a wide one was refused.
  key(VK_BACK);
  type("i");
  EXPECT_EQ(text(edit), std::string(held.size() - 1, 'W') + "i");
}

TEST_F(EditTest, TypingReplacesTheSelectionEvenWhenTheBoxIsFull) {
  type(std::string(20, 'W'));
  size_t full = text(edit).size();
  key(VK_LEFT, MK_SHIFT);
  int beeps = headless::beepCount();
  type("i");
  EXPECT_EQ(text(edit), std::string(full - 1, 'W') + "i");
  EXPECT_EQ(headless::beepCount(), beeps);
}

TEST_F(EditTest, CopyCutAndPasteWithBothKeySets) {
  type("hello");
  key(VK_LEFT, MK_SHIFT);
  key(VK_LEFT, MK_SHIFT);
  key('C', MK_CONTROL);
  EXPECT_EQ(headless::clipboard(), "lo");
  EXPECT_EQ(text(edit), "hello");

  key(VK_INSERT, MK_CONTROL);  // Ctrl+Ins copies too
  EXPECT_EQ(headless::clipboard(), "lo");

  key('X', MK_CONTROL);
  EXPECT_EQ(headless::clipboard(), "lo");
  EXPECT_EQ(text(edit), "hel");

  key(VK_HOME);
  key('V', MK_CONTROL);
  EXPECT_EQ(text(edit), "lohel");

  key(VK_HOME);
  key(VK_END, MK_SHIFT);
  key(VK_DELETE, MK_SHIFT);  // Shift+Del cuts
  EXPECT_EQ(headless::clipboard(), "lohel");
  EXPECT_EQ(text(edit), "");

  headless::setClipboard("42");
  key(VK_INSERT, MK_SHIFT);  // Shift+Ins pastes
  EXPECT_EQ(text(edit), "42");
}

TEST_F(EditTest, ClipboardMessagesWorkWithoutKeys) {
  type("abc");
  key(VK_HOME, MK_SHIFT);
  SendMessage(edit, WM_COPY, 0, 0);
  EXPECT_EQ(headless::clipboard(), "abc");
  SendMessage(edit, WM_CUT, 0, 0);
  EXPECT_EQ(text(edit), "");
  SendMessage(edit, WM_PASTE, 0, 0);
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(text(edit), "abcabc");
}

TEST_F(EditTest, CopyWithoutSelectionLeavesTheClipboard) {
  type("abc");
  headless::setClipboard("keep");
  key('C', MK_CONTROL);
  key('X', MK_CONTROL);
  EXPECT_EQ(headless::clipboard(), "keep");
  EXPECT_EQ(text(edit), "abc");
}

TEST_F(EditTest, PasteTooLongIsCutToWhatFitsWithABeep) {
  const std::string digits = "12345678901234567890123456789012345678901234567890";
  headless::setClipboard(digits);
  int beeps = headless::beepCount();
  key('V', MK_CONTROL);
  std::string held = text(edit);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held, digits.substr(0, held.size()));
  EXPECT_LE(textWidth(held), kRoom);
  EXPECT_GT(textWidth(digits.substr(0, held.size() + 1)), kRoom);
  EXPECT_EQ(headless::beepCount(), beeps + 1);
  EXPECT_EQ(changes(), 1) << "one paste, one change";
}

TEST_F(EditTest, PasteTakesTheFirstLineAndAnyByte) {
  headless::setClipboard("\xE9t\xE9\r\nsecond line");
  key('V', MK_CONTROL);
  EXPECT_EQ(text(edit), "\xE9t\xE9");
}

TEST_F(EditTest, PasteThatFitsNotAtAllChangesNothing) {
  type(std::string(20, 'W'));
  std::string full = text(edit);
  int before = changes();
  headless::setClipboard("WWW");
  key('V', MK_CONTROL);
  EXPECT_EQ(text(edit), full);
  EXPECT_EQ(changes(), before);
}

// A paste that is refused or loses part of what it brings beeps, as typing into a full box
// does; one that is taken whole, or finds nothing to paste, does not.
TEST_F(EditTest, APasteBeepsWhenItIsRefusedOrCut) {
  const std::string digits(5000, '7');  // more than a desktop sends in one piece
  struct Case {
    const char* name;
    std::string before;
    std::string clipboard;
    std::string after;  // empty: a prefix of the clipboard that just fits
    int beeps;
  };
  const Case cases[] = {
      {"fits", "", "42", "42", 0},
      {"one line and its line break", "", "42\r\n", "42", 0},
      {"empty clipboard", "1", "", "1", 0},
      {"five thousand characters", "", digits, "", 1},
      {"lines after the first", "", "12\r\n34", "12", 1},
      {"text after a NUL", "",
       std::string("12\0"
                   "34",
                   5),
       "12", 1},
      {"an empty first line", "5", "\n34", "5", 1},
      {"a full box", std::string(20, 'W'), "W", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowText(edit, "");
    type(c.before);  // as far as it fits
    headless::setClipboard(c.clipboard);
    const int beeps = headless::beepCount();
    key('V', MK_CONTROL);
    const std::string held = text(edit);
    if (!c.after.empty()) {
      EXPECT_EQ(held, c.after);
    } else {
      // Cut to what fits: one character more would not.
      const std::string all = c.before + c.clipboard;
      EXPECT_EQ(held, all.substr(0, held.size()));
      EXPECT_LE(textWidth(held), kRoom);
      EXPECT_GT(textWidth(all.substr(0, held.size() + 1)), kRoom);
    }
    EXPECT_EQ(headless::beepCount(), beeps + c.beeps);
  }
}

TEST_F(EditTest, SetWindowTextReplacesAndGetWindowTextCutsToTheBuffer) {
  type("old");
  int before = changes();
  SetWindowText(edit, "12345678");
  EXPECT_EQ(text(edit), "12345678");
  EXPECT_EQ(GetWindowTextLength(edit), 8);
  EXPECT_EQ(changes(), before) << "only the user's changes are notified";
  char small[8];
  EXPECT_EQ(GetWindowText(edit, small, 8), 7);
  EXPECT_STREQ(small, "1234567");
  // The caret went to the start: typing goes in front.
  type("0");
  EXPECT_EQ(text(edit), "012345678");
}

TEST_F(EditTest, AVeryLongProgramTextIsKeptAndShownCut) {
  std::string big(30000, '7');
  SetWindowText(edit, big.c_str());
  headless::runUntilIdle();
  EXPECT_EQ(GetWindowTextLength(edit), 30000);
  // Shown as far as whole characters fit, and never over the border.
  tt::Image img = headless::snapshotWindow(edit);
  for (int y = 0; y < 25; ++y) EXPECT_EQ(img.at(79, y), 0x000000u);
  int beeps = headless::beepCount();
  type("7");
  EXPECT_EQ(headless::beepCount(), beeps + 1) << "no room for more";
  key(VK_DELETE);
  EXPECT_EQ(GetWindowTextLength(edit), 29999);
}

TEST_F(EditTest, MouseDragSelectsBetweenCharacters) {
  type("abcdef");
  POINT from = after("ab"), to = after("abcd");
  down(from);
  move(to);
  up(to);
  EXPECT_EQ(selectionByCopy(), "cd");
  type("X");
  EXPECT_EQ(text(edit), "abXef");
}

TEST_F(EditTest, DragPastTheBoxKeepsSelectingWhileCaptured) {
  type("abcdef");
  POINT from = after("abc");
  RECT box = headless::screenRect(edit);
  POINT outside{int16_t(box.left - 30), int16_t(from.y + 40)};  // to the left and below
  down(from);
  move(outside);
  up(outside);
  EXPECT_EQ(selectionByCopy(), "abc");
  EXPECT_EQ(GetCapture(), nullptr) << "the release gives the mouse back";
}

TEST_F(EditTest, ADragPastTheBoxThatArrivesAtOnceStillSelects) {
  type("abcdef");
  POINT from = after("abcd");
  RECT box = headless::screenRect(edit);
  POINT outside{int16_t(box.left - 30), int16_t(from.y + 40)};
  headless::mouseDown(from.x, from.y);
  headless::mouseMove(outside.x, outside.y);
  headless::mouseUp(outside.x, outside.y);
  headless::runUntilIdle();
  EXPECT_EQ(selectionByCopy(), "abcd");
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EditTest, ShiftClickExtendsFromTheCaret) {
  type("abcdef");
  POINT a = after("a"), c = after("abcd");
  down(a);
  up(a);
  headless::keyDown(VK_SHIFT);
  down(c);
  up(c);
  headless::keyUp(VK_SHIFT);
  headless::runUntilIdle();
  EXPECT_EQ(selectionByCopy(), "bcd");
}

TEST_F(EditTest, TextTypedRightAfterAClickGoesToTheBoxClicked) {
  HWND other = child("edit", "", WS_BORDER, 20, 60, 80, 25, 1001);
  type("abcd");
  POINT p = at(other, 40, 12);
  // All waiting at once: the keys go where the focus is once the click is handled.
  headless::click(p.x, p.y);
  headless::typeText("xy");
  headless::runUntilIdle();
  EXPECT_EQ(text(other), "xy");
  EXPECT_EQ(text(edit), "abcd");
}

TEST_F(EditTest, ClickingPlacesTheCaretAndFocusesTheBox) {
  HWND other = child("edit", "", WS_BORDER, 20, 60, 80, 25, 1001);
  type("abcd");
  POINT p = at(other, 40, 12);
  headless::click(p.x, p.y);
  headless::runUntilIdle();
  EXPECT_EQ(GetFocus(), other);
  type("z");
  EXPECT_EQ(text(other), "z");
  EXPECT_EQ(text(edit), "abcd");

  POINT mid = after("ab");
  headless::click(mid.x, mid.y);
  headless::runUntilIdle();
  EXPECT_EQ(GetFocus(), edit);
  type("-");
  EXPECT_EQ(text(edit), "ab-cd");
}

TEST_F(EditTest, ABlinkingCaretDoesNotKeepAnEndedScriptRunning) {
  headless::after(100, [] { headless::typeText("1"); });
  auto loop = [] {
    MSG msg;
    // Bounded, so that a caret that kept the clock going fails here instead of hanging.
    for (int i = 0; i < 10000 && GetMessage(&msg, nullptr, 0, 0); ++i) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  };
  EXPECT_THROW(loop(), headless::ScriptExhausted);
  EXPECT_EQ(text(edit), "1");
}

// --- Look ---------------------------------------------------------------------

constexpr uint32_t kBlackPixel = 0x000000;
constexpr uint32_t kWhitePixel = 0xFFFFFF;
constexpr uint32_t kHighlightPixel = 0x000080;

TEST_F(EditTest, WhiteBoxWithOneBlackPixelOfBorder) {
  SetFocus(parent);  // no caret
  headless::runUntilIdle();
  tt::Image img = headless::snapshotWindow(edit);
  ASSERT_EQ(img.width, 80);
  ASSERT_EQ(img.height, 25);
  for (int x = 0; x < 80; ++x) {
    EXPECT_EQ(img.at(x, 0), kBlackPixel);
    EXPECT_EQ(img.at(x, 24), kBlackPixel);
  }
  for (int y = 0; y < 25; ++y) {
    EXPECT_EQ(img.at(0, y), kBlackPixel);
    EXPECT_EQ(img.at(79, y), kBlackPixel);
  }
  EXPECT_EQ(countPixels(img, kWhitePixel), 78 * 23)
      << "an empty box without focus is all white inside";
}

// The caret column: the first pixel column of the text, halfway down.
bool caretShown(HWND edit, int x = kTextLeft) {
  tt::Image img = headless::snapshotWindow(edit);
  return img.at(x, 12) == kBlackPixel;
}

TEST_F(EditTest, CaretBlinksEveryHalfSecondWhileFocused) {
  EXPECT_TRUE(caretShown(edit));
  headless::advance(500);
  EXPECT_FALSE(caretShown(edit));
  headless::advance(500);
  EXPECT_TRUE(caretShown(edit));
  headless::advance(250);
  EXPECT_TRUE(caretShown(edit)) << "no blink between ticks";
  headless::advance(250);
  EXPECT_FALSE(caretShown(edit));
}

TEST_F(EditTest, CaretFollowsTheTextAndShowsAtOnceAfterTyping) {
  headless::advance(500);  // blinked off
  type("1");
  int x = kTextLeft + textWidth("1");
  EXPECT_TRUE(caretShown(edit, x));
}

TEST_F(EditTest, NoCaretWithoutFocus) {
  SetFocus(parent);
  headless::runUntilIdle();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(caretShown(edit));
    headless::advance(500);
  }
}

TEST_F(EditTest, SelectionIsWhiteOnDarkBlueOnlyWhileFocused) {
  type("88");
  key(VK_HOME, MK_SHIFT);
  tt::Image img = headless::snapshotWindow(edit);
  int blue = countPixels(img, kHighlightPixel);
  // The highlight covers the selected text's cells, less the white ink of the text.
  EXPECT_GT(blue, textWidth("88") * 8);
  EXPECT_LE(blue, textWidth("88") * 16);
  // Highlight spans the whole selected run: its first and last columns are blue at the top row.
  EXPECT_EQ(img.at(kTextLeft + 1, 4), kHighlightPixel);
  EXPECT_EQ(img.at(kTextLeft + textWidth("88") - 1, 4), kHighlightPixel);
  EXPECT_EQ(img.at(kTextLeft + textWidth("88") + 1, 4), kWhitePixel);

  SetFocus(parent);
  headless::runUntilIdle();
  img = headless::snapshotWindow(edit);
  EXPECT_EQ(countPixels(img, kHighlightPixel), 0);
  // The text itself shows in black.
  EXPECT_GT(countPixels(img, kBlackPixel), 2 * 80 + 2 * 23);
}

}  // namespace
}  // namespace controls_test
