// The one installed backend, what its main settled before the program started, and the
// monotonic tick count.
#include "tavrin/backend.h"

#include <chrono>

#include "user/user.h"

namespace tavrin::platform {

namespace {
Backend* installed = nullptr;
std::function<void()> raiseOther;  // set while another instance runs
}  // namespace

void installBackend(Backend* backend) { installed = backend; }
Backend* currentBackend() { return installed; }

// Instance handles are markers: the program only passes them back to the layer.
HINSTANCE programInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t(0x1000)); }
HINSTANCE previousInstance() {
  return raiseOther ? reinterpret_cast<HINSTANCE>(uintptr_t(0x2000)) : nullptr;
}

void setOtherInstance(std::function<void()> raise) { raiseOther = std::move(raise); }
bool otherInstanceRunning() { return bool(raiseOther); }
void raiseOtherInstance() {
  if (raiseOther) raiseOther();
}

uint32_t steadyTickCount() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace tavrin::platform

DWORD GetTickCount() {
  if (auto* b = tavrin::platform::currentBackend()) return b->tickCount();
  // Without a backend (command-line tools) the clock is the system's monotonic one.
  return tavrin::platform::steadyTickCount();
}
