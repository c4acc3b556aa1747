// The SDL2 desktop backend: each top-level surface is a borderless SDL window at the
// same screen place, shown from pixels the backend lends the core to draw into (X11 at
// scale 1) or through SDL's window surface (no GL stack is loaded either way).
// Supports: surfaces (create, move, resize, show, raise, destroy), presenting dirty
// rectangles, waiting for input until a deadline without spinning, mouse at screen
// coordinates, keys as virtual-key codes, typed text as Windows-1252 characters, expose
// and close requests; whole-number scaling on a large screen (the program sees unscaled
// sizes and coordinates); as desktop services: caption drags (with or without a window
// manager), clipboard, beep, titles, an input grab that keeps the program on top and
// takes the keys and clicks without confining the pointer, an input method placed at the
// focused entry box; raise requests from a second start, once the main hands it the
// single-instance listener. Its parts: surfaces.h, input_translator.h, input_hold.h,
// caption_drag.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/backend.h"
struct SDL_Window;

namespace tavrin::sdl {
class CaptionDrag;
class InputHold;
class InputTranslator;
class RawPointerEvents;
class SingleInstance;
class Surfaces;
}  // namespace tavrin::sdl

namespace tavrin::sdl {

// What the backend is opened with.
struct Options {
  // Each window shown this many times its size, nearest-neighbour; 0: TAVRIN_SCALE, else
  // as large a whole number as the screen has room for (1 up to 2560 x 1440).
  int scale = 0;
};

class SdlBackend final : public platform::Backend, public platform::DesktopServices {
 public:
  // Initialises SDL video. Null when there is no display to open; `error` then says why.
  static std::unique_ptr<SdlBackend> open(const Options& options, std::string* error = nullptr);
  ~SdlBackend() override;  // releases any grab, closes every window, shuts SDL down
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  platform::Size screenSize() const override;
  uint32_t tickCount() override;

  platform::SurfaceId createSurface(const platform::Rect& screenRect) override;
  void destroySurface(platform::SurfaceId id) override;
  void placeSurface(platform::SurfaceId id, const platform::Rect& screenRect) override;
  void showSurface(platform::SurfaceId id, bool visible) override;
  void raiseSurface(platform::SurfaceId id) override;
  void present(platform::SurfaceId id, const platform::Framebuffer& pixels,
               const platform::Rect& dirty) override;
  // On X11 at scale 1: the pixels the window is put from, so that they are held once.
  LentPixels surfacePixels(platform::SurfaceId id) override;

  void waitEvents(std::optional<uint32_t> deadline,
                  std::vector<platform::InputEvent>& out) override;
  void pollEvents(std::vector<platform::InputEvent>& out) override;
  platform::DesktopServices* desktopServices() override { return this; }

  std::string clipboardText() override;
  void setClipboardText(std::string_view text) override;
  void beep() override;
  void setInputGrab(std::optional<platform::SurfaceId> surface) override;
  void setSurfaceTitle(platform::SurfaceId id, std::string_view title) override;
  bool dragsCaptions() const override { return true; }
  void setCaptionRect(platform::SurfaceId id, const platform::Rect& caption) override;
  void textInputWanted(std::optional<platform::Rect> screenArea) override;

  // The main's single-instance state (null: none): while it is the first instance, a
  // second start's raise request arrives as RaiseRequest. It must outlive the backend's
  // use of it.
  void listenForSecondStarts(SingleInstance* instance) { instance_ = instance; }

  // For tests and tools: the desktop's own id of a surface's window (the X11 window),
  // 0 when unknown.
  unsigned long nativeWindow(platform::SurfaceId id) const;

  // How many screen pixels show one of the program's (the same across and down).
  int scale() const;

  // Where the desktop is not X11 (the one wait that watches the socket as well), a wait
  // while a single-instance listener exists is cut into slices of this length.
  static constexpr int kListenerSliceMs = 250;

 private:
  SdlBackend(int scale, SDL_Window* idleWindow, int displayFd);

  void drain(std::vector<platform::InputEvent>& out);  // SDL queue and the socket
  // Sleeps until the display or the socket has something, or for timeoutMs (< 0: no
  // limit). Wakes nobody else and is woken by nothing else.
  void sleepForInput(int timeoutMs);

  // One part per concern: the windows and their pixels; which events SDL passes on; the
  // caption being dragged; the system-modal hold; SDL's events as the program's.
  std::unique_ptr<Surfaces> surfaces_;
  std::unique_ptr<RawPointerEvents> raw_;
  std::unique_ptr<CaptionDrag> drag_;
  std::unique_ptr<InputHold> hold_;
  std::unique_ptr<InputTranslator> input_;
  SingleInstance* instance_ = nullptr;
  SDL_Window* idleWindow_ = nullptr;  // hidden; names the display when no other window exists
  int displayFd_ = -1;                // the X connection, -1 when not on X11
};

}  // namespace tavrin::sdl
