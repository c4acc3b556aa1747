// The millisecond tick count and the one installed backend.
#include <chrono>

#include "backend.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {
Backend* installed = nullptr;
}

void installBackend(Backend* backend) { installed = backend; }
Backend* currentBackend() { return installed; }

// Instance handles are markers: the program only passes them back to the layer.
HINSTANCE programInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x1000)); }
HINSTANCE previousInstance() {
  return installed && installed->anotherInstanceRunning()
             ? reinterpret_cast<HINSTANCE>(uintptr_t(0x2000))
             : nullptr;
}

}  // namespace tavrin::platform

DWORD GetTickCount() {
  using namespace std::chrono;
  if (auto* b = tavrin::platform::currentBackend()) return b->tickCount();
  // Without a backend (command-line tools) the clock is the system's monotonic one.
  return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
