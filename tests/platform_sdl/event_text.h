// Input events as one line of text, so that a helper process can report what it saw
// and a failing test can print it.
#pragma once

#include <string>

#include "tavrin/backend.h"

namespace tavrin::testing_sdl {

// Builds the line from space-led pieces, so a left press at (70, 60) without modifiers gives
// "MouseDown 70 60 left mods 0". The desktop program test matches that exact text, so changing a
// word or the field order breaks it.
inline std::string describe(const platform::InputEvent& e) {
  using platform::EventType;
  const auto at = [&] {
    return " " + std::to_string(e.screen.x) + " " + std::to_string(e.screen.y);
  };
  const auto button = [&] {
    switch (e.button) {
      case platform::MouseButton::Left: return std::string(" left");
      case platform::MouseButton::Right: return std::string(" right");
      case platform::MouseButton::Middle: return std::string(" middle");
    }
    // Reached only when the button holds none of the three enumerators; the line then still keeps
    // its field count.
    return std::string(" ?");
  };
  const std::string mods = " mods " + std::to_string(e.modifiers);
  const auto extended = [&] { return std::string(e.extended ? " extended" : ""); };
  switch (e.type) {
    case EventType::MouseMove: return "MouseMove" + at() + mods;
    case EventType::MouseDown: return "MouseDown" + at() + button() + mods;
    case EventType::MouseUp: return "MouseUp" + at() + button() + mods;
    case EventType::KeyDown: return "KeyDown " + std::to_string(e.key) + extended() + mods;
    case EventType::KeyUp: return "KeyUp " + std::to_string(e.key) + extended() + mods;
    // The character goes out as its number, 'a' as 97, so a typed newline cannot split the line.
    case EventType::Char: return "Char " + std::to_string(e.character) + mods;
    case EventType::Expose: return "Expose " + std::to_string(e.surface);
    case EventType::CloseRequest: return "CloseRequest " + std::to_string(e.surface);
    case EventType::RaiseRequest: return "RaiseRequest";
    // Here the position is the surface's top-left corner, which dragWithTheMouse compares, not the
    // pointer's.
    case EventType::Moved: return "Moved" + at() + " surface " + std::to_string(e.surface);
  }
  return "?";
}

}  // namespace tavrin::testing_sdl
