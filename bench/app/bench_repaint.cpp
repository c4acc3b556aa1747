// Repainting the whole main window of the running program (picture, instruction texts,
// controls, the chart with all its points) against a memcpy of the window's framebuffer,
// measured in the same run.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/tavrin_app.h"
#include "chart/chart.h"
#include "sim/experiment.h"
#include "tavrin/headless.h"
#include "tavrin/testing.h"

namespace h = tavrin::headless;

namespace {

constexpr int kWidth = 622;
constexpr int kHeight = 321;
constexpr uint32_t kPlotTick = 1000;
constexpr uint32_t kPeriod = 85;
constexpr uint32_t kRed = tavrin::testing::rgb(255, 0, 0);

// Starts the program, plots 50 % and lets the whole curve animate in; then, with the
// program waiting in its message loop, times what a repaint of its main window costs.
void repaintMainWindow(benchmark::State& state) {
  h::Session session({.moduleFileName = TAVRIN_BIN_DIR "/tavrin"});
  bool measured = false;
  h::at(kPlotTick, [] {
    SetWindowText(GetDlgItem(MainWindow, IDC_PERCENT), "50");
    h::clickWindow(GetDlgItem(MainWindow, IDOK));
  });
  // One period past the last point the animation timer is gone: nothing else runs.
  h::at(kPlotTick + kPeriod * kGenerationCount + 1, [&] {
    if (ShownCount != kGenerationCount || h::timerActive(MainWindow, 0)) {
      state.SkipWithError("the animation did not complete");
    } else {
      for (auto _ : state) {
        InvalidateRect(MainWindow, nullptr, TRUE);
        h::runUntilIdle();
      }
      measured = true;
      // What was timed must have drawn the curve.
      tavrin::testing::Image shown = h::snapshotWindow(MainWindow);
      if (std::count(shown.pixels.begin(), shown.pixels.end(), kRed) < kGenerationCount)
        state.SkipWithError("the repaint showed no curve");
    }
    h::clickWindow(GetDlgItem(MainWindow, IDCANCEL));
  });
  int16_t status = h::runWinMain();
  if (status != 0 && !measured)
    state.SkipWithError("the program did not start (is BKGND.BMP built?)");
}

void copyFramebuffer(benchmark::State& state) {
  tavrin::bench::copyFramebuffer(state, kWidth, kHeight);
}

BENCHMARK(repaintMainWindow)->Name("repaint_main_window_622x321")->Unit(benchmark::kMicrosecond);
BENCHMARK(copyFramebuffer)->Name("memcpy_622x321_framebuffer")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::runAndPrintRatio(
      argc, argv, "repaint_main_window_622x321", "memcpy_622x321_framebuffer",
      "Main window repaint / memcpy of its 622x321 framebuffer", 5);
}
