// libFuzzer target for DibImage: any bytes as a bitmap file, through Load, BuildPalette,
// WhyUnusable and Paint (whole, a part, stretched), with blocks moving on every unlock.
// Nothing may be left locked, selected or allocated afterwards.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/dib_image.h"
#include "tavrin/testing.h"

namespace {

std::string inputPath;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_picture: %s\n", what);
  std::abort();
}

int16_t wordAt(const uint8_t* data, size_t size, size_t at) {
  return at + 1 < size ? int16_t(data[at] | data[at + 1] << 8) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  inputPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrin-fuzz-picture-" +
              std::to_string(getpid()) + ".bmp";
  std::atexit([] { std::remove(inputPath.c_str()); });
  tavrin::testing::setMoveBlocksOnUnlock(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(inputPath.c_str(), "wb");
  check(f != nullptr, "cannot write the input file");
  check(std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0,
        "cannot write the input file");

  const int blocks = tavrin::testing::liveGlobalBlocks();
  const int locals = tavrin::testing::liveLocalBlocks();
  const int objects = tavrin::testing::liveGdiObjects();
  const int dcs = tavrin::testing::liveDcs();
  {
    DibImage dib;
    dib.Load(inputPath.c_str());
    const HPALETTE palette = dib.BuildPalette();
    check(dib.address == nullptr, "BuildPalette left the block locked");

    const HDC dc = tavrin::testing::CreateTestDc(64, 48, RGB(1, 2, 3));
    const RECT part{10, 20, 110, 70}, stretched{3, 2, 40, 47};
    // Start-up's report and the paint must agree: a picture said to be fine paints, one
    // that does not paint has its reason given (no blank window goes unexplained).
    const bool usable = dib.WhyUnusable().empty();
    check(dib.address == nullptr, "WhyUnusable left the block locked");
    check(usable == (dib.Paint(dc, nullptr, nullptr, palette) > 0),
          "WhyUnusable and Paint disagree");
    dib.Paint(dc, nullptr, &part, palette);
    dib.Paint(dc, &stretched, nullptr, nullptr);
    // The file header is never examined, so its bytes can choose one more pair of rectangles.
    const RECT source{wordAt(data, size, 2), wordAt(data, size, 4), wordAt(data, size, 6),
                      wordAt(data, size, 8)};
    const auto left = int16_t(int8_t(size > 10 ? data[10] : 0));
    const auto top = int16_t(int8_t(size > 11 ? data[11] : 0));
    const RECT destination{left, top, int16_t(left + (size > 12 ? data[12] % 96 : 0)),
                           int16_t(top + (size > 13 ? data[13] % 96 : 0))};
    dib.Paint(dc, &destination, &source, palette);
    check(dib.address == nullptr, "Paint left the block locked");
    tavrin::testing::DeleteTestDc(dc);
    if (palette) check(DeleteObject(palette), "the palette is still selected after Paint");

    dib.Free();
    check(dib.handle == nullptr && dib.address == nullptr, "not empty after Free");
  }
  check(tavrin::testing::liveGlobalBlocks() == blocks, "a global block was left behind");
  check(tavrin::testing::liveLocalBlocks() == locals, "a local block was left behind");
  check(tavrin::testing::liveGdiObjects() == objects, "a GDI object was left behind");
  check(tavrin::testing::liveDcs() == dcs, "a DC was left behind");
  return 0;
}
