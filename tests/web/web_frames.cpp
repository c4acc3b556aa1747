// The frames the browser must show, made by the same program on the headless backend: the
// page's Chromium test replays these steps on the canvas at the same virtual times and
// compares every pixel. Writes one PNG per frame and scenario.json with the times and the
// points the steps use, where the main window lies, and what the program says in words
// when the curve is complete, which the tests read instead of knowing them themselves.
//   tavrin-web-frames OUTDIR WIDTH HEIGHT START
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/tavrin_app.h"
#include "tavrin/headless.h"
#include "tavrin/headless_backend.h"

namespace h = tavrin::headless;

namespace {

constexpr uint32_t kMidAnimation = 85 * 30 + 1;  // ms after the plot: mid-curve
constexpr uint32_t kComplete = 85 * 75;          // every generation drawn
constexpr int kDragX = -150;                     // the range-error box's caption drag
constexpr int kDragY = 90;

struct Spot {
  int x = 0;
  int y = 0;
};

Spot centreOf(HWND window) {
  RECT r = h::screenRect(window);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string json(const char* name, Spot s) {
  return std::string("\"") + name + "\": [" + std::to_string(s.x) + ", " + std::to_string(s.y) +
         "]";
}

std::string json(const char* name, const RECT& r) {
  return std::string("\"") + name + "\": [" + std::to_string(r.left) + ", " +
         std::to_string(r.top) + ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
         "]";
}

// A JSON string of Windows-1252 text that is plain ASCII, as the chart's words are.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What the chart says it shows, as the desktop was last told.
std::string chartWords() {
  for (const auto& line : h::backend().shownText())
    if (line.kind == tavrin::platform::ShownText::Kind::Description) return line.windows1252;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tavrin-web-frames OUTDIR WIDTH HEIGHT START\n");
    return 2;
  }
  const std::string dir = argv[1];
  h::VirtualDesktop options;
  options.screenWidth = std::atoi(argv[2]);
  options.screenHeight = std::atoi(argv[3]);
  options.startTick = uint32_t(std::strtoul(argv[4], nullptr, 10));
  // BKGND.BMP beside this executable, as the page has it beside the program.
  const uint32_t t0 = options.startTick;
  int saved = 0;
  auto save = [&](const char* name) {
    if (h::savePng(h::snapshotScreen(), dir + "/" + name + ".png")) ++saved;
  };
  std::string layout;
  int16_t result = 0;

  // The main run: idle, a plot of 50 mid-way and complete, then abc and the range-error box,
  // dragged by its caption and closed with Enter, then Close.
  {
    h::Session session(options);
    Spot entry, plot, close, caption;
    RECT window{};
    std::string words;
    h::at(t0, [&] {
      window = h::screenRect(MainWindow);
      entry = centreOf(GetDlgItem(MainWindow, IDC_PERCENT));
      plot = centreOf(GetDlgItem(MainWindow, IDOK));
      close = centreOf(GetDlgItem(MainWindow, IDCANCEL));
      save("idle");
      h::click(entry.x, entry.y);
      h::typeText("50");
      h::click(plot.x, plot.y);
    });
    h::at(t0 + kMidAnimation, [&] { save("mid"); });
    h::at(t0 + kComplete, [&] {
      save("complete");
      words = chartWords();
      h::click(entry.x, entry.y);
      h::typeText("abc");
      h::click(plot.x, plot.y);
    });
    h::then([&] {
      save("range_error");
      RECT box = h::screenRect(h::findWindow(nullptr, "Range Error"));
      caption = {(box.left + box.right) / 2, box.top + 10};
      h::mouseDown(caption.x, caption.y);
      h::mouseMove(caption.x + kDragX, caption.y + kDragY);
      h::mouseUp(caption.x + kDragX, caption.y + kDragY);
    });
    h::then([&] {
      save("dragged");
      h::pressKey(VK_RETURN);
    });
    h::then([&] {
      save("closed");
      h::click(close.x, close.y);
    });
    result = h::runWinMain();
    layout = "{" + json("entry", entry) + ", " + json("plot", plot) + ", " + json("close", close) +
             ", " + json("caption", caption) + ", " + json("drag", Spot{kDragX, kDragY}) +
             ", \"midAnimation\": " + std::to_string(kMidAnimation) +
             ", \"complete\": " + std::to_string(kComplete) + ", " + json("window", window) +
             ", \"completeWords\": " + jsonText(words) + "}\n";
  }
  // A second run for the tap: Plot with the box left empty (0 %), complete.
  {
    h::Session session(options);
    Spot plot;
    h::at(t0, [&] {
      plot = centreOf(GetDlgItem(MainWindow, IDOK));
      h::click(plot.x, plot.y);
    });
    h::at(t0 + kComplete, [&] {
      save("tapped");
      h::clickWindow(GetDlgItem(MainWindow, IDCANCEL));
    });
    result = int16_t(result | h::runWinMain());
  }
  std::ofstream(dir + "/scenario.json") << layout;
  if (result != 0 || saved != 7) {
    std::fprintf(stderr, "tavrin-web-frames: the program did not run its course (%d frames)\n",
                 saved);
    return 1;
  }
  return 0;
}
