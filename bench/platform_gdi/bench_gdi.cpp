// Painting the 622 × 321 8-bit background picture with SetDIBitsToDevice, as every repaint
// of the main window paints it (the same bits again), against a plain memcpy of the same
// number of framebuffer bytes measured in the same run.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

constexpr int kWidth = 622;
constexpr int kHeight = 321;

// An 8-bit DIB of the picture's size with a full colour table and varied pixels.
std::vector<uint8_t> makePicture() {
  size_t stride = (kWidth + 3) / 4 * 4;
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * 4 + stride * kHeight);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biCompression = BI_RGB;
  std::memcpy(dib.data(), &h, sizeof h);
  uint8_t* table = dib.data() + sizeof h;
  for (int i = 0; i < 256; ++i) {
    table[4 * i] = uint8_t(i);
    table[4 * i + 1] = uint8_t(255 - i);
    table[4 * i + 2] = uint8_t(i * 7);
  }
  uint8_t* bits = table + 256 * 4;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) bits[size_t(y) * stride + size_t(x)] = uint8_t(x * 3 + y * 5);
  return dib;
}

void paintPicture(benchmark::State& state) {
  std::vector<uint8_t> dib = makePicture();
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  const uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 256 * 4;
  HDC dc = tavrin::testing::CreateTestDc(kWidth, kHeight, RGB(0, 0, 0));
  for (auto _ : state) {
    int16_t lines =
        SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, bits, info, DIB_RGB_COLORS);
    benchmark::DoNotOptimize(lines);
    benchmark::ClobberMemory();
  }
  if (tavrin::testing::TestDcImage(dc).at(1, 0) == 0) state.SkipWithError("nothing painted");
  tavrin::testing::DeleteTestDc(dc);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void copyFramebuffer(benchmark::State& state) {
  tavrin::bench::copyFramebuffer(state, kWidth, kHeight);
}

BENCHMARK(paintPicture)->Name("SetDIBitsToDevice_8bit_622x321");
BENCHMARK(copyFramebuffer)->Name("memcpy_622x321_framebuffer");

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::runAndPrintRatio(
      argc, argv, "SetDIBitsToDevice_8bit_622x321", "memcpy_622x321_framebuffer",
      "SetDIBitsToDevice 8-bit 622x321 / memcpy of its framebuffer bytes", 2);
}
