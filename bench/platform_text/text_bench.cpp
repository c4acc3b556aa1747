// Text drawing speed, each as a ratio to copying the framebuffer bytes the text covers,
// both measured in the same run: a warm 40-character TextOut in the System font, and
// DrawText of the program's two instruction texts with word breaking.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "gdi/gdi.h"
#include "handles.h"
#include "text/text.h"

using namespace tavrin::platform;

namespace {

constexpr const char* kLine = "The quick brown fox jumps over a lazy do";  // 40 characters
constexpr const char* kInstructions =
    "Type the percentage of the population that is sexual and click the Plot button.";
constexpr const char* kRange = "This should be a number between 0 and 99.";

struct Surface {
  Framebuffer fb{640, 480, 0xE0E0E0};
  HDC dc;
  Surface() {
    auto d = std::make_unique<Dc>();
    d->target = &fb;
    d->clip = fb.bounds();
    dc = reinterpret_cast<HDC>(handles().add(std::move(d)));
  }
  ~Surface() { handles().remove(reinterpret_cast<uintptr_t>(dc)); }
};

size_t lineBytes() {
  auto font = systemFont();
  return size_t(runWidth(*font, kLine, {})) * size_t(font->metrics().height) * sizeof(uint32_t);
}

size_t instructionBytes() {
  // Both rectangles are 200 pixels wide; the texts take 3 and 2 lines of 16 pixels.
  return size_t(200) * size_t(48 + 32) * sizeof(uint32_t);
}

void copyBytes(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CopyLineBytes(benchmark::State& state) { copyBytes(state, lineBytes()); }

void BM_TextOutLine(benchmark::State& state) {
  Surface s;
  TextOut(s.dc, 10, 10, kLine, 40);  // warms the glyph cache
  for (auto _ : state) {
    TextOut(s.dc, 10, 10, kLine, 40);
    benchmark::ClobberMemory();
  }
}

void BM_CopyInstructionBytes(benchmark::State& state) { copyBytes(state, instructionBytes()); }

void BM_DrawTextInstructions(benchmark::State& state) {
  Surface s;
  lookup<Dc>(s.dc)->bkMode = TRANSPARENT;
  auto draw = [&] {
    RECT first{50, 56, 250, 120}, second{50, 126, 250, 200};
    DrawText(s.dc, kInstructions, -1, &first, DT_WORDBREAK);
    DrawText(s.dc, kRange, -1, &second, DT_WORDBREAK);
  };
  draw();
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_CopyLineBytes);
BENCHMARK(BM_TextOutLine);
BENCHMARK(BM_CopyInstructionBytes);
BENCHMARK(BM_DrawTextInstructions);

// Keeps each benchmark's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) nanos[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* work, const char* baseline, const char* what) {
    auto w = reporter.nanos.find(work), b = reporter.nanos.find(baseline);
    if (w == reporter.nanos.end() || b == reporter.nanos.end() || b->second <= 0) return;
    std::printf("%s: %.1f× the copy of the bytes it covers\n", what, w->second / b->second);
  };
  ratio("BM_TextOutLine", "BM_CopyLineBytes", "TextOut, 40 characters, System font, warm");
  ratio("BM_DrawTextInstructions", "BM_CopyInstructionBytes",
        "DrawText, both instruction texts, word break");
  benchmark::Shutdown();
  return 0;
}
