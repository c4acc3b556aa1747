// The core's screen compositor on screens a few pixels wide: stacking, what a moved,
// hidden, resized or destroyed surface leaves behind, and which area it reports changed.
#include <gtest/gtest.h>

#include "tavrin/virtual_screen.h"

namespace {

using tavrin::platform::Framebuffer;
using tavrin::platform::kDesktopPixel;
using tavrin::platform::Point;
using tavrin::platform::Rect;
using tavrin::platform::SurfaceId;
using tavrin::platform::VirtualScreen;

// Each surface has one flat colour, so a composed pixel tells where it came from; kD marks a place
// where no presented pixels show.
constexpr uint32_t kLow = 0x111111, kHigh = 0x222222, kD = kDesktopPixel;

// The screen's pixels row by row, for comparing a whole small screen at once.
std::vector<uint32_t> rows(const VirtualScreen& s) { return s.image().pixels; }

// Two 4 x 2 surfaces on an 8 x 2 screen, overlapping in columns 2 and 3, both shown and
// presented, `high` created last (on top).
struct TwoSurfaces : ::testing::Test {
  // Members are initialised in the order they are declared: the screen must come before the
  // surfaces, and `low` before `high`, because the order of creation decides the stacking.
  VirtualScreen screen{{8, 2}};
  SurfaceId low = screen.create({0, 0, 4, 2});
  // A Rect is left, top, right, bottom, the last two exclusive: {2, 0, 6, 2} covers columns 2 to
  // 5.
  SurfaceId high = screen.create({2, 0, 6, 2});
  void SetUp() override {
    screen.present(low, Framebuffer(4, 2, kLow), {0, 0, 4, 2});
    screen.present(high, Framebuffer(4, 2, kHigh), {0, 0, 4, 2});
    screen.show(low, true);
    screen.show(high, true);
    // Taking the changed area also resets it, so each test sees only what its own calls change.
    screen.takeChanged();
  }
};

TEST_F(TwoSurfaces, TheLastCreatedIsOnTopUntilTheOtherIsRaised) {
  EXPECT_EQ(rows(screen), (std::vector<uint32_t>{kLow, kLow, kHigh, kHigh, kHigh, kHigh, kD, kD,
                                                 kLow, kLow, kHigh, kHigh, kHigh, kHigh, kD, kD}));
  EXPECT_EQ(screen.surfaceAt({3, 1}), high);
  screen.raise(low);
  EXPECT_EQ(screen.image().at(3, 1), kLow);
  EXPECT_EQ(screen.image().at(4, 1), kHigh);
  EXPECT_EQ(screen.surfaceAt({3, 1}), low);
  // Only columns 2 and 3 look different now, but the whole place of the raised surface is
  // reported.
  EXPECT_EQ(screen.takeChanged(), (Rect{0, 0, 4, 2})) << "only the raised surface is recomposed";
  screen.raise(low);  // already on top: nothing to do
  EXPECT_TRUE(screen.takeChanged().empty());
}

TEST_F(TwoSurfaces, WhatASurfaceLeavesUncoveredShowsWhatIsBelow) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain pointer, so a change reaches the screen and
    // the surface only through its arguments.
    void (*change)(VirtualScreen&, SurfaceId high);
    std::vector<uint32_t> row;  // both rows alike
    // One rectangle around the old and the new place, cut to the screen: columns 2 to 5 and 4 to 7
    // together give {2, 0, 8, 2}.
    Rect changed;
  };
  const Case cases[] = {
      {"moved right by two",
       [](VirtualScreen& s, SurfaceId h) {
         s.place(h, {4, 0, 8, 2});
       },
       {kLow, kLow, kLow, kLow, kHigh, kHigh, kHigh, kHigh},
       {2, 0, 8, 2}},
      {"moved off the screen",
       [](VirtualScreen& s, SurfaceId h) {
         // The screen ends at column 8, so nothing of the surface is left on it. Old and new place
         // together span columns 2 to 12, cut to {2, 0, 8, 2}, although columns 6 and 7 were
         // desktop all along.
         s.place(h, {9, 0, 13, 2});
       },
       {kLow, kLow, kLow, kLow, kD, kD, kD, kD},
       {2, 0, 8, 2}},
      {"hidden",
       [](VirtualScreen& s, SurfaceId h) { s.show(h, false); },
       {kLow, kLow, kLow, kLow, kD, kD, kD, kD},
       {2, 0, 6, 2}},
      {"destroyed",
       [](VirtualScreen& s, SurfaceId h) { s.destroy(h); },
       {kLow, kLow, kLow, kLow, kD, kD, kD, kD},
       {2, 0, 6, 2}},
      {"resized, not yet presented",
       [](VirtualScreen& s, SurfaceId h) {
         // The new width of 3 makes the old pixels useless. Until the next present the surface
         // still covers columns 2 to 4 with the desktop colour, so `low` does not show through in
         // columns 2 and 3.
         s.place(h, {2, 0, 5, 2});
       },
       {kLow, kLow, kD, kD, kD, kD, kD, kD},
       {2, 0, 6, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs a new screen, since a change such as destroying the surface cannot be
    // undone for the next one.
    VirtualScreen s{{8, 2}};
    SurfaceId low = s.create({0, 0, 4, 2}), high = s.create({2, 0, 6, 2});
    s.present(low, Framebuffer(4, 2, kLow), {0, 0, 4, 2});
    s.present(high, Framebuffer(4, 2, kHigh), {0, 0, 4, 2});
    s.show(low, true);
    s.show(high, true);
    s.takeChanged();
    c.change(s, high);
    std::vector<uint32_t> both = c.row;
    both.insert(both.end(), c.row.begin(), c.row.end());
    EXPECT_EQ(rows(s), both);
    EXPECT_EQ(s.takeChanged(), c.changed);
  }
}

TEST_F(TwoSurfaces, OnlyTheDirtyPartOfAPresentShowsAndIsReported) {
  Framebuffer next(4, 2, 0x333333);
  // present() answers in the surface's own coordinates, takeChanged() in the screen's. With the
  // surface at (2, 0), {1, 1, 2, 2} becomes {3, 1, 4, 2}.
  EXPECT_EQ(screen.present(high, next, {1, 1, 2, 2}), (Rect{1, 1, 2, 2}));
  EXPECT_EQ(screen.takeChanged(), (Rect{3, 1, 4, 2}));
  EXPECT_EQ(screen.image().at(3, 1), 0x333333u);
  EXPECT_EQ(screen.image().at(2, 1), kHigh) << "outside the dirty rectangle";
  // Presented while below another: kept, and shown once it comes up.
  screen.present(low, Framebuffer(4, 2, 0x444444), {0, 0, 4, 2});
  EXPECT_EQ(screen.image().at(3, 0), kHigh);
  EXPECT_EQ(screen.image().at(0, 0), 0x444444u);
  screen.raise(low);
  EXPECT_EQ(screen.image().at(3, 0), 0x444444u);
}

TEST(VirtualScreen, ABandOfWholeRowsShowsThoseRowsOnly) {
  VirtualScreen s{{3, 4}};
  SurfaceId w = s.create({0, 0, 3, 4});
  s.show(w, true);
  s.present(w, Framebuffer(3, 4, kLow), {0, 0, 3, 4});
  Framebuffer next(3, 4);
  // Each pixel names its row and column, 0x201 being row 2, column 1, so a shifted or swapped row
  // would be noticed.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) next.row(y)[x] = uint32_t(0x100 * y + x);
  // Rows 0 and 3 of `next` differ from kLow as well, so copying more than the band would show.
  EXPECT_EQ(s.present(w, next, {0, 1, 3, 3}), (Rect{0, 1, 3, 3}));
  EXPECT_EQ(rows(s), (std::vector<uint32_t>{kLow, kLow, kLow, 0x100, 0x101, 0x102, 0x200, 0x201,
                                            0x202, kLow, kLow, kLow}));
}

TEST(VirtualScreen, HiddenOrNeverPresentedSurfacesShowNothing) {
  VirtualScreen s{{4, 1}};
  SurfaceId under = s.create({0, 0, 4, 1});
  s.present(under, Framebuffer(4, 1, kLow), {0, 0, 4, 1});
  EXPECT_EQ(s.image().at(0, 0), kD) << "not shown yet";
  s.show(under, true);
  SurfaceId blank = s.create({0, 0, 2, 1});
  // Unlike a surface that lost its pixels by a resize, one that never had pixels hides nothing
  // below it.
  s.show(blank, true);
  EXPECT_EQ(rows(s), (std::vector<uint32_t>{kLow, kLow, kLow, kLow})) << "nothing presented";
  // A present of a new size brings all of it, whatever the dirty rectangle says.
  s.present(blank, Framebuffer(2, 1, kHigh), {0, 0, 0, 0});
  EXPECT_EQ(rows(s), (std::vector<uint32_t>{kHigh, kHigh, kLow, kLow}));
  // Surfaces that do not exist (any more) change nothing.
  s.destroy(blank);
  // Destroying a shown surface changes the screen too; that area is taken here so that the check
  // below sees only the calls on the dead id.
  s.takeChanged();
  s.present(blank, Framebuffer(2, 1, 0), {0, 0, 2, 1});
  s.place(blank, {0, 0, 4, 1});
  s.show(blank, true);
  s.raise(blank);
  EXPECT_TRUE(s.takeChanged().empty());
  EXPECT_EQ(rows(s), (std::vector<uint32_t>{kLow, kLow, kLow, kLow}));
  EXPECT_EQ(s.surfaceAt({0, 0}), under);
  EXPECT_EQ(s.surfaceCount(), 1);
}

TEST(VirtualScreen, AnAreaBeyondTheEdgesComposesWhatTheSurfacesHoldThere) {
  VirtualScreen s{{4, 4}};
  SurfaceId w = s.create({2, 2, 6, 6});  // half off the screen
  Framebuffer pixels(4, 4, kLow);
  // The surface's last pixel lies at (5, 5) on the screen, beyond its edge at 4, so only
  // composeArea() can bring it out.
  pixels.row(3)[3] = kHigh;
  s.present(w, pixels, pixels.bounds());
  s.show(w, true);
  const Framebuffer whole = s.composeArea({2, 2, 6, 6});
  EXPECT_EQ(whole.pixels, pixels.pixels);
  EXPECT_EQ(s.image().at(3, 3), kLow);
  // Columns -1 and 0 of row 0: where no surface lies, the desktop colour is given, even outside
  // the screen.
  EXPECT_EQ(s.composeArea({-1, 0, 1, 1}).pixels, (std::vector<uint32_t>{kD, kD}));
  EXPECT_TRUE(s.composeArea({}).pixels.empty());
}

}  // namespace
