// Golden-image comparison for whole-window tests: an image must match
// tests/golden/<name>.png pixel for pixel.
#pragma once

#include <string>

#include "tavrin/testing.h"

namespace tavrin::testing {

// Compares with the golden image; on a mismatch records a test failure naming how many
// pixels differ, the box they lie in (corners included) and the first of them, and writes
// <name>.actual.png and <name>.expected.png beside the test executable. With TAVRIN_UPDATE_GOLDEN=1
// it (re)writes the golden instead. A missing golden is a failure unless updating. When the font
// files in use differ from those the goldens were made with (tests/golden/fonts.txt), the
// comparison is skipped with a message.
void expectMatchesGolden(const Image& image, const std::string& name);

// Where the golden image of that name lives (TAVRIN_SOURCE_DIR/tests/golden/<name>.png).
std::string goldenPath(const std::string& name);

}  // namespace tavrin::testing
