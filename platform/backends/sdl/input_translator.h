// SDL's events as the layer's input events: mouse at unscaled screen coordinates with the
// modifiers held at the time, keys as virtual keys, typed text as Windows-1252, the
// desktop's expose, move and close; presses on a caption start a drag, and while the
// input is held, clicks beside the program's windows belong to nobody.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "caption_drag.h"
#include "input_hold.h"
#include "surfaces.h"

union SDL_Event;

namespace tavrin::sdl {

class InputTranslator {
 public:
  InputTranslator(Surfaces& surfaces, CaptionDrag& drag, InputHold& hold)
      : surfaces_(surfaces), drag_(drag), hold_(hold) {}

  // Appends what the event means to the program, if anything.
  void translate(const SDL_Event& event, std::vector<platform::InputEvent>& out);

 private:
  void translateMotion(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateButton(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateKey(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateText(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateWindowEvent(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateDesktopMessage(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  bool placeMouse(uint32_t windowId, int x, int y, platform::InputEvent& ev) const;

  Surfaces& surfaces_;
  CaptionDrag& drag_;
  InputHold& hold_;
  // SDL buttons (bit per SDL button number) pressed outside the program's windows while
  // it holds the input: neither the press nor its release is the program's.
  uint32_t outsideButtons_ = 0;
  // Where the server saw the press or release that SDL reports next (screen pixels):
  // SDL's own idea of the place is stale after the pointer was outside its windows.
  std::optional<platform::Point> rawButtonAt_;
  // MK_SHIFT | MK_CONTROL as of the event being translated. SDL's own state is already
  // that of the last event queued, which for a quick Shift+click is after the release.
  uint16_t modifiers_ = 0;
};

}  // namespace tavrin::sdl
