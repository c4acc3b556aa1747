// Push buttons: clicks by mouse and Space, what does not click, focus, the pressed,
// default and disabled looks; and the static control.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace controls_test {
namespace {

// Exercises push buttons and static controls end to end in a headless session. A test queues
// synthetic mouse or key input, and headless::runUntilIdle() lets the windows handle it. A button
// that decides it was clicked sends WM_COMMAND to the parent, whose window procedure appends it to
// the shared parentLog(), which the tests then read. Appearance is checked separately, by taking a
// snapshot of one control and reading its pixels. Input must be followed by a run until idle
// before any expectation, and where that run is placed decides whether events are handled one at a
// time or as a batch.
constexpr uint32_t kBlackPixel = 0x000000;
constexpr uint32_t kWhitePixel = 0xFFFFFF;
constexpr uint32_t kFacePixel = 0xC0C0C0;
constexpr uint32_t kShadowPixel = 0x808080;
// Must match the fixture's kParentColor. Pixels here carry red in the high byte, while a COLORREF
// has it in the low byte, so RGB(0, 128, 128) reads back as 0x008080 and not 0x808000.
constexpr uint32_t kParentPixel = 0x008080;

class ButtonTest : public ControlsTest {
 protected:
  // The base SetUp has to come first, since it starts the session, clears the log and creates the
  // parent that both buttons are children of. Each makeButton runs until idle before it returns,
  // so a test may take a snapshot straight away.
  void SetUp() override {
    ControlsTest::SetUp();
    plot = makeButton(kPlot);
    close = makeButton(kClose);
  }
  // Filters by id and by code, so an EN_CHANGE from an edit control in the same log is not
  // mistaken for a click.
  int clicks(int id) const { return parentLog().count(id, BN_CLICKED); }
  HWND plot = nullptr;
  HWND close = nullptr;
};

TEST_F(ButtonTest, ClickSendsOneCommandWithIdHandleAndCode) {
  headless::clickWindow(close);
  headless::runUntilIdle();
  // An ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(parentLog().commands.size(), 1u);
  const Command& c = parentLog().commands[0];
  EXPECT_EQ(c.id, IDCANCEL);
  EXPECT_EQ(c.code, BN_CLICKED);
  // The log keeps only the low 16 bits of the handle, so the window's handle is cut the same way
  // before comparing.
  EXPECT_EQ(c.controlLow, lowWord(close));
  EXPECT_EQ(clicks(IDOK), 0);
}

TEST_F(ButtonTest, NothingUntilTheButtonIsReleased) {
  POINT p = at(plot, 40, 12);
  headless::mouseDown(p.x, p.y);
  // Handling the press alone exposes the state in between: the capture is held but no command has
  // been sent yet.
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDOK), 0);
  EXPECT_EQ(GetCapture(), plot);
  headless::mouseUp(p.x, p.y);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDOK), 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

struct Path {
  const char* name;
  std::vector<POINT> moves;  // relative to the button's top-left; the last is the release
  int clicks;
};
void PrintTo(const Path& c, std::ostream* os) { *os << c.name; }

// ButtonTest already derives from ::testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class ButtonPaths : public ButtonTest, public ::testing::WithParamInterface<Path> {};

TEST_P(ButtonPaths, ClicksOnlyWhenReleasedInside) {
  POINT last = at(plot, 40, 12);
  down(last);
  // Each move also updates `last`, so the release lands exactly where the final move ended.
  for (POINT m : GetParam().moves) move(last = at(plot, m.x, m.y));
  up(last);
  EXPECT_EQ(clicks(IDOK), GetParam().clicks);
  EXPECT_EQ(GetCapture(), nullptr);
}

// Offsets count from Plot, which is 80 x 25, so its last inside pixel is (79, 24): releasing there
// clicks, while row 25 is the first one below. Offset 150 is 170 in the parent, which falls on
// Close (130 to 209).
INSTANTIATE_TEST_SUITE_P(
    Mouse, ButtonPaths,
    ::testing::Values(Path{"ReleasedOutsideRight", {{120, 12}}, 0},
                      Path{"ReleasedOnTheOtherButton", {{150, 12}}, 0},
                      Path{"ReleasedJustBelow", {{40, 25}}, 0},
                      Path{"OutAndBackIn", {{120, 12}, {200, 40}, {79, 24}}, 1},
                      Path{"MovedInside", {{2, 2}, {70, 20}}, 1}),
    [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// The same paths with every event waiting at once, as input piles up while the program is
// busy: the capture the press takes must still catch the moves and the release behind it.
struct BatchedPath {
  const char* name;
  std::vector<POINT> moves;  // screen offsets from the parent's top-left; the last is the release
  int clicks;
};
void PrintTo(const BatchedPath& c, std::ostream* os) { *os << c.name; }

class ButtonBatchedPaths : public ButtonTest, public ::testing::WithParamInterface<BatchedPath> {};

TEST_P(ButtonBatchedPaths, ClicksOnlyWhenReleasedInside) {
  // Offsets are turned into screen points through the parent's frame. With the parent at (100,
  // 100), {170, 92} becomes (270, 192), the same point as the press at (40, 12) in Close.
  RECT frame = headless::screenRect(parent);
  // `last` starts at the press, so a case without moves releases where it pressed.
  POINT press = at(close, 40, 12), last = press;
  headless::mouseDown(press.x, press.y);
  for (POINT m : GetParam().moves) {
    last = {int16_t(frame.left + m.x), int16_t(frame.top + m.y)};
    headless::mouseMove(last.x, last.y);
  }
  headless::mouseUp(last.x, last.y);
  // The first run since the press. An extra run between the events above would turn this into the
  // step-by-step test.
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDCANCEL), GetParam().clicks);
  EXPECT_EQ(parentLog().commands.size(), size_t(GetParam().clicks)) << "no other notification";
  EXPECT_EQ(GetCapture(), nullptr) << "the release gave the mouse back";
  EXPECT_EQ(headless::snapshotWindow(close).at(10, 1), kWhitePixel) << "the button is up again";
}

// Close sits at (130, 80) of the parent, 80 x 25, Plot left of it; the parent is 400 x 240.
INSTANTIATE_TEST_SUITE_P(
    OneBatch, ButtonBatchedPaths,
    ::testing::Values(BatchedPath{"ReleasedOutsideTheWindow", {{200, 300}}, 0},
                      BatchedPath{"ReleasedLeftOfTheWindow", {{60, 92}, {-50, 92}}, 0},
                      BatchedPath{"ReleasedOnTheOtherButton", {{60, 92}}, 0},
                      BatchedPath{"ReleasedInside", {}, 1},
                      BatchedPath{"MovedInside", {{132, 82}, {208, 104}}, 1},
                      BatchedPath{"OutOfTheWindowAndBackIn", {{200, 300}, {170, 92}}, 1}),
    [](const ::testing::TestParamInfo<BatchedPath>& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, ABatchedClickClicksOnce) {
  POINT p = at(close, 40, 12);
  headless::mouseDown(p.x, p.y);
  headless::mouseUp(p.x, p.y);
  headless::runUntilIdle();
  ASSERT_EQ(parentLog().commands.size(), 1u);
  EXPECT_EQ(clicks(IDCANCEL), 1);
  EXPECT_EQ(GetFocus(), close);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, ClickingFocusesTheButton) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::clickWindow(close);
  headless::runUntilIdle();
  EXPECT_EQ(GetFocus(), close);
}

TEST_F(ButtonTest, SpacePressesOnKeyDownAndClicksOnKeyUp) {
  SetFocus(close);
  headless::runUntilIdle();
  // Taken after the focus has settled, so the focus rectangle is in this image too and the last
  // line can compare whole images.
  tt::Image up = headless::snapshotWindow(close);
  headless::keyDown(VK_SPACE);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDCANCEL), 0);
  tt::Image down = headless::snapshotWindow(close);
  EXPECT_NE(up.pixels, down.pixels) << "held down by Space, it looks pressed";
  headless::keyUp(VK_SPACE);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDCANCEL), 1);
  EXPECT_EQ(headless::snapshotWindow(close).pixels, up.pixels);
}

TEST_F(ButtonTest, SpaceOnAnUnfocusedButtonDoesNothing) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::runUntilIdle();
  // The key goes to the edit control, which has the focus, even though both buttons are visible.
  headless::pressKey(VK_SPACE);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDOK) + clicks(IDCANCEL), 0);
}

TEST_F(ButtonTest, EnterAndTabMeanNothingAmongTheControls) {
  // There is no dialog handling: Enter does not press the default button, Tab moves nothing.
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::runUntilIdle();
  headless::pressKey(VK_RETURN);
  headless::pressKey(VK_TAB);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDOK), 0);
  EXPECT_EQ(GetFocus(), edit);
  SetFocus(close);
  headless::pressKey(VK_RETURN);
  headless::pressKey(VK_TAB);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDOK) + clicks(IDCANCEL), 0);
  EXPECT_EQ(GetFocus(), close);
}

TEST_F(ButtonTest, DisabledButtonIgnoresTheMouseAndGreysItsLabel) {
  EnableWindow(close, FALSE);
  headless::runUntilIdle();
  headless::clickWindow(close);
  headless::runUntilIdle();
  EXPECT_EQ(clicks(IDCANCEL), 0);
  tt::Image img = headless::snapshotWindow(close);
  // Only the outline is black; the label is grey.
  int outline = 2 * (80 - 2) + 2 * (25 - 2);
  EXPECT_EQ(countPixels(img, kBlackPixel), outline);
  EnableWindow(close, TRUE);
  headless::runUntilIdle();
  // The margin of 20 stands for the label's ink, which is black again once the button is enabled.
  EXPECT_GT(countPixels(headless::snapshotWindow(close), kBlackPixel), outline + 20);
}

// The Windows 3.1 button, pixel by pixel where it matters.
TEST_F(ButtonTest, PushButtonLook) {
  tt::Image img = headless::snapshotWindow(close);
  ASSERT_EQ(img.width, 80);
  ASSERT_EQ(img.height, 25);
  // Cut corners show the parent.
  EXPECT_EQ(img.at(0, 0), kParentPixel);
  EXPECT_EQ(img.at(79, 0), kParentPixel);
  EXPECT_EQ(img.at(0, 24), kParentPixel);
  EXPECT_EQ(img.at(79, 24), kParentPixel);
  // One pixel of black outline.
  EXPECT_EQ(img.at(1, 0), kBlackPixel);
  EXPECT_EQ(img.at(40, 24), kBlackPixel);
  EXPECT_EQ(img.at(0, 12), kBlackPixel);
  EXPECT_EQ(img.at(79, 12), kBlackPixel);
  // Two pixels of white highlight at the top and left, two of shadow at the bottom and right.
  for (int i : {1, 2}) {
    EXPECT_EQ(img.at(10, i), kWhitePixel);
    EXPECT_EQ(img.at(i, 12), kWhitePixel);
    EXPECT_EQ(img.at(10, 24 - i), kShadowPixel);
    EXPECT_EQ(img.at(79 - i, 12), kShadowPixel);
  }
  EXPECT_EQ(img.at(5, 5), kFacePixel);
  EXPECT_EQ(img.at(74, 19), kFacePixel);
}

TEST_F(ButtonTest, DefaultButtonHasAHeavierFrame) {
  tt::Image img = headless::snapshotWindow(plot);
  EXPECT_EQ(img.at(0, 0), kParentPixel);
  // The outline is two pixels thick here, so the highlight is looked for from row 2 and the shadow
  // at row 22.
  for (int i : {0, 1}) {
    EXPECT_EQ(img.at(40, i), kBlackPixel);
    EXPECT_EQ(img.at(40, 24 - i), kBlackPixel);
    EXPECT_EQ(img.at(i, 12), kBlackPixel);
    EXPECT_EQ(img.at(79 - i, 12), kBlackPixel);
  }
  EXPECT_EQ(img.at(1, 1), kBlackPixel) << "the inner ring is square";
  EXPECT_EQ(img.at(10, 2), kWhitePixel);
  EXPECT_EQ(img.at(10, 22), kShadowPixel);
}

TEST_F(ButtonTest, PressedWhileHeldInsideOnly) {
  tt::Image up = headless::snapshotWindow(close);
  POINT p = at(close, 40, 12);
  headless::mouseDown(p.x, p.y);
  headless::runUntilIdle();
  tt::Image down = headless::snapshotWindow(close);
  // The bevel turns over: shadow at the top-left, no highlight.
  EXPECT_EQ(down.at(10, 1), kShadowPixel);
  EXPECT_EQ(down.at(1, 12), kShadowPixel);
  EXPECT_EQ(countPixels(down, kWhitePixel), 0);
  // The label moved one pixel right and down (the focus dots may not have).
  int shiftedMatches = 0, labelPixels = 0;
  // The ranges stay clear of the outline and the bevel, and the shifted reads reach at most (68,
  // 19), still inside the image.
  for (int y = 6; y < 19; ++y)
    for (int x = 12; x < 68; ++x)
      if (up.at(x, y) == kBlackPixel) {
        ++labelPixels;
        shiftedMatches += down.at(x + 1, y + 1) == kBlackPixel;
      }
  // Without enough label pixels the ratio below would prove nothing: a blank face would pass with
  // 0 >= 0.
  ASSERT_GT(labelPixels, 20);
  // One label pixel in ten may fail to match, rounded in integers: 21 label pixels need 18
  // matches.
  EXPECT_GE(shiftedMatches, labelPixels * 9 / 10);

  POINT out = at(close, 120, 12);
  headless::mouseMove(out.x, out.y);
  headless::runUntilIdle();
  tt::Image outside = headless::snapshotWindow(close);
  EXPECT_EQ(outside.at(10, 1), kWhitePixel) << "outside it pops up again";
  headless::mouseMove(p.x, p.y);
  headless::runUntilIdle();
  EXPECT_EQ(headless::snapshotWindow(close).pixels, down.pixels);
  headless::mouseUp(p.x, p.y);
  headless::runUntilIdle();
  // Only a bevel pixel is compared, because `up` was taken before the click gave the button the
  // focus and so lacks the focus dots.
  EXPECT_EQ(headless::snapshotWindow(close).at(10, 1), kWhitePixel);
}

TEST_F(ButtonTest, FocusRectangleIsDottedAroundTheLabel) {
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::runUntilIdle();
  tt::Image unfocused = headless::snapshotWindow(close);
  SetFocus(close);
  headless::runUntilIdle();
  tt::Image focused = headless::snapshotWindow(close);
  // The new black pixels are dots: none has a black neighbour on its row outside the label.
  int dots = 0;
  // Looks only inside the outline and bevel, at columns 3 to 76 and rows 3 to 21.
  for (int y = 3; y < 22; ++y)
    for (int x = 3; x < 77; ++x)
      if (focused.at(x, y) == kBlackPixel && unfocused.at(x, y) != kBlackPixel) ++dots;
  EXPECT_GT(dots, 30);
  // The dots found inside must account for the whole rise in black pixels, so a frame that also
  // grew heavier with the focus would fail.
  EXPECT_EQ(countPixels(unfocused, kBlackPixel) + dots, countPixels(focused, kBlackPixel));
  SetFocus(edit);
  headless::runUntilIdle();
  EXPECT_EQ(headless::snapshotWindow(close).pixels, unfocused.pixels);
}

// --- Static -------------------------------------------------------------------

TEST_F(ControlsTest, WhiteRectIsAllWhiteAndTakesNoFocus) {
  HWND chart = child("static", "", SS_WHITERECT, 200, 20, 100, 80, 1002);
  HWND edit = makeEdit();
  SetFocus(edit);
  headless::runUntilIdle();
  tt::Image img = headless::snapshotWindow(chart);
  EXPECT_EQ(countPixels(img, 0xFFFFFF), 100 * 80);
  headless::clickWindow(chart);
  headless::runUntilIdle();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetCapture(), nullptr);
  for (const Command& c : parentLog().commands)
    EXPECT_NE(c.id, 1002) << "a static control tells nothing";

  // Drawn over, then invalidated with erasing: white again.
  HDC dc = GetDC(chart);
  // Right and bottom are exclusive, so this blackens 40 x 40 = 1600 of the 8000 pixels.
  RECT r{10, 10, 50, 50};
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  // TearDown expects no live DC, so the one from GetDC has to go back. The stock brush is not ours
  // to delete.
  ReleaseDC(chart, dc);
  headless::runUntilIdle();
  EXPECT_LT(countPixels(headless::snapshotWindow(chart), 0xFFFFFF), 100 * 80);
  // A null rectangle invalidates the whole window, and TRUE asks for the background to be erased
  // before painting.
  InvalidateRect(chart, nullptr, TRUE);
  UpdateWindow(chart);
  headless::runUntilIdle();
  EXPECT_EQ(countPixels(headless::snapshotWindow(chart), 0xFFFFFF), 100 * 80);
}

TEST_F(ControlsTest, StaticTextWrapsInTheSystemFont) {
  HWND label = child("static", "one two three four five six", SS_LEFT, 20, 120, 90, 60, 5);
  tt::Image img = headless::snapshotWindow(label);
  // Reports whether any pure black pixel lies in rows top to bottom - 1, across the full width.
  // The calls below use bands of 16 rows, one for each expected line of text.
  auto rowHasInk = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y) == 0x000000) return true;
    return false;
  };
  EXPECT_TRUE(rowHasInk(0, 16));
  EXPECT_TRUE(rowHasInk(16, 32)) << "wrapped onto a second line";
  EXPECT_TRUE(rowHasInk(32, 48)) << "and a third";
  // More than 2700 of the 5400 pixels must be white, so a dark background cannot pass as ink in
  // the checks above.
  EXPECT_GT(countPixels(img, 0xFFFFFF), 90 * 60 / 2);
}

}  // namespace
}  // namespace controls_test
