// Whole-control pictures compared with golden PNGs: the Windows 3.1 look of an edit box
// with text, the two push buttons and a message box.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "controls_fixture.h"
#include "golden.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace controls_test {
namespace {

// Drives the controls under the fixture's parent window with simulated input and compares what
// they show with stored pictures. Pending messages are run first, so that the typing, the focus
// change and the repaints they cause are done before the picture is taken. The button test cuts a
// strip out of the parent's picture, while the others compare a whole window. The message box can
// only be pictured from a step queued ahead, because the call that opens it does not return until
// it is answered.
TEST_F(ControlsTest, GoldenEditWithText) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::typeText("42");
  headless::runUntilIdle();
  tt::expectMatchesGolden(headless::snapshotWindow(edit), "controls_edit_text");
}

TEST_F(ControlsTest, GoldenEditWithSelection) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::typeText("4217");
  // Each Shift+Left stretches the selection one character back from the end, so two of them select
  // the "17" of "4217".
  headless::pressKey(VK_LEFT, MK_SHIFT);
  headless::pressKey(VK_LEFT, MK_SHIFT);
  headless::runUntilIdle();
  tt::expectMatchesGolden(headless::snapshotWindow(edit), "controls_edit_selection");
}

TEST_F(ControlsTest, GoldenButtons) {
  makeButton(kPlot);
  HWND close = makeButton(kClose);
  HWND off = makeButton("Off", BS_PUSHBUTTON, 240, 3);
  EnableWindow(off, FALSE);
  SetFocus(close);
  headless::runUntilIdle();
  RECT r = headless::screenRect(parent);
  tt::Image all = headless::snapshotWindow(parent);
  // The strip of the parent that holds the buttons, with a margin of parent around them.
  tt::Image strip;
  strip.width = 320;
  strip.height = 35;
  // Copied row by row from the parent's (10, 75), so the last strip pixel, (319, 34), is the
  // parent's (329, 109).
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < strip.width; ++x) strip.pixels.push_back(all.at(x + 10, y + 75));
  (void)r;
  tt::expectMatchesGolden(strip, "controls_buttons");
}

TEST_F(ControlsTest, GoldenButtonPressed) {
  HWND close = makeButton(kClose);
  POINT p = at(close, 40, 12);
  headless::mouseDown(p.x, p.y);
  headless::runUntilIdle();
  tt::expectMatchesGolden(headless::snapshotWindow(close), "controls_button_pressed");
  // Let go only after the snapshot, since the pressed look lasts only while the mouse is held.
  headless::mouseUp(p.x, p.y);
}

TEST_F(ControlsTest, GoldenMessageBox) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::runUntilIdle();
  headless::after(100, [] {
    HWND box = headless::findWindow("#32770", "Range Error");
    ASSERT_NE(box, nullptr);
    tt::expectMatchesGolden(headless::snapshotWindow(box), "controls_message_box");
    headless::pressKey(VK_RETURN);
  });
  EXPECT_EQ(MessageBox(parent, "Please enter a value between 0 and 99", "Range Error", MB_OK),
            IDOK);
}

}  // namespace
}  // namespace controls_test
