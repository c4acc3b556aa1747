// Golden images: compare, report the first differing pixel, keep both pictures to look at.
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tavrin/geometry.h"
#include "tavrin/headless_backend.h"

namespace tavrin::testing {

namespace {

// Compares a rendered image with a stored PNG, pixel for pixel. expectMatchesGolden either
// rewrites the golden and the font record, when TAVRIN_UPDATE_GOLDEN is 1, or first checks that
// the fonts match that record and only then loads and compares. A mismatch fails the test and
// leaves both pictures beside the test executable.
std::string hex(uint32_t pixel) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", pixel & 0xFFFFFF);
  return buf;
}

std::filesystem::path executableDir() {
  std::error_code ec;
  // The error_code overload does not throw; if the link can't be read, the current directory is
  // used.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// Names may contain folders, and flattening them avoids having to create any: a/b becomes a_b.
std::string flatName(std::string name) {
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

std::filesystem::path fontRecordPath() {
  // goldenPath appends .png, so the extension is replaced to give fonts.txt beside the goldens.
  return std::filesystem::path(goldenPath("fonts")).replace_extension(".txt");
}

std::string recordedFonts() {
  std::FILE* f = std::fopen(fontRecordPath().c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The writer ends the record with a newline, which has to be gone before comparing with the
  // fingerprint.
  return text;
}

}  // namespace

std::string goldenPath(const std::string& name) {
  const char* source = std::getenv("TAVRIN_SOURCE_DIR");
  // An empty variable counts as unset.
  std::filesystem::path root = source && *source ? source : TAVRIN_DEFAULT_SOURCE_DIR;
  return (root / "tests" / "golden" / (name + ".png")).string();
}

void expectMatchesGolden(const Image& image, const std::string& name) {
  std::string path = goldenPath(name);
  const char* update = std::getenv("TAVRIN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    // Comes before the font record is written, since that file needs the golden folder to exist
    // too.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (std::FILE* f = std::fopen(fontRecordPath().c_str(), "wb")) {
      std::string fonts = fontFingerprint() + "\n";
      std::fwrite(fonts.data(), 1, fonts.size(), f);
      std::fclose(f);
    }
    if (!headless::savePng(image, path))
      ADD_FAILURE() << "could not write golden image " << path;
    else
      std::printf("golden image written: %s\n", path.c_str());
    return;
  }
  // Other fonts would change the glyphs without any fault in the drawing, so the comparison is
  // skipped, not failed. GTEST_SKIP returns from this function only.
  if (recordedFonts() != fontFingerprint()) {
    GTEST_SKIP() << "golden image " << name << " not compared: the font files differ from those "
                 << "the goldens were made with (" << fontRecordPath().string()
                 << "); regenerate with TAVRIN_UPDATE_GOLDEN=1 after checking the pictures";
  }
  Image expected;
  if (!headless::loadPng(path, expected)) {
    ADD_FAILURE() << "golden image " << path
                  << " is missing or unreadable; run with TAVRIN_UPDATE_GOLDEN=1 to make it";
    return;
  }
  std::string mismatch;
  // Sizes are compared first because the loops index both images by the dimensions of one.
  if (expected.width != image.width || expected.height != image.height) {
    mismatch = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               ", golden " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  } else {
    // How many differ and where: a shifted glyph and a wrong background read differently.
    long differing = 0;
    tavrin::platform::Rect box;
    std::string first;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y) == expected.at(x, y)) continue;
        if (differing++ == 0)
          first = "first differing pixel at (" + std::to_string(x) + ", " + std::to_string(y) +
                  "): " + hex(image.at(x, y)) + ", golden " + hex(expected.at(x, y));
        // Right and bottom are exclusive: pixel (3, 4) adds {3, 4, 4, 5}, and the message
        // subtracts 1 again.
        box = box.unite({x, y, x + 1, y + 1});
      }
    if (differing > 0)
      mismatch = std::to_string(differing) + " of " +
                 std::to_string(long(image.width) * image.height) + " pixels differ, within (" +
                 std::to_string(box.left) + ", " + std::to_string(box.top) + ")-(" +
                 std::to_string(box.right - 1) + ", " + std::to_string(box.bottom - 1) + "); " +
                 first;
  }
  if (mismatch.empty()) return;
  // The golden itself stays untouched; its copy is saved next to the actual picture.
  auto dir = executableDir();
  std::string actualPath = (dir / (flatName(name) + ".actual.png")).string();
  std::string expectedPath = (dir / (flatName(name) + ".expected.png")).string();
  headless::savePng(image, actualPath);
  headless::savePng(expected, expectedPath);
  ADD_FAILURE() << "image differs from golden " << name << ": " << mismatch
                << "\n  actual:   " << actualPath << "\n  expected: " << expectedPath;
}

}  // namespace tavrin::testing
