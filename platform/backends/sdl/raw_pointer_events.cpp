// RawPointerEvents: SDL's window-manager messages on while someone needs them.
#include "raw_pointer_events.h"

#include <SDL.h>

namespace tavrin::sdl {

void RawPointerEvents::apply(bool drag, bool hold) {
  SDL_EventState(SDL_SYSWMEVENT, drag || hold ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace tavrin::sdl
