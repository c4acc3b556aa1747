// Saves a picture of Tavrin's window: the program runs on the headless backend, the
// entry gets a percentage, Plot is pressed, and the window is taken mid-animation.
//   tavrin-screenshot OUT.png [--percent P] [--generations N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/tavrin_app.h"
#include "chart/chart.h"
#include "tavrin/headless.h"

namespace h = tavrin::headless;

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: tavrin-screenshot OUT.png [--percent P] [--generations N]\n");
    return 2;
  }
  std::string out = argv[1], percent = "50";
  int generations = 35;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--percent"))
      percent = argv[i + 1];
    else if (!std::strcmp(argv[i], "--generations"))
      generations = std::atoi(argv[i + 1]);
  }
  if (generations < 1 || generations > 70) generations = 35;

  // The picture is looked for beside this executable, as beside the program's.
  h::Session session;
  bool saved = false;
  constexpr uint32_t kPlotAt = 1000, kPeriod = 85;
  h::at(kPlotAt, [&] {
    SetWindowText(GetDlgItem(MainWindow, IDC_PERCENT), percent.c_str());
    h::clickWindow(GetDlgItem(MainWindow, IDOK));
  });
  h::at(kPlotAt + kPeriod * uint32_t(generations - 1) + 1, [&] {
    saved = h::savePng(h::snapshotWindow(MainWindow), out);
    h::clickWindow(GetDlgItem(MainWindow, IDCANCEL));
  });
  int16_t result = h::runWinMain();
  if (result != 0 || !saved) {
    std::fprintf(stderr, "tavrin-screenshot: could not take the picture\n");
    return 1;
  }
  return 0;
}
