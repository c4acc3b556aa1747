// The browser backend: one canvas is the screen. The core's top-level surfaces are
// composed over the desktop colour and the changed rectangles put on the canvas; the
// page (web/page.js, the "host") delivers pointer and key events and keeps the clock.
// Supports: every surface call, caption drags, the beep (a short tone), the browser's
// clipboard where the browser allows it (the layer's own otherwise), the on-screen
// keyboard while an entry box has the focus, a virtual clock for tests.
// Leaves out: the input grab (the canvas is all the page shows), a second instance (each
// tab runs a copy of its own), surface titles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace tavrin::web {

using platform::Framebuffer;
using platform::InputEvent;
using platform::Point;
using platform::Rect;
using platform::SurfaceId;

class WebBackend final : public platform::Backend {
 public:
  WebBackend();

  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  uint32_t tickCount() override;

  SurfaceId createSurface(const Rect& screenRect) override;
  void destroySurface(SurfaceId id) override;
  void moveSurface(SurfaceId id, const Rect& screenRect) override;
  void showSurface(SurfaceId id, bool visible) override;
  void raiseSurface(SurfaceId id) override;
  void present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) override;
  void setSurfaceTitle(SurfaceId, std::string_view) override {}
  void setCaptionRect(SurfaceId id, const Rect& caption) override;

  void waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) override;
  void pollEvents(std::vector<InputEvent>& out) override;

  std::string clipboardText() override;
  void setClipboardText(std::string_view text) override;
  void beep() override;
  void setInputGrab(std::optional<SurfaceId>) override {}
  bool anotherInstanceRunning() override { return false; }
  void raiseOtherInstance() override {}
  std::string moduleFileName() override;

  // Puts what changed since the last call on the canvas.
  void flush();

 private:
  struct Surface {
    Rect rect;
    bool visible = false;
    Framebuffer shown;  // what was last presented
    Rect caption;       // surface coordinates
  };

  void compose(const Rect& area);
  void takeHostEvents(std::vector<InputEvent>& out);
  SurfaceId surfaceAt(Point p) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> screen_;  // RGBA, what the canvas shows
  Rect changed_;                 // composed but not yet on the canvas
  std::map<SurfaceId, Surface> surfaces_;
  std::vector<SurfaceId> zorder_;  // topmost first
  SurfaceId nextSurface_ = 1;
  std::optional<SurfaceId> dragging_;
  Point dragOffset_;
  bool textInput_ = false;  // told the page an entry box has the focus
};

}  // namespace tavrin::web
