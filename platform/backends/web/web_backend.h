// The browser backend: one canvas is the screen. The core's VirtualScreen composes the
// top-level surfaces over the desktop colour and the changed rectangles go on the canvas;
// the page (web/page.js, the "host") delivers pointer and key events and keeps the clock.
// Supports: every Backend call; of the desktop services the beep (a short tone) and the
// browser's clipboard where the browser allows it (the layer's own copy otherwise); the
// on-screen keyboard while an entry box has the focus; what the windows show, in words, for
// the page's live region; a virtual clock for tests.
// Leaves out: the input grab (the canvas is all the page shows), a second instance (each
// tab runs a copy of its own), surface titles, caption drags (the core drags).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/backend.h"
#include "tavrin/virtual_screen.h"

namespace tavrin::web {

using platform::Framebuffer;
using platform::InputEvent;
using platform::Point;
using platform::Rect;
using platform::SurfaceId;

class WebBackend final : public platform::Backend, public platform::DesktopServices {
 public:
  WebBackend();

  // --- Backend ----------------------------------------------------------------
  platform::Size screenSize() const override { return screen_.size(); }
  uint32_t tickCount() override;
  SurfaceId createSurface(const Rect& screenRect) override;
  void destroySurface(SurfaceId id) override;
  void placeSurface(SurfaceId id, const Rect& screenRect) override;
  void showSurface(SurfaceId id, bool visible) override;
  void raiseSurface(SurfaceId id) override;
  void present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) override;
  // Puts what changed on the canvas, then suspends the program until the page has input
  // or the deadline passes: the page runs (and idles) meanwhile.
  void waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) override;
  void pollEvents(std::vector<InputEvent>& out) override;
  platform::DesktopServices* desktopServices() override { return this; }

  // --- DesktopServices --------------------------------------------------------
  std::string clipboardText() override;
  void setClipboardText(std::string_view windows1252) override;
  void beep() override;
  void setInputGrab(std::optional<SurfaceId>) override {}
  void setSurfaceTitle(SurfaceId, std::string_view) override {}
  void textInputWanted(std::optional<Rect> screenArea) override { textWanted_ = screenArea; }
  // Handed to the page at once, for its live region.
  void shownTextChanged(const std::vector<platform::ShownText>& shown) override;

  // Puts what changed since the last call on the canvas.
  void flush();

 private:
  void takeHostEvents(std::vector<InputEvent>& out);

  platform::VirtualScreen screen_;
  std::vector<uint32_t> rgba_;         // the screen as the canvas takes it: bytes R, G, B, A
  std::optional<Rect> textWanted_;     // the entry box with the focus, if one has it
  std::optional<Rect> textInputTold_;  // what the page was last told
};

}  // namespace tavrin::web
