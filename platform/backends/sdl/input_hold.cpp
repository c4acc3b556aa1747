// InputHold: the server's hold of keys and clicks for a system-modal window, and the
// program's windows kept on top while it lasts.
#include "input_hold.h"

#include <SDL.h>

#include "x11_extras.h"

namespace tavrin::sdl {

using platform::SurfaceId;

InputHold::InputHold(Surfaces& surfaces, RawPointerEvents& raw, int displayFd)
    : surfaces_(surfaces),
      raw_(raw),
      displayFd_(displayFd),
      hold_(std::make_unique<X11InputHold>()) {}

InputHold::~InputHold() {
  set(std::nullopt);
  hold_.reset();
}

void InputHold::surfaceGoing(SurfaceId id) {
  if (grab_ == id) set(std::nullopt);
  if (Surface* g = holderSurface()) x11FocusWindow(g->window);
}

void InputHold::surfacesChanged() {
  if (grab_) take();
}

void InputHold::refresh() {
  if (grab_ && (stale_ || !hold_->held())) take();
}

bool InputHold::wantsRetry() {
  const Surface* holder = holderSurface();
  if (!holder || !holder->visible || hold_->held() || displayFd_ < 0) return false;
  stale_ = true;
  return true;
}

// Keys typed anywhere go to the grabbing window (or to whichever of the program's
// windows has the focus), clicks outside the program's windows go nowhere, and the
// pointer moves freely: a system-modal window as the user knew it.
void InputHold::take() {
  stale_ = false;
  Surface* s = holderSurface();
  if (!s || !s->visible) return;
  if (!hold_->hold(s->window)) {
    // Not X11: the keyboard alone, through SDL.
    if (displayFd_ < 0) SDL_SetWindowKeyboardGrab(s->window, SDL_TRUE);
  }
}

void InputHold::set(std::optional<SurfaceId> surface) {
  if (surface && !surfaces_.find(*surface)) surface.reset();
  // Moving the hold to another window (or taking it again) never lets go in between: a
  // click or key in that moment would go astray.
  if (grab_ && grab_ != surface) {
    if (Surface* s = holderSurface()) SDL_SetWindowKeyboardGrab(s->window, SDL_FALSE);
  }
  if (grab_ && !surface) hold_->release();
  grab_ = surface;
  raw_.wantForHold(grab_.has_value());
  // Every window of the program stays above the desktop's while one of them holds the
  // input, so that a message box it opens is not lost behind another program.
  const SDL_bool onTop = grab_ ? SDL_TRUE : SDL_FALSE;
  surfaces_.forEach([onTop](const Surface& s) { SDL_SetWindowAlwaysOnTop(s.window, onTop); });
  if (!grab_) return;
  Surface* s = holderSurface();
  SDL_RaiseWindow(s->window);
  // Without a window manager nobody else hands out the focus.
  if (s->visible) SDL_SetWindowInputFocus(s->window);
  take();
}

}  // namespace tavrin::sdl
