// A stand-in program for testing the desktop main: its WinMain reports how it was called
// and, as the real program does, hands a second start over to the first instance.
//   report: print the arguments and return 3
//   serve:  wait for a second start's raise request, print "raised", return 0
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tavrin/backend.h"
#include "tavrin/windows.h"

int16_t PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int16_t cmdShow) {
  auto* backend = tavrin::platform::currentBackend();
  std::printf("winmain instance=%s previous=%s show=%d cmdline='%s'\n", instance ? "set" : "null",
              previous ? "set" : "null", cmdShow, cmdLine);
  std::fflush(stdout);
  if (previous) {
    BringWindowToTop(FindWindow("Probe", nullptr));
    return 0;
  }
  if (std::strncmp(cmdLine, "serve", 5) == 0) {
    std::printf("listening\n");
    std::fflush(stdout);
    const uint32_t deadline = backend->tickCount() + 15000;
    std::vector<tavrin::platform::InputEvent> events;
    while (int32_t(deadline - backend->tickCount()) > 0) {
      events.clear();
      backend->waitEvents(deadline, events);
      for (const auto& e : events) {
        if (e.type == tavrin::platform::EventType::RaiseRequest) {
          std::printf("raised\n");
          return 0;
        }
      }
    }
    std::printf("timeout\n");
    return 4;
  }
  return 3;
}
