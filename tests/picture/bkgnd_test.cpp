// The generated background picture: the file the build writes, read and painted the way the
// program does it, light and quiet where the window puts its texts and controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bkgnd.h"
#include "picture/dib_image.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin::bkgnd;

std::vector<uint8_t> builtFile() {
  std::ifstream in(TAVRIN_BKGND_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t dwordAt(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
         uint32_t(f[at + 3]) << 24;
}

int channel(uint32_t p, int c) { return int((p >> (16 - 8 * c)) & 0xFF); }

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(uint32_t p) {
  double sum = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int c = 0; c < 3; ++c) {
    const double v = channel(p, c) / 255.0;
    sum += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// The largest step in any channel between two neighbouring pixels inside the area: a soft
// wash changes by a few units at most, the edge of a line or a glyph by ten and more.
int largestStep(const IndexedImage& image, Area a) {
  int step = 0;
  for (int y = a.top; y < a.bottom; ++y) {
    for (int x = a.left; x < a.right; ++x) {
      const uint32_t p = image.colorAt(x, y);
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        if (nx >= a.right || ny >= a.bottom) continue;
        const uint32_t q = image.colorAt(nx, ny);
        for (int c = 0; c < 3; ++c) step = std::max(step, std::abs(channel(p, c) - channel(q, c)));
      }
    }
  }
  return step;
}

class BkgndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { picture_ = new IndexedImage(makeBackground()); }
  static void TearDownTestSuite() { delete picture_; }
  static const IndexedImage& picture() { return *picture_; }

 private:
  static inline IndexedImage* picture_ = nullptr;
};

TEST_F(BkgndTest, BuildWritesTheSameBytesEveryTime) {
  const std::vector<uint8_t> file = builtFile();
  ASSERT_FALSE(file.empty()) << TAVRIN_BKGND_FILE << " is missing";
  EXPECT_TRUE(file == encodeBmp(picture()));
  EXPECT_TRUE(encodeBmp(makeBackground()) == encodeBmp(picture()));
}

TEST_F(BkgndTest, IsAnEightBitPictureOfTheWindowsSizeWithItsOwnColors) {
  const std::vector<uint8_t> f = builtFile();
  ASSERT_GE(f.size(), 54u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(dwordAt(f, 2), f.size());
  EXPECT_EQ(dwordAt(f, 10), 14u + 40 + 256 * 4);  // pixels right after the colour table
  EXPECT_EQ(dwordAt(f, 14), 40u);
  EXPECT_EQ(dwordAt(f, 18), 622u);
  EXPECT_EQ(dwordAt(f, 22), 321u);
  EXPECT_EQ(f[28] | f[29] << 8, 8);
  EXPECT_EQ(dwordAt(f, 30), 0u);  // BI_RGB
  EXPECT_EQ(dwordAt(f, 46), 0u);  // all 256 colours
  EXPECT_EQ(f.size(), 14u + 40 + 1024 + 624 * 321);
  // Its own colours, not a fixed system palette: the table holds distinct pale tones.
  std::vector<uint32_t> table;
  for (size_t i = 0; i < 256; ++i) table.push_back(dwordAt(f, 54 + 4 * i) & 0xFFFFFF);
  std::sort(table.begin(), table.end());
  EXPECT_GT(std::unique(table.begin(), table.end()) - table.begin(), 200);
}

TEST_F(BkgndTest, PaintsThroughDibImageExactlyAsGenerated) {
  const int gdiObjects = tavrin::testing::liveGdiObjects();
  DibImage dib;
  ASSERT_EQ(dib.Load(TAVRIN_BKGND_FILE), 1);
  ASSERT_EQ(dib.Lock(), 1);
  EXPECT_EQ(dib.NumColors(), 256);
  dib.Unlock();
  const HPALETTE palette = dib.BuildPalette();
  ASSERT_NE(palette, nullptr);

  const HDC dc = tavrin::testing::CreateTestDc(kWidth, kHeight, RGB(255, 0, 255));
  EXPECT_EQ(dib.Paint(dc, nullptr, nullptr, palette), kHeight);
  const tavrin::testing::Image shown = tavrin::testing::TestDcImage(dc);
  tavrin::testing::DeleteTestDc(dc);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(tavrin::testing::liveGdiObjects(), gdiObjects);

  ASSERT_EQ(shown.width, kWidth);
  ASSERT_EQ(shown.height, kHeight);
  long differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) differing += shown.at(x, y) != picture().colorAt(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(BkgndTest, LightAndCalmBehindTheInstructionTexts) {
  double darkest = 1, lightest = 0;
  for (int y = kTextArea.top; y < kTextArea.bottom; ++y) {
    for (int x = kTextArea.left; x < kTextArea.right; ++x) {
      const double l = luminance(picture().colorAt(x, y));
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  }
  // Black text on the darkest pixel still has a contrast ratio of at least 18 : 1.
  EXPECT_GE((darkest + 0.05) / 0.05, 18.0);
  EXPECT_LE(lightest - darkest, 0.03);
  EXPECT_LE(largestStep(picture(), kTextArea), 2);
}

TEST_F(BkgndTest, QuietBehindTheChartAndTheControls) {
  for (const Area& a : {kChartArea, kEntryArea, kPlotArea, kCloseArea}) {
    SCOPED_TRACE(::testing::Message() << "area at (" << a.left << ", " << a.top << ")");
    EXPECT_LE(largestStep(picture(), a), 4);
  }
}

TEST_F(BkgndTest, CarriesItsMotifsAroundThoseAreas) {
  // Lines and glyphs are there, in the margins the window leaves free.
  EXPECT_GE(largestStep(picture(), Area{0, 0, kWidth, 45}), 20);         // bit strings
  EXPECT_GE(largestStep(picture(), Area{256, 45, 332, 280}), 20);        // the tree
  EXPECT_GE(largestStep(picture(), Area{0, 275, kWidth, kHeight}), 20);  // the helix
}

TEST_F(BkgndTest, ColorReductionStaysCloseToTheFullColorPicture) {
  const RgbImage full = renderBackground();
  double squares = 0;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = full.pixels[size_t(y) * kWidth + size_t(x)], b = picture().colorAt(x, y);
      for (int c = 0; c < 3; ++c) {
        const int d = channel(a, c) - channel(b, c);
        squares += d * d;
        worst = std::max(worst, std::abs(d));
      }
    }
  }
  EXPECT_LE(picture().palette.size(), 256u);
  EXPECT_LE(std::sqrt(squares / (3.0 * kWidth * kHeight)), 1.0);
  EXPECT_LE(worst, 16);
}

TEST_F(BkgndTest, ColorReductionIsExactWhenTheColorsFit) {
  RgbImage small{16, 16, {}};
  for (uint32_t i = 0; i < 256; ++i) small.pixels.push_back((i * 0x9E3779B1u) & 0xFFFFFF);
  const IndexedImage reduced = reduceColors(small);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(reduced.colorAt(x, y), small.pixels[size_t(y) * 16 + size_t(x)]);
}

}  // namespace
