// Tavrin driven as a user drives it: start-up, entries, Plot, the animation on the
// virtual clock, the range-error box, covering and uncovering, Close, a second start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tavrin_app.h"
#include "chart/chart.h"
#include "golden.h"
#include "picture/dib_image.h"
#include "rects.h"
#include "shown_text.h"
#include "sim/experiment.h"
#include "sim/random.h"
#include "tavrin/framebuffer.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace h = tavrin::headless;
namespace fs = std::filesystem;
using tavrin::testing::Image;

namespace {

// The module path that start() gives when a test names none. The program looks for BKGND.BMP in
// the folder of this path, so the default one finds the picture in TAVRIN_BIN_DIR, while the
// picture tests pass a path in a scratch folder instead.
constexpr const char kProgram[] = TAVRIN_BIN_DIR "/tavrin";
constexpr uint32_t kPlotTick = 1000;  // seeds the experiment with 1000
// Ticks of the virtual clock between two points of the curve. The first point comes with the plot
// itself, so point g is shown at kPlotTick + kPeriod * g and ShownCount is then g + 1: at 1000 +
// 85 * 35 + 1 = 3976 it is 36. Tests look one tick before or after such a moment, not at it, so
// that the order of a step and a timer due together never matters.
constexpr uint32_t kPeriod = 85;
constexpr uint32_t kRed = tavrin::testing::rgb(255, 0, 0);

// Where the controls sit in the main window's client area.
constexpr POINT kEntryAt = {111, 170}, kPlotAt = {61, 238}, kCloseAt = {171, 238},
                kChartAt = {336, 50};

// A scratch folder of this process's own, so that parallel runs never share one.
fs::path scratchDir(const std::string& name) {
  return fs::temp_directory_path() / ("tavrin-app-test-" + name + "-" + std::to_string(getpid()));
}

// Runs the whole program inside the test process. A test calls start(), queues its steps with
// h::then, h::at and h::after, and then calls run(), which comes back when the program has ended;
// the queued steps are what acts on the windows meanwhile. Checks on what the program leaves
// behind go after run().
class App : public ::testing::Test {
 protected:
  // Has to come before any step is queued, since it makes the session the steps belong to. The
  // program's globals outlive a run in this process, so they are put back here by hand: a new
  // global that a run changes needs its reset here too.
  void start(h::VirtualDesktop options = {}) {
    if (options.moduleFileName.empty()) options.moduleFileName = kProgram;
    // Each run starts as a fresh process would.
    ShownCount = 0;
    EnteredPercent = 0;
    MainWindow = nullptr;
    session_.emplace(options);
  }
  // Ends the session also when an ASSERT has left the test early.
  void TearDown() override { session_.reset(); }

  int16_t run() { return h::runWinMain(); }

  // The controls are looked up afresh at each call because MainWindow differs from run to run and
  // is null until the program has made its window. These helpers therefore belong inside queued
  // steps.
  static HWND entry() { return GetDlgItem(MainWindow, IDC_PERCENT); }
  static HWND plot() { return GetDlgItem(MainWindow, IDOK); }
  static HWND closeButton() { return GetDlgItem(MainWindow, IDCANCEL); }
  static HWND chart() { return GetDlgItem(MainWindow, IDC_CHART); }
  // Found by its caption; null means that no box is open, which is how the tests tell an accepted
  // entry from a refused one.
  static HWND rangeErrorBox() { return h::findWindow(nullptr, "Range Error"); }

  // Replaces the entry's text outright, without keystrokes, and then clicks Plot. The click is
  // merely queued: its effects can be seen in a later step, not on the line after the call.
  static void enter(const char* text) {
    SetWindowText(entry(), text);
    h::clickWindow(plot());
  }
  static void closeProgram() { h::clickWindow(closeButton()); }

  std::optional<h::Session> session_;
};

// Started on two screen sizes to show that the position follows the screen. The expected corner
// lies one pixel right of and five below plain halving: (640 - 622) / 2 is 9 and the window stands
// at 10, (480 - 321) / 2 is 79 and it stands at 84. On 1024 by 768 the same offsets turn 201 and
// 223 into 202 and 228.
TEST_F(App, StartsCentredWithItsControlsAndAnEmptyFocusedEntry) {
  struct Case {
    int screenWidth, screenHeight;
    int16_t x, y;
  };
  for (const Case& c : {Case{640, 480, 10, 84}, Case{1024, 768, 202, 228}}) {
    SCOPED_TRACE(c.screenWidth);
    h::VirtualDesktop screen;
    screen.screenWidth = c.screenWidth;
    screen.screenHeight = c.screenHeight;
    start(screen);
    h::then([&] {
      RECT r = h::screenRect(MainWindow);
      EXPECT_EQ(r.left, c.x);
      EXPECT_EQ(r.top, c.y);
      EXPECT_EQ(r.right - r.left, 622);
      EXPECT_EQ(r.bottom - r.top, 321);
      RECT client;
      GetClientRect(MainWindow, &client);
      // A client area as large as the window means no frame and no caption, so the controls'
      // offsets from the window's corner, measured below, are also their client coordinates.
      EXPECT_EQ(client.right, 622);
      EXPECT_EQ(client.bottom, 321);

      struct Control {
        HWND window;
        POINT at;
        int16_t width, height;
      };
      for (const Control& k :
           {Control{entry(), kEntryAt, 80, 25}, Control{plot(), kPlotAt, 80, 25},
            Control{closeButton(), kCloseAt, 80, 25}, Control{chart(), kChartAt, 256, 220}}) {
        ASSERT_TRUE(IsWindow(k.window));
        RECT s = h::screenRect(k.window);
        EXPECT_EQ(s.left - r.left, k.at.x);
        EXPECT_EQ(s.top - r.top, k.at.y);
        EXPECT_EQ(s.right - s.left, k.width);
        EXPECT_EQ(s.bottom - s.top, k.height);
      }
      EXPECT_EQ(GetFocus(), entry());
      EXPECT_EQ(GetWindowTextLength(entry()), 0);
      EXPECT_EQ(GetSysModalWindow(), MainWindow);
      EXPECT_EQ(h::desktopTitle(MainWindow), "Tavrin");
      EXPECT_EQ(ShownCount, 0);
      closeProgram();
    });
    EXPECT_EQ(run(), 0);
    // Checked once WinMain has returned: by then the windows must be destroyed and the picture
    // freed.
    EXPECT_EQ(tavrin::testing::liveWindows(), 0);
    EXPECT_EQ(BackgroundPicture.handle, nullptr);
    session_.reset();
  }
}

TEST_F(App, JudgesEntries) {
  struct Case {
    const char* text;
    bool accepted;
    int16_t percent;
  };
  // The edges of the rule: digits alone, at most eight characters, a value up to 99, and nothing
  // at all counts as 0. "00000099" passes with eight characters where "000000005" fails with nine,
  // though its value is small. "65536" would be 0 if cut to 16 bits and "4294967395" is 2^32 + 99,
  // which would be 99 if cut to 32, so both catch a value that wraps round.
  const Case cases[] = {
      {"", true, 0},           {"0", true, 0},           {"007", true, 7},
      {"50", true, 50},        {"99", true, 99},         {"00000099", true, 99},
      {"100", false, 0},       {"65536", false, 0},      {"9999999", false, 0},
      {"000000005", false, 0}, {"-1", false, 0},         {"5.5", false, 0},
      {"abc", false, 0},       {" 5", false, 0},         {"5 ", false, 0},
      {"\xE9", false, 0},      {"4294967395", false, 0}, {"99999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("entry \"") + c.text + "\"");
    start();
    // Set after start(), which puts 0 there. With -1 in place, a refused entry can be seen to
    // leave the value alone, and an accepted "" or "0" can be seen to have written its 0.
    EnteredPercent = -1;
    h::then([&] { enter(c.text); });
    h::then([&] {
      HWND box = rangeErrorBox();
      EXPECT_EQ(box != nullptr, !c.accepted);
      if (c.accepted) {
        EXPECT_EQ(EnteredPercent, c.percent);
        EXPECT_EQ(ShownCount, 1);
      } else {
        EXPECT_EQ(EnteredPercent, -1);
        EXPECT_EQ(ShownCount, 0);
        // The box has to be dismissed before the next step, which expects it gone and clicks Close
        // in the main window.
        h::pressKey(VK_RETURN);
      }
    });
    h::then([&] {
      EXPECT_EQ(rangeErrorBox(), nullptr);
      closeProgram();
    });
    EXPECT_EQ(run(), 0);
    session_.reset();
  }
}

// Goes through the mouse and the keyboard, where enter() sets the text directly: the click gives
// the entry the focus and the characters arrive as typed.
TEST_F(App, TypedEntryRunsTheExperiment) {
  start();
  h::then([] {
    h::clickWindow(entry());
    h::typeText("50");
    h::clickWindow(plot());
  });
  h::then([] {
    EXPECT_EQ(rangeErrorBox(), nullptr);
    EXPECT_EQ(EnteredPercent, 50);
    EXPECT_EQ(ShownCount, 1);
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
}

TEST_F(App, AnimatesTheCurveOfTheExperimentSeededByTheTick) {
  start();
  Image complete;
  h::at(kPlotTick, [] { enter("50"); });
  // Each tick plots one more generation; the 69th completes the curve.
  h::at(kPlotTick + kPeriod * 35 + 1, [] { EXPECT_EQ(ShownCount, 36); });
  // One tick before the last point is due: 1000 + 85 * 69 = 6865, so at 6864 there are still 69
  // points.
  h::at(kPlotTick + kPeriod * 69 - 1, [] { EXPECT_EQ(ShownCount, 69); });
  h::at(kPlotTick + kPeriod * 69 + 1, [&] {
    EXPECT_EQ(ShownCount, 70);
    // The timer outlives the last point by one period: it is the tick after the complete curve
    // that finds nothing left to plot and stops it.
    EXPECT_TRUE(h::timerActive(MainWindow, 0));
    complete = h::snapshotWindow(chart());
  });
  // The next tick stops the timer.
  h::at(kPlotTick + kPeriod * 70 + 1, [] {
    EXPECT_EQ(ShownCount, 70);
    EXPECT_FALSE(h::timerActive(MainWindow, 0));
    closeProgram();
  });
  EXPECT_EQ(run(), 0);

  float expected[kGenerationCount];
  // Repeats the program's own run: the generator is seeded with the low 16 bits of the tick at
  // which Plot was taken, then the experiment is called with the same arguments. Seeding must come
  // first, and the means are compared exactly, without a tolerance.
  SeedRandom(kPlotTick & 0xFFFF);
  RunExperiment(expected, 13, 0, 50);
  for (int g = 0; g < kGenerationCount; ++g) EXPECT_EQ(MeanFitnessSeries[g], expected[g]) << g;

  // Every segment starts at its generation's point; the last one ends short of its point.
  for (int g = 0; g < kGenerationCount - 1; ++g) {
    // The chart's scale worked out independently. Generation 35 gives 191 / 70 * 35 = 95.5, cut to
    // 95, so x is 132; a mean of 0.5 gives 82.5, cut to 82, so y is 103. Both products are
    // truncated, not rounded, and a rounded one would look a pixel away.
    int x = 37 + int(std::trunc(191.0 / 70.0 * g));
    int y = 185 - int(std::trunc(165.0 * double(expected[g])));
    EXPECT_EQ(complete.at(x, y), kRed) << "generation " << g << " at " << x << "," << y;
  }
}

TEST_F(App, SecondPlotRestartsTheAnimationWithANewSeries) {
  start();
  float first[kGenerationCount];
  h::at(kPlotTick, [] { enter("0"); });
  h::at(kPlotTick + kPeriod * 10 + 1, [&] {
    EXPECT_EQ(ShownCount, 11);
    // Kept now because the second plot writes its means over the same array.
    std::copy(std::begin(MeanFitnessSeries), std::end(MeanFitnessSeries), first);
    enter("99");
  });
  h::then([] { EXPECT_EQ(ShownCount, 1); });
  // One timer, not two: one point per period after the restart.
  h::after(kPeriod * 3, [] { EXPECT_EQ(ShownCount, 4); });
  h::then([&] {
    float expected[kGenerationCount];
    // The new seed is the tick of the second click, 1000 + 850 + 1 = 1851, not the tick of the
    // first plot.
    SeedRandom((kPlotTick + kPeriod * 10 + 1) & 0xFFFF);
    RunExperiment(expected, 22, 0, 99);
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), MeanFitnessSeries));
    // Guards the comparison above: had the second plot left the old series standing, this would
    // tell.
    EXPECT_FALSE(std::equal(std::begin(first), std::end(first), MeanFitnessSeries));
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
}

TEST_F(App, APressOnCloseLetGoOutsideWhileTheExperimentRunsClosesNothing) {
  start();
  h::at(kPlotTick, [] {
    SetWindowText(entry(), "50");
    h::clickWindow(plot());
    // Arrives before the program has taken the click on Plot, let alone run the experiment.
    RECT c = h::screenRect(closeButton()), main = h::screenRect(MainWindow);
    int x = (c.left + c.right) / 2, y = (c.top + c.bottom) / 2;
    // Pressed on the middle of Close and let go 20 pixels below the main window. A button acts
    // when it is let go over itself, so this must count as no click, even though the events wait
    // while the experiment keeps the program busy.
    h::mouseDown(x, y);
    h::mouseMove(x, main.bottom + 20);
    h::mouseUp(x, main.bottom + 20);
  });
  h::then([] {
    ASSERT_TRUE(IsWindow(MainWindow));
    EXPECT_EQ(ShownCount, 1);
    // A capture left behind would send later mouse input to Close wherever the pointer is.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(h::snapshotWindow(closeButton()).at(10, 1), tavrin::testing::rgb(255, 255, 255))
        << "Close is up again";
  });
  // One more point after a period shows that the stray press did not disturb the animation's timer
  // either.
  h::after(kPeriod, [] {
    EXPECT_EQ(ShownCount, 2);
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
}

TEST_F(App, AnimationGoesOnBehindTheRangeErrorBoxAndRepaintsWhenUncovered) {
  start();
  Image before;
  RECT box{};
  h::at(kPlotTick, [] { enter("50"); });
  h::at(kPlotTick + kPeriod * 20 + 1, [] {
    SetWindowText(entry(), "abc");
    h::clickWindow(plot());
  });
  h::then([&] {
    ASSERT_NE(rangeErrorBox(), nullptr);
    EXPECT_EQ(h::desktopTitle(rangeErrorBox()), "Range Error");
    EXPECT_EQ(ShownCount, 21);
    // The box lies over the chart, where the animation goes on.
    GetWindowRect(rangeErrorBox(), &box);
    RECT chartRect, covered;
    GetWindowRect(chart(), &chartRect);
    EXPECT_TRUE(IntersectRect(&covered, &box, &chartRect));
  });
  // The box runs its own message loop while it is open; five periods later the main window's timer
  // must have been served five times, 21 + 5 = 26.
  h::after(kPeriod * 5, [&] {
    EXPECT_EQ(ShownCount, 26);  // five more points while the box was open
    ASSERT_NE(rangeErrorBox(), nullptr);
    h::pressKey(VK_RETURN);
  });
  h::then([&] {
    EXPECT_EQ(rangeErrorBox(), nullptr);
    // Taken before the repaint is asked for, so it holds what closing the box alone brought back.
    before = h::snapshotWindow(MainWindow);
    // Repaint everything from scratch and compare: what the uncovering repainted must
    // be the full picture, texts, axes and all points shown so far.
    InvalidateRect(MainWindow, nullptr, TRUE);
    // Carries out the pending paint inside this step; without it the second snapshot would be
    // taken before the repaint and prove nothing.
    h::runUntilIdle();
    EXPECT_EQ(before.pixels, h::snapshotWindow(MainWindow).pixels);
  });
  h::after(kPeriod, [] {
    EXPECT_EQ(ShownCount, 27);
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
}

// What a screen reader is told the windows show: the entry's text as it is typed, the
// generation the chart has reached and its mean, and the range-error box above the rest.
TEST_F(App, SaysInWordsWhatItShows) {
  using Kind = tavrin::platform::ShownText::Kind;
  using Line = tavrin::platform::ShownText;
  start();
  // Each line is a kind, its words and whether it has the focus. The flag moves in this test from
  // the entry to Plot when Plot is clicked, and to OK while the box is open.
  const auto shown = [] { return h::backend().shownText(); };
  const Line plotButton{Kind::Button, "Plot", false}, closeButton{Kind::Button, "Close", false};
  // The chart's words for generation g, worked out from the series the run left.
  const auto reached = [](int g) {
    char mean[16];
    std::snprintf(mean, sizeof mean, "%.3f", double(MeanFitnessSeries[g]));
    return Line{Kind::Description, "Generation " + std::to_string(g) + ", mean fitness " + mean,
                false};
  };
  h::at(kPlotTick, [&] {
    EXPECT_EQ(shown(),
              (std::vector<Line>{
                  {Kind::Window, "", false}, {Kind::Entry, "", true}, plotButton, closeButton}))
        << "the main window has no caption, and the chart nothing to say before a plot";
    h::typeText("50");
  });
  h::then([&] {
    EXPECT_EQ(shown().at(1), (Line{Kind::Entry, "50", true}));
    h::clickWindow(plot());
  });
  h::after(kPeriod * 10 + 1, [&] {
    ASSERT_EQ(ShownCount, 11);
    EXPECT_EQ(shown().back(), reached(10));
  });
  h::at(kPlotTick + kPeriod * 70 + 1, [&] {
    ASSERT_EQ(ShownCount, 70);
    EXPECT_EQ(shown(), (std::vector<Line>{{Kind::Window, "", false},
                                          {Kind::Entry, "50", false},
                                          {Kind::Button, "Plot", true},
                                          closeButton,
                                          reached(69)}));
    // The entry still holds "50", and typing adds to it: the box is provoked by "50abc", which is
    // also what the words must show for the entry behind it.
    h::clickWindow(entry());
    h::typeText("abc");
    h::clickWindow(plot());
  });
  h::then([&] {
    ASSERT_NE(rangeErrorBox(), nullptr);
    EXPECT_EQ(shown(),
              (std::vector<Line>{{Kind::Window, "Range Error", false},
                                 {Kind::Text, "Please enter a value between 0 and 99", false},
                                 {Kind::Button, "OK", true},
                                 {Kind::Window, "", false},
                                 {Kind::Entry, "50abc", false},
                                 plotButton,
                                 closeButton,
                                 reached(69)}));
    h::pressKey(VK_RETURN);
  });
  h::then([&] {
    EXPECT_EQ(shown().at(0), (Line{Kind::Window, "", false}))
        << "the box is gone from the words too";
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
}

// Whether the chart shows "Please Wait" alone, black on white, centred in it.
bool showsPleaseWait(const Image& chartImage, DWORD textExtent) {
  constexpr uint32_t kWhite = tavrin::testing::rgb(255, 255, 255);
  // A single pixel of another colour rules the frame out, so a chart that still has any of the red
  // curve in it does not pass.
  for (uint32_t p : chartImage.pixels)
    if (p != kWhite && p != 0) return false;
  RECT ink = tavrin::testing::inkBox(chartImage, tavrin::testing::whole(chartImage), kWhite);
  // An all-white chart has an empty ink box, and it shows no text either.
  if (ink.right <= ink.left) return false;
  // The text's cell, centred both ways, holds all of the ink, which is centred across
  // it to within the glyphs' side bearings.
  int width = LOWORD(textExtent), height = HIWORD(textExtent);
  // The extent packs the width in the low word and the height in the high one. In a chart of 256
  // by 220, a text of 80 by 16 would have its cell at left 88, top 102.
  int left = (chartImage.width - width) / 2, top = (chartImage.height - height) / 2;
  bool inCell =
      ink.left >= left && ink.right <= left + width && ink.top >= top && ink.bottom <= top + height;
  // The left and right margins may differ by 3 pixels, and the ink must reach nearly the full
  // width of the cell, which keeps a text drawn in part from passing.
  return inCell && std::abs(ink.left - (chartImage.width - ink.right)) <= 3 &&
         ink.right - ink.left >= width - 4;
}

TEST_F(App, PleaseWaitIsOnTheScreenWhileTheExperimentRuns) {
  struct Case {
    const char* name;
    bool bySpace;
    bool secondPlot;
  };
  // Plot is pressed by mouse and by the space bar, each on an empty chart and on one that already
  // shows 11 points of an earlier curve. In the second pair the text has to replace that curve.
  for (const Case& c : {Case{"click", false, false}, Case{"Space", true, false},
                        Case{"second click", false, true}, Case{"second Space", true, true}}) {
    SCOPED_TRACE(c.name);
    start();
    std::vector<Image> frames;  // the chart in every frame presented from the Plot on
    DWORD extent = 0;
    // Hides the fixture's plot() inside this test, which is why the button is spelled App::plot()
    // below. The text is measured in the chart's own DC for showsPleaseWait, and recording starts
    // just before Plot is pressed.
    auto plot = [&] {
      HDC dc = GetDC(chart());
      extent = GetTextExtent(dc, "Please Wait", 11);
      ReleaseDC(chart(), dc);
      SetWindowText(entry(), "50");
      frames.clear();
      h::onPresent([&](const RECT&) { frames.push_back(h::snapshotWindow(chart())); });
      if (c.bySpace) {
        SetFocus(App::plot());
        h::pressKey(VK_SPACE);
      } else {
        h::clickWindow(App::plot());
      }
    };
    if (c.secondPlot) {
      h::at(kPlotTick, [] { enter("0"); });
      h::at(kPlotTick + kPeriod * 10 + 1, plot);
    } else {
      h::at(kPlotTick, plot);
    }
    h::then([&] {
      // Stops the recording before the checks; closing the program would otherwise add frames
      // after the axes.
      h::onPresent({});
      ASSERT_EQ(ShownCount, 1);
      // The last frame with the text is the one the experiment ran behind: the chart's
      // next change on the screen is the experiment's axes.
      auto last = std::find_if(frames.rbegin(), frames.rend(),
                               [&](const Image& f) { return showsPleaseWait(f, extent); });
      ASSERT_NE(last, frames.rend()) << "no frame showed Please Wait";
      // With ShownCount at 1 no segment has been drawn yet, so the chart now holds the bare axes.
      Image axes = h::snapshotWindow(chart());
      ASSERT_NE(last, frames.rbegin()) << "the axes were never presented";
      // Walks from the newest frame back to the last one with the text. Each of these must already
      // be the finished axes: a blank or half-drawn chart in between would be a visible flicker.
      for (auto later = frames.rbegin(); later != last; ++later)
        EXPECT_EQ(later->pixels, axes.pixels) << "a frame between the text and the axes";
      closeProgram();
    });
    EXPECT_EQ(run(), 0);
    session_.reset();
  }
}

// The segment from one generation's point to the next as LineTo draws it alone into a
// chart of that size: the rectangle its red pixels cover, in chart coordinates.
RECT segmentBox(int generation, int16_t chartWidth, int16_t chartHeight) {
  // The same scale as in the test of the whole curve. It reads MeanFitnessSeries, so the box is
  // right for as long as the run's series stands there, and generation must be at least 1 to have
  // a point before it.
  auto point = [](int g) {
    return POINT{int16_t(37 + int(std::trunc(191.0 / 70.0 * g))),
                 int16_t(185 - int(std::trunc(165.0 * double(MeanFitnessSeries[g]))))};
  };
  HDC dc = tavrin::testing::CreateTestDc(chartWidth, chartHeight, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  POINT from = point(generation - 1), to = point(generation);
  MoveTo(dc, from.x, from.y);
  LineTo(dc, to.x, to.y);
  // The old pen goes back in first, because GDI does not delete a pen that is still selected into
  // a DC.
  SelectObject(dc, old);
  DeleteObject(pen);
  const Image image = tavrin::testing::TestDcImage(dc);
  RECT box = tavrin::testing::inkBox(image, tavrin::testing::whole(image),
                                     tavrin::testing::rgb(255, 255, 255));
  tavrin::testing::DeleteTestDc(dc);
  return box;
}

// Records the area and the tick of each presentation and, after the run, compares them one by one
// with segmentBox(). A full repaint halfway and at the end shows that presenting so little still
// leaves the right screen.
TEST_F(App, EachTickPresentsOnlyItsSegment) {
  start();
  struct Presented {
    uint32_t tick;
    RECT area;
  };
  std::vector<Presented> presented;
  // The screen as it is, against the screen after a repaint of everything from scratch.
  auto expectScreenEqualsFullRepaint = [] {
    Image shown = h::snapshotScreen();
    InvalidateRect(MainWindow, nullptr, TRUE);
    h::runUntilIdle();
    EXPECT_EQ(shown.pixels, h::snapshotScreen().pixels);
  };
  RECT c{};  // the chart on the screen
  h::at(kPlotTick, [] { enter("50"); });
  // Tick 1042, between the plot at 1000 and the first timer tick at 1085, so that the frames of
  // the plot itself stay out of the record.
  h::at(kPlotTick + kPeriod / 2, [&] {
    c = h::screenRect(chart());
    h::onPresent([&](const RECT& area) { presented.push_back({h::now(), area}); });
  });
  h::at(kPlotTick + kPeriod * 35 + 1, [&] {
    // Recording pauses for the full repaint, whose presentations would otherwise be counted among
    // the segments, and resumes after it.
    h::onPresent({});
    expectScreenEqualsFullRepaint();
    h::onPresent([&](const RECT& area) { presented.push_back({h::now(), area}); });
  });
  h::at(kPlotTick + kPeriod * 70 + 1, [&] {
    h::onPresent({});
    EXPECT_EQ(ShownCount, kGenerationCount);
    expectScreenEqualsFullRepaint();
    closeProgram();
  });
  EXPECT_EQ(run(), 0);

  // 70 points make 69 segments. The tick that stops the timer falls within the recording as well
  // and must present nothing.
  ASSERT_EQ(presented.size(), size_t(kGenerationCount - 1));
  for (int g = 1; g < kGenerationCount; ++g) {
    SCOPED_TRACE("generation " + std::to_string(g));
    const Presented& p = presented[size_t(g - 1)];
    EXPECT_EQ(p.tick, kPlotTick + kPeriod * uint32_t(g));
    RECT box = segmentBox(g, int16_t(c.right - c.left), int16_t(c.bottom - c.top));
    // segmentBox() answers in chart coordinates while presented areas are in screen coordinates,
    // so the box is moved by the chart's corner.
    OffsetRect(&box, c.left, c.top);
    EXPECT_EQ(p.area.left, box.left);
    EXPECT_EQ(p.area.top, box.top);
    EXPECT_EQ(p.area.right, box.right);
    EXPECT_EQ(p.area.bottom, box.bottom);
  }
}

TEST_F(App, LooksRight) {
  start();
  h::then([] { tavrin::testing::expectMatchesGolden(h::snapshotScreen(), "app_idle"); });
  h::at(kPlotTick, [] { enter("50"); });
  // One tick past point 34, so the picture has 35 of the 70 points.
  h::at(kPlotTick + kPeriod * 34 + 1,
        [] { tavrin::testing::expectMatchesGolden(h::snapshotScreen(), "app_mid_animation"); });
  h::at(kPlotTick + kPeriod * 70 + 1, [] {
    tavrin::testing::expectMatchesGolden(h::snapshotScreen(), "app_complete");
    SetWindowText(entry(), "100");
    h::clickWindow(plot());
  });
  h::then([] {
    tavrin::testing::expectMatchesGolden(h::snapshotScreen(), "app_range_error");
    h::pressKey(VK_RETURN);
  });
  h::then(closeProgram);
  EXPECT_EQ(run(), 0);
}

// Alt+F4 as the keyboard sends it: Alt down, F4 down and up, Alt up.
void altF4() {
  h::keyDown(VK_MENU);
  h::pressKey(VK_F4);
  h::keyUp(VK_MENU);
}

TEST_F(App, AltF4ClosesTheRangeErrorBoxThenTheProgram) {
  start();
  h::then([] { enter("abc"); });
  h::then([] {
    ASSERT_NE(rangeErrorBox(), nullptr);
    altF4();
  });
  h::then([] {
    EXPECT_EQ(rangeErrorBox(), nullptr);
    ASSERT_TRUE(IsWindow(MainWindow));
    // Alt is up again: F4 alone, and typing, do what they always do.
    h::pressKey(VK_F4);
    h::clickWindow(entry());
    h::typeText("7");
  });
  h::then([] {
    ASSERT_TRUE(IsWindow(MainWindow));
    // "abc" and the new "7" make four characters. Were Alt still taken to be down, the F4 before
    // would have closed the window and the 7 would not have reached the entry.
    EXPECT_EQ(GetWindowTextLength(entry()), 4);
    altF4();
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(tavrin::testing::liveWindows(), 0);
}

TEST_F(App, MissingPictureIsReportedAndEndsWithStatusOne) {
  fs::path dir = scratchDir("missing");
  fs::create_directories(dir);
  // A folder of the same name may remain from an earlier process with the same id, and a picture
  // in it would let the start succeed.
  fs::remove(dir / "BKGND.BMP");
  // Just the folder of this path matters: nothing named tavrin needs to exist there.
  start({.moduleFileName = (dir / "tavrin").string()});
  ::testing::internal::CaptureStderr();
  // No steps are queued, because the start must fail before there is a window to act on.
  EXPECT_EQ(run(), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find((dir / "BKGND.BMP").string()), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(tavrin::testing::liveWindows(), 0);
  EXPECT_EQ(BackgroundPicture.handle, nullptr);
  fs::remove_all(dir);
}

// A path that is no file ends the start at once, with a line that says what it is; a FIFO
// must not hold the start up waiting for a writer.
TEST_F(App, APictureThatIsNoFileIsNamedForWhatItIs) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  // Each case makes something at the picture's path that exists but is no regular file, along with
  // the words the error line must use for it.
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); },
       "it is a directory, not a file"},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is a named pipe (FIFO), not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = scratchDir(c.name);
    fs::create_directories(dir);
    c.make(dir / "BKGND.BMP");
    start({.moduleFileName = (dir / "tavrin").string()});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tavrin: cannot load the background picture " + (dir / "BKGND.BMP").string() +
                       ": " + c.says + "\n");
    EXPECT_EQ(tavrin::testing::liveWindows(), 0);
    session_.reset();
    fs::remove_all(dir);
  }
}

// A picture that is read but cannot be shown still starts the program, and one line tells
// why its window is blank.
TEST_F(App, APictureThatCannotBeShownIsReportedAndTheProgramRuns) {
  fs::path dir = scratchDir("refused");
  fs::create_directories(dir);
  // A bitmap made by hand: a file header of 14 bytes, an info header of 40 and 64 bytes for
  // pixels, more than the 4 * 4 * 2 = 32 that the picture needs. Fields not set below stay zero.
  std::vector<uint8_t> bytes(14 + 40 + 64, 0);
  // Writes the low n bytes of v, lowest first, as the BMP format stores them whatever the host's
  // byte order: put(28, 16, 2) writes 16 and then 0.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 'B' | 'M' << 8, 2);
  put(14, 40, 4);
  put(18, 4, 4);  // 4 × 4 pixels
  put(22, 4, 4);
  put(26, 1, 2);
  put(28, 16, 2);  // of 16 bits: not a depth the output calls draw
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the program reads it.
  std::ofstream(dir / "BKGND.BMP", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  start({.moduleFileName = (dir / "tavrin").string()});
  ::testing::internal::CaptureStderr();
  h::then([] {
    EXPECT_TRUE(IsWindow(MainWindow));
    closeProgram();
  });
  // Status 0, unlike a picture that cannot be loaded, which ends the start with 1.
  EXPECT_EQ(run(), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "tavrin: cannot show the background picture " + (dir / "BKGND.BMP").string() +
                     ": 16 bits per pixel are not supported (1, 4, 8 or 24)\n");
  fs::remove_all(dir);
}

TEST_F(App, FindsItsPictureInADirectoryOfAnyLength) {
  // The top folder is kept apart from the deepest one, so that the clean-up removes the whole
  // nest. Six names of 60 letters with their separators add 366 characters, and the assertion
  // below holds the length above 300 wherever the temporary folder is.
  fs::path top = scratchDir("long"), dir = top;
  for (int i = 0; i < 6; ++i) dir /= std::string(60, char('a' + i));
  fs::create_directories(dir);
  ASSERT_GT(dir.string().size(), 300u);
  fs::copy_file(TAVRIN_BIN_DIR "/BKGND.BMP", dir / "BKGND.BMP",
                fs::copy_options::overwrite_existing);
  start({.moduleFileName = (dir / "tavrin").string()});
  h::then([] {
    EXPECT_NE(MainWindow, nullptr);
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
  fs::remove_all(top);
}

TEST_F(App, SecondStartRaisesTheRunningWindowAndEnds) {
  h::VirtualDesktop secondStart;
  secondStart.anotherInstanceRunning = true;
  start(secondStart);
  // Returns without any step queued: the second start asks the running window to come forward and
  // ends before it makes a window or loads the picture.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(h::raiseRequestsSent(), 1);
  EXPECT_EQ(tavrin::testing::liveWindows(), 0);
  EXPECT_EQ(BackgroundPicture.handle, nullptr);
}

TEST_F(App, PaintingLeaksNoObjects) {
  start();
  // A count that cannot occur, so that the comparison fails if the step that takes the real one
  // has not run.
  int objects = -1;
  // Counted with the window up and nothing plotted yet. After a whole animation and a full repaint
  // the number must be the same, so a pen or DC lost on each tick would show up many times over.
  h::then([&] { objects = tavrin::testing::liveGdiObjects(); });
  h::at(kPlotTick, [] { enter("50"); });
  h::at(kPlotTick + kPeriod * 70 + 1, [&] {
    InvalidateRect(MainWindow, nullptr, TRUE);
    h::runUntilIdle();
    EXPECT_EQ(tavrin::testing::liveGdiObjects(), objects);
    closeProgram();
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(tavrin::testing::liveGdiObjects(), 0);
}

}  // namespace
