// Whether SDL passes the server's raw pointer events on (as window-manager messages):
// wanted while a caption is dragged or the input is held, off otherwise (they would wake
// the program for every motion).
#pragma once

namespace tavrin::sdl {

class RawPointerEvents {
 public:
  void wantForDrag(bool wanted) { apply(drag_ = wanted, hold_); }
  void wantForHold(bool wanted) { apply(drag_, hold_ = wanted); }

 private:
  static void apply(bool drag, bool hold);
  bool drag_ = false;
  bool hold_ = false;
};

}  // namespace tavrin::sdl
