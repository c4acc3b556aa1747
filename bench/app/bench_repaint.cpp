// Repainting the whole main window of the running program (picture, instruction texts,
// controls, the chart with all its points) against a memcpy of the window's framebuffer,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/tavrin_app.h"
#include "backend.h"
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
  int16_t status =
      WinMain(tavrin::platform::programInstance(), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
  if (status != 0 && !measured) state.SkipWithError("the program did not start (is BKGND.BMP built?)");
}

void copyFramebuffer(benchmark::State& state) {
  std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x123456), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(repaintMainWindow)->Name("repaint_main_window_622x321")->Unit(benchmark::kMicrosecond);
BENCHMARK(copyFramebuffer)->Name("memcpy_622x321_framebuffer")->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration, so the ratio can be printed at the end.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  auto repaint = recorder.seconds.find("repaint_main_window_622x321");
  auto copy = recorder.seconds.find("memcpy_622x321_framebuffer");
  if (repaint != recorder.seconds.end() && copy != recorder.seconds.end() && copy->second > 0)
    std::printf("Main window repaint / memcpy of its 622x321 framebuffer: %.2f (goal: at most 10)\n",
                repaint->second / copy->second);
  return 0;
}
