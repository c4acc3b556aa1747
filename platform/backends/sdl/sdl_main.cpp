// The desktop program's main: opens the display, installs the SDL backend, settles the
// single-instance question and runs the program's WinMain.
// Supports: a clear message (and exit status 1) without a display; a second start runs
// WinMain with the previous instance's handle, and its BringWindowToTop reaches the first;
// one line on stderr when there is no single instance or the first does not answer; the
// command line passed on as one string, as the original platform did.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "single_instance.h"
#include "tavrin/sdl_backend.h"
#include "tavrin/windows.h"

namespace {

tavrin::sdl::SdlBackend* running = nullptr;

// Also on exit() from inside the program: the grab must never outlive it. (The X server
// drops a dead client's grabs in any case; this covers an orderly exit.)
void releaseAtExit() {
  if (running) running->setInputGrab(std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  namespace platform = tavrin::platform;
  std::string error;
  auto backend = tavrin::sdl::SdlBackend::open({}, &error);
  if (!backend) {
    std::fprintf(stderr,
                 "tavrin: Tavrin needs a graphical display (%s): set DISPLAY to a running X "
                 "server, or start it under one with xvfb-run.\n",
                 error.c_str());
    return 1;
  }
  running = backend.get();
  std::atexit(releaseAtExit);

  // A first instance listens for later starts; a second one hands WinMain the previous
  // instance, whose main window the program then asks to come to the top.
  // Either way the user hears in one line when the single instance does not work.
  tavrin::sdl::SingleInstance instance;
  if (instance.role() == tavrin::sdl::SingleInstance::Role::Alone) {
    std::fprintf(stderr, "tavrin: another start will open another window (%s)\n",
                 instance.reason().c_str());
  }
  if (instance.anotherInstanceRunning()) {
    platform::setOtherInstance([&instance] {
      if (!instance.requestRaise()) {
        std::fprintf(stderr,
                     "tavrin: Tavrin is running on this display but does not answer (stopped or "
                     "busy: %s); try again later or end it\n",
                     instance.socketPath().c_str());
      }
    });
  } else {
    backend->listenForSecondStarts(&instance);
  }
  platform::installBackend(backend.get());

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const int16_t status = WinMain(platform::programInstance(), platform::previousInstance(),
                                 commandLine.data(), SW_SHOWNORMAL);

  platform::installBackend(nullptr);
  platform::setOtherInstance({});
  running = nullptr;
  backend.reset();  // releases the grab, closes the windows and SDL
  return status;
}
