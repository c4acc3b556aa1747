// MessageBox: its modal loop keeps the program's timers and repaints going, OK by mouse
// and keys, the owner disabled meanwhile and given back its activation and focus after,
// its place and size, the caption drag, WM_QUIT inside the loop.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls_fixture.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace controls_test {
namespace {

// Opens real message boxes over the fixture's parent window and checks what happens while they are
// up and after they close. MessageBox runs its own loop and returns only when the box is gone, so
// a test first queues steps with headless::after and then makes the call that runs them. The steps
// act on the box and store what they see in locals captured by reference, and the test checks
// these once the call has returned. A step that ends by answering the box is what lets the test go
// on.
constexpr const char* kText = "Please enter a value between 0 and 99";
constexpr const char* kCaption = "Range Error";

class MessageBoxTest : public ControlsTest {
 protected:
  // The edit takes the focus before the box opens, so tests can see that it gets no keys meanwhile
  // and has the focus again afterwards.
  void SetUp() override {
    ControlsTest::SetUp();
    edit = makeEdit();
    SetFocus(edit);
    headless::runUntilIdle();
  }
  static HWND box() { return headless::findWindow("#32770", kCaption); }
  // Gives null when no box is open, so GetDlgItem is not asked about a null window.
  static HWND okButton() {
    HWND b = box();
    return b ? GetDlgItem(b, IDOK) : nullptr;
  }
  // Blocks until the box closes, so whatever answers it must be queued before this is called.
  int16_t show() { return MessageBox(parent, kText, kCaption, MB_OK); }

  HWND edit = nullptr;
};

TEST_F(MessageBoxTest, OkByMouseReturnsIdok) {
  bool sawBox = false;
  headless::after(100, [&] {
    sawBox = box() != nullptr && IsWindowVisible(box());
    ASSERT_NE(okButton(), nullptr);
    headless::clickWindow(okButton());
  });
  EXPECT_EQ(show(), IDOK);
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(box(), nullptr) << "the box is gone once it returns";
}

struct KeyCase {
  const char* name;
  uint16_t vk;
};
// GoogleTest finds this by its name and the argument type, and prints the key's name in failures
// instead of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxKeys : public MessageBoxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MessageBoxKeys, KeyPressesOk) {
  headless::after(100, [&] { headless::pressKey(GetParam().vk); });
  EXPECT_EQ(show(), IDOK);
  EXPECT_EQ(box(), nullptr);
  // The key went to the box, not to the box the focus comes back to.
  EXPECT_EQ(text(edit), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKeys,
                         ::testing::Values(KeyCase{"Enter", VK_RETURN},
                                           KeyCase{"Escape", VK_ESCAPE},
                                           KeyCase{"Space", VK_SPACE}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           // Becomes the end of the test's name, as in
                           // Keys/MessageBoxKeys.KeyPressesOk/Enter, so names must be unique and
                           // free of spaces.
                           return std::string(info.param.name);
                         });

TEST_F(MessageBoxTest, OtherKeysAndClicksOutsideDoNotCloseIt) {
  int16_t result = 0;
  bool stillOpen = false;
  // The steps count on running in the order they are queued, although the first has the longest
  // delay: typing, Tab, the outside click, and last the Return that closes the box.
  headless::after(100, [&] { headless::typeText("7a"); });
  headless::after(50, [&] { headless::pressKey(VK_TAB); });
  headless::after(50, [&] { headless::clickWindow(edit); });  // the owner is disabled
  headless::after(50, [&] {
    stillOpen = box() != nullptr;
    headless::pressKey(VK_RETURN);
  });
  result = show();
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(text(edit), "") << "the disabled owner's box got no typing";
}

TEST_F(MessageBoxTest, OwnerTimerKeepsRunningAndOwnerRepaints) {
  SetTimer(parent, 7, 100, nullptr);
  // Starting both tick counts at -1 makes the test fail if the steps never run, as the difference
  // would be 0 and not at least 9.
  int ticksWhenOpen = -1, ticksBeforeClose = -1, paintsBefore = -1, paintsAfter = -1;
  headless::after(10, [&] {
    ticksWhenOpen = parentLog().timerTicks;
    paintsBefore = parentLog().paints;
    // Invalidated after the paint count is read, so the repaint falls between the two readings and
    // makes the difference exactly 1.
    InvalidateRect(parent, nullptr, TRUE);
  });
  headless::after(990, [&] {
    ticksBeforeClose = parentLog().timerTicks;
    paintsAfter = parentLog().paints;
    headless::pressKey(VK_RETURN);
  });
  EXPECT_EQ(show(), IDOK);
  // The readings are a little under a second apart, which holds nine or ten ticks of 100 ms
  // depending on where the first one falls.
  EXPECT_GE(ticksBeforeClose - ticksWhenOpen, 9) << "about one tick per 100 ms behind the box";
  EXPECT_LE(ticksBeforeClose - ticksWhenOpen, 10);
  EXPECT_EQ(paintsAfter - paintsBefore, 1) << "the owner repainted behind the box";
  KillTimer(parent, 7);
}

TEST_F(MessageBoxTest, OwnerIsDisabledWhileOpenAndEnabledActiveAndFocusedAfter) {
  // These start as the opposite of what is expected, so a step that never ran cannot pass for a
  // good result.
  bool ownerEnabled = true, boxActive = false;
  HWND focusInBox = nullptr, boxOwner = nullptr;
  headless::after(100, [&] {
    ownerEnabled = IsWindowEnabled(parent);
    boxActive = GetActiveWindow() == box();
    focusInBox = GetFocus();
    boxOwner = GetParent(box());
    headless::pressKey(VK_RETURN);
  });
  EXPECT_EQ(show(), IDOK);
  EXPECT_EQ(boxOwner, parent);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(boxActive);
  EXPECT_NE(focusInBox, nullptr);
  EXPECT_NE(focusInBox, edit);
  EXPECT_TRUE(IsWindowEnabled(parent));
  EXPECT_EQ(GetActiveWindow(), parent);
  EXPECT_EQ(GetFocus(), edit);
  // Typing shows that the focus given back really takes keys, beyond what GetFocus reports.
  headless::typeText("5");
  headless::runUntilIdle();
  EXPECT_EQ(text(edit), "5");
}

// Keys typed right behind the one that answers the box wait in the queue while it
// closes; they go to the focus it gives back, as they are taken: Space presses the
// button that had the focus before, and lets go of it there.
TEST_F(MessageBoxTest, KeysTypedBehindTheAnswerGoToTheFocusGivenBack) {
  HWND plot = makeButton(kPlot);
  SetFocus(plot);
  headless::runUntilIdle();
  headless::after(100, [&] {
    headless::pressKey(VK_RETURN);
    headless::pressKey(VK_SPACE);
  });
  EXPECT_EQ(show(), IDOK);
  EXPECT_EQ(GetFocus(), plot);
  // The Return ended the modal loop before the Space was taken, so the click is counted only after
  // runUntilIdle handles the rest of the queue.
  EXPECT_EQ(parentLog().count(IDOK, BN_CLICKED), 0) << "the Space is still waiting";
  headless::runUntilIdle();
  EXPECT_EQ(parentLog().count(IDOK, BN_CLICKED), 1);
  EXPECT_EQ(parentLog().keyDowns, 0) << "a key reached the parent instead of the button";
}

TEST_F(MessageBoxTest, AnOwnerAlreadyDisabledStaysDisabled) {
  // The box must put back the state it found: enabling the owner regardless on closing would fail
  // here.
  EnableWindow(parent, FALSE);
  headless::after(100, [&] { headless::pressKey(VK_RETURN); });
  EXPECT_EQ(show(), IDOK);
  EXPECT_FALSE(IsWindowEnabled(parent));
}

TEST_F(MessageBoxTest, WorksOverASystemModalOwner) {
  SetSysModalWindow(parent);
  headless::after(100, [&] { headless::clickWindow(okButton()); });
  EXPECT_EQ(show(), IDOK);
  // The box has to take clicks although another window is system modal, and the owner must hold
  // that state again afterwards.
  EXPECT_EQ(GetSysModalWindow(), parent);
}

TEST_F(MessageBoxTest, CentredOnTheScreenAndSizedToItsText) {
  RECT r{}, ok{};
  std::string caption;
  // Position and caption are read while the box is up, because its windows no longer exist once
  // show() returns.
  headless::after(100, [&] {
    r = headless::screenRect(box());
    ok = headless::screenRect(okButton());
    caption = text(box());
    headless::pressKey(VK_RETURN);
  });
  show();
  EXPECT_EQ(caption, kCaption);
  int w = r.right - r.left, h = r.bottom - r.top;
  // One pixel of slack allows for rounding: a width of 301 on the 640 wide screen leaves 339, so a
  // left edge of 169 or 170 passes.
  EXPECT_LE(std::abs((640 - w) / 2 - r.left), 1);
  EXPECT_LE(std::abs((480 - h) / 2 - r.top), 1);
  // The text is on one line at this width, with room around it.
  EXPECT_GT(w, textWidth(kText));
  EXPECT_LT(w, textWidth(kText) + 80);
  EXPECT_LT(h, 140);
  // OK is centred below the text.
  EXPECT_LE(std::abs((ok.left + ok.right) / 2 - (r.left + r.right) / 2), 1);
  EXPECT_GT(ok.top, r.top + 20 + 16);
  EXPECT_LT(ok.bottom, r.bottom);
}

TEST_F(MessageBoxTest, LongTextWrapsToASensibleWidth) {
  std::string longText;
  // Makes 150 characters, too long for one line within the 640 pixel limit checked below.
  for (int i = 0; i < 30; ++i) longText += "word ";
  RECT r{};
  headless::after(100, [&] {
    // Looked up directly, since box() searches for kCaption and this box has another caption.
    r = headless::screenRect(headless::findWindow("#32770", "Long"));
    headless::pressKey(VK_RETURN);
  });
  EXPECT_EQ(MessageBox(parent, longText.c_str(), "Long", MB_OK), IDOK);
  EXPECT_LT(r.right - r.left, 640);
  EXPECT_GT(r.bottom - r.top, 20 + 3 * 16) << "several lines";
}

TEST_F(MessageBoxTest, CaptionDragsTheBox) {
  RECT before{}, afterDrag{};
  headless::after(100, [&] {
    before = headless::screenRect(box());
    int x = (before.left + before.right) / 2, y = before.top + 8;
    headless::mouseDown(x, y);
    headless::mouseMove(x + 30, y + 10);
    // Both moves are measured from the press point, so the box must end 60 right and 20 down.
    // Adding the two offsets together would give 90 and 30.
    headless::mouseMove(x + 60, y + 20);
    headless::mouseUp(x + 60, y + 20);
  });
  // Measured in a later step, which gives the loop a chance to handle the mouse input first.
  headless::after(50, [&] {
    afterDrag = headless::screenRect(box());
    headless::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(show(), IDOK);
  EXPECT_EQ(afterDrag.left - before.left, 60);
  EXPECT_EQ(afterDrag.top - before.top, 20);
}

TEST_F(MessageBoxTest, QuitInsideTheLoopIsPostedAgain) {
  headless::after(100, [] { PostQuitMessage(3); });
  show();
  EXPECT_EQ(box(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(parent));
  MSG msg;
  headless::after(100, [] {});
  // GetMessage returns 0 for WM_QUIT. The box's loop took the first one, so unless it posts the
  // quit again with its exit code 3, the program's own loop would never end.
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
}

TEST_F(MessageBoxTest, LeavesNoWindowOrGdiObjectBehind) {
  // Counted after SetUp, so the parent and the edit are part of the figure that must be reached
  // again.
  int windows = tt::liveWindows();
  for (int i = 0; i < 3; ++i) {
    headless::after(100, [&] { headless::pressKey(VK_RETURN); });
    EXPECT_EQ(show(), IDOK);
  }
  EXPECT_EQ(tt::liveWindows(), windows);
  EXPECT_EQ(tt::liveGdiObjects(), gdiAtStart);
}

TEST_F(MessageBoxTest, AControlAsOwnerDisablesItsWindow) {
  bool ownerEnabled = true;
  headless::after(100, [&] {
    ownerEnabled = IsWindowEnabled(parent);
    headless::pressKey(VK_ESCAPE);
  });
  // The owner given is a child control, yet the window to disable is the parent that holds it; the
  // edit itself must come out enabled and focused.
  EXPECT_EQ(MessageBox(edit, kText, kCaption, MB_OK), IDOK);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(parent));
  EXPECT_TRUE(IsWindowEnabled(edit));
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(MessageBoxTest, WithoutOwner) {
  headless::after(100, [&] { headless::pressKey(VK_RETURN); });
  // With a null owner there is no window to disable or to give activation back to, and the parent
  // must still be enabled afterwards.
  EXPECT_EQ(MessageBox(nullptr, "Alone", "Note", MB_OK), IDOK);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

}  // namespace
}  // namespace controls_test
