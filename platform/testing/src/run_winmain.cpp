// runWinMain, apart from the rest of the driver: only a test or tool that has a WinMain
// links it.
#include <string>

#include "tavrin/headless.h"

namespace tavrin::headless {

int16_t runWinMain(const char* commandLine, int16_t cmdShow) {
  backend();
  std::string line = commandLine ? commandLine : "";
  return WinMain(platform::programInstance(), platform::previousInstance(), line.data(), cmdShow);
}

}  // namespace tavrin::headless
