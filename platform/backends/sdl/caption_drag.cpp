// CaptionDrag: follows the pointer from the server while the caption's button is held.
#include "caption_drag.h"

#include <SDL.h>

#include "x11_extras.h"

namespace tavrin::sdl {

using platform::EventType;
using platform::InputEvent;
using platform::Point;

void CaptionDrag::start(const Surface& s, Point grip) {
  drag_ = Drag{s.id, grip};
  raw_.wantForDrag(true);
}

void CaptionDrag::end() {
  drag_.reset();
  raw_.wantForDrag(false);
}

void CaptionDrag::forget(platform::SurfaceId id) {
  if (drag_ && drag_->surface == id) end();
}

void CaptionDrag::follow(std::vector<InputEvent>& out) {
  Surface* s = surfaces_.find(drag_->surface);
  if (!s) {
    end();
    return;
  }
  const Point p = pointer(s->window);
  const int x = p.x - drag_->grip.x, y = p.y - drag_->grip.y;
  if (x == s->rect.left && y == s->rect.top) return;
  surfaces_.moveTo(*s, {x, y});
  InputEvent ev;
  ev.type = EventType::Moved;
  ev.surface = s->id;
  ev.screen = {x, y};
  out.push_back(ev);
}

Point CaptionDrag::pointer(SDL_Window* window) const {
  // From the server: SDL's global mouse state can lag behind on X11.
  int x = 0, y = 0;
  if (!x11PointerPosition(window, x, y)) SDL_GetGlobalMouseState(&x, &y);
  return {surfaces_.toScreen(x), surfaces_.toScreen(y)};
}

}  // namespace tavrin::sdl
