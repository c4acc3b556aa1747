// Caption drags done by the backend itself: a press on a surface's caption takes the
// window along with the pointer until the left button comes up, reported as Moved.
//
// Not left to the window manager (SDL_SetWindowHitTest): its move needs the keyboard and
// the pointer, which the program's system-modal window holds while its message box, the
// one window with a caption, is up. This way the drag works with any window manager or
// none. While it lasts the server's raw pointer events are read too: the pointer may run
// ahead of the window, and with the input held a motion outside the program's windows
// reaches SDL only that way.
#pragma once

#include <optional>
#include <vector>

#include "raw_pointer_events.h"
#include "surfaces.h"

namespace tavrin::sdl {

class CaptionDrag {
 public:
  CaptionDrag(Surfaces& surfaces, RawPointerEvents& raw) : surfaces_(surfaces), raw_(raw) {}

  bool active() const { return drag_.has_value(); }
  // `grip`: where in the surface the caption was taken.
  void start(const Surface& s, platform::Point grip);
  void end();
  // Ends a drag of that surface (it goes, or no longer has a caption).
  void forget(platform::SurfaceId id);
  // Puts the dragged window where the pointer is now; reports a move as Moved.
  void follow(std::vector<platform::InputEvent>& out);

 private:
  struct Drag {
    platform::SurfaceId surface = 0;
    platform::Point grip;
  };
  platform::Point pointer(SDL_Window* window) const;  // unscaled screen coordinates

  Surfaces& surfaces_;
  RawPointerEvents& raw_;
  std::optional<Drag> drag_;
};

}  // namespace tavrin::sdl
