// Golden-image comparison: a match passes, a mismatch fails naming the first differing
// pixel and keeps both pictures, a missing golden fails, and updating writes it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"

namespace {

namespace hl = tavrin::headless;
namespace tt = tavrin::testing;

// The image is 4 pixels wide, so the parity of the index is the parity of the column: columns 0
// and 2 are white, 1 and 3 take `odd`. Two checkers with different `odd` colours therefore differ
// in 6 of their 12 pixels.
tt::Image checker(uint32_t odd) {
  tt::Image image;
  image.width = 4;
  image.height = 3;
  for (int i = 0; i < 12; ++i) image.pixels.push_back(i % 2 ? odd : 0xFFFFFF);
  return image;
}

// Goldens of these tests live in a scratch source tree, never in the real one.
class Golden : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TAVRIN_SOURCE_DIR");
    saved = old ? old : "";
    // The process id in the name keeps test processes that run at the same time out of each
    // other's tree.
    root = std::filesystem::temp_directory_path() / ("tavrin_golden_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "tests" / "golden");
    setenv("TAVRIN_SOURCE_DIR", root.c_str(), 1);
    // An update setting inherited from the calling shell would make the comparisons write goldens
    // instead of checking them.
    unsetenv("TAVRIN_UPDATE_GOLDEN");
    recordFonts(tt::fontFingerprint());
  }
  // Opening with "wb" empties the file, so a later call within a test replaces the fingerprint
  // SetUp recorded.
  void recordFonts(const std::string& fingerprint) {
    std::FILE* f = std::fopen((root / "tests" / "golden" / "fonts.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", fingerprint.c_str());
    std::fclose(f);
  }
  void TearDown() override {
    setenv("TAVRIN_SOURCE_DIR", saved.c_str(), 1);
    unsetenv("TAVRIN_UPDATE_GOLDEN");
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  std::string saved;
};

TEST_F(Golden, UpdatingWritesTheGoldenAndThenItMatches) {
  setenv("TAVRIN_UPDATE_GOLDEN", "1", 1);
  tt::expectMatchesGolden(checker(0), "check");
  EXPECT_TRUE(std::filesystem::exists(root / "tests" / "golden" / "check.png"));
  unsetenv("TAVRIN_UPDATE_GOLDEN");
  tt::expectMatchesGolden(checker(0), "check");
}

TEST_F(Golden, AMismatchCountsTheDifferingPixelsBoxesThemAndKeepsBothImages) {
  ASSERT_TRUE(hl::savePng(checker(0), (root / "tests" / "golden" / "pixels.png").string()));
  // Columns 1 and 3 differ in all three rows, 2 × 3 = 6 pixels. Both corners of the reported box
  // are inclusive, so it ends at (3, 2) and not at (4, 3).
  EXPECT_NONFATAL_FAILURE(tt::expectMatchesGolden(checker(0x0000FF), "pixels"),
                          "6 of 12 pixels differ, within (1, 0)-(3, 2); "
                          "first differing pixel at (1, 0): #0000FF, golden #000000");
  // The pictures are kept beside the test executable, outside `root`, so TearDown does not reach
  // them and the test removes them itself.
  auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  tt::Image actual, expected;
  ASSERT_TRUE(hl::loadPng((dir / "pixels.actual.png").string(), actual));
  ASSERT_TRUE(hl::loadPng((dir / "pixels.expected.png").string(), expected));
  EXPECT_EQ(actual.pixels, checker(0x0000FF).pixels);
  EXPECT_EQ(expected.pixels, checker(0).pixels);
  std::filesystem::remove(dir / "pixels.actual.png");
  std::filesystem::remove(dir / "pixels.expected.png");

  tt::Image onePixel = checker(0);
  // Index 2 × 4 + 2 = 10 is column 2 of row 2, a white pixel of the golden. A lone difference
  // gives a box whose two corners coincide.
  onePixel.pixels[2 * 4 + 2] = 0x123456;
  EXPECT_NONFATAL_FAILURE(tt::expectMatchesGolden(onePixel, "pixels"),
                          "1 of 12 pixels differ, within (2, 2)-(2, 2); "
                          "first differing pixel at (2, 2): #123456, golden #FFFFFF");
  std::filesystem::remove(dir / "pixels.actual.png");
  std::filesystem::remove(dir / "pixels.expected.png");
}

TEST_F(Golden, ASizeMismatchFails) {
  ASSERT_TRUE(hl::savePng(checker(0), (root / "tests" / "golden" / "check.png").string()));
  tt::Image wider = checker(0);
  // 6 × 2 is still 12 pixels, so the pixel vectors are equally long and the dimensions alone tell
  // the images apart.
  wider.width = 6;
  wider.height = 2;
  EXPECT_NONFATAL_FAILURE(tt::expectMatchesGolden(wider, "check"), "size 6x2, golden 4x3");
}

TEST_F(Golden, OtherFontFilesSkipTheComparisonInsteadOfFailing) {
  ASSERT_TRUE(hl::savePng(checker(0), (root / "tests" / "golden" / "check.png").string()));
  recordFonts("some other fonts");
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The images differ, so a comparison would have reported a failure; the lone skipped result
    // shows that none was made. The reporter intercepts it, otherwise this test would itself be
    // marked as skipped.
    tt::expectMatchesGolden(checker(0x0000FF), "check");
  }
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("font files differ"),
            std::string::npos);
}

TEST_F(Golden, AMissingGoldenFails) {
  EXPECT_NONFATAL_FAILURE(tt::expectMatchesGolden(checker(0), "absent"), "TAVRIN_UPDATE_GOLDEN=1");
}

}  // namespace
