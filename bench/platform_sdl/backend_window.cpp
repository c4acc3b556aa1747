// The same window as minimal_window, opened through Tavrin's SDL backend: shows what
// the backend adds to start-up and memory before any of the program runs.
#include <vector>

#include "tavrin/sdl_backend.h"

int main() {
  using namespace tavrin;
  auto backend = sdl::SdlBackend::open({});
  if (!backend) return 1;
  const int x = backend->screenSize().width / 2 - 310;
  const int y = backend->screenSize().height / 2 - 156;
  const platform::SurfaceId id = backend->createSurface({x, y, x + 622, y + 321});
  if (!id) return 2;
  // Drawn where the core draws: into the pixels the backend lends, where it lends them.
  platform::Framebuffer frame;
  const platform::Backend::LentPixels lent = backend->surfacePixels(id);
  if (lent.rows)
    frame.lend(lent.rows, lent.stride, 622, 321, 0xC0C0C0);
  else
    frame.resize(622, 321, 0xC0C0C0);
  backend->showSurface(id, true);
  backend->present(id, frame, frame.bounds());
  std::vector<platform::InputEvent> events;
  backend->pollEvents(events);
  return 0;
}
