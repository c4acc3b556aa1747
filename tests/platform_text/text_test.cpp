// Fonts and text: extents, positions of text at a reference point, wrapping, modes.
#include <gtest/gtest.h>
#include "text.h"
using namespace tavrin::platform;
TEST(Smoke, Draws) {
  Framebuffer fb(100, 30, 0xFFFFFF);
  auto f = systemFont();
  ASSERT_TRUE(f);
  drawRun(fb, fb.bounds(), *f, {2, 2}, "Hello", {});
  EXPECT_EQ(f->metrics().height, 16);
}
