// The system-modal input hold: while a surface holds the input, every window of the
// program stays above the desktop's, and keys typed anywhere and clicks go to the
// program, without the pointer being confined (clicks beside its windows are dropped by
// the input translation). The X server's hold is taken again whenever it may have gone.
#pragma once

#include <memory>
#include <optional>

#include "raw_pointer_events.h"
#include "surfaces.h"

namespace tavrin::sdl {

class X11InputHold;

class InputHold {
 public:
  // `displayFd`: the X connection, -1 when not on X11 (the keyboard alone is held).
  InputHold(Surfaces& surfaces, RawPointerEvents& raw, int displayFd);
  ~InputHold();  // lets go
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  // The surface holding the input, if any.
  std::optional<platform::SurfaceId> holder() const { return grab_; }
  Surface* holderSurface() const { return grab_ ? surfaces_.find(*grab_) : nullptr; }
  // Moves the hold to a surface (never letting go in between), or ends it.
  void set(std::optional<platform::SurfaceId> surface);

  // Before a surface goes: the hold ends with its holder; otherwise the holding window
  // takes the keyboard first, as SDL lets go of every grab when the window it had as
  // focused goes (and the hold is taken again only after).
  void surfaceGoing(platform::SurfaceId id);
  // After a surface went or was shown: a hold asked for before its window was shown, or
  // lost with another window, takes now.
  void surfacesChanged();
  // SDL let go of the server's grabs (a change of focus): take the hold again soon.
  void markStale() { stale_ = true; }
  // Takes the hold again if it may have gone.
  void refresh();
  // Whether the server refused the hold for a shown window, so that a wait should be cut
  // short to try again; marks it stale.
  bool wantsRetry();

 private:
  void take();

  Surfaces& surfaces_;
  RawPointerEvents& raw_;
  int displayFd_;
  std::optional<platform::SurfaceId> grab_;
  // The X server's hold of keys and clicks while grab_ is set. Taken again whenever it
  // may have gone: SDL lets go of it when it sees a change of focus (kept from it while
  // the hold lasts) and the server ends it when the window is briefly unmapped.
  std::unique_ptr<X11InputHold> hold_;
  bool stale_ = false;
};

}  // namespace tavrin::sdl
