// The SDL2 desktop backend: each top-level surface is a borderless SDL window at the
// same screen place, shown through its window surface (no GL stack is loaded).
// Supports: surfaces (create, move, resize, show, raise, destroy), presenting dirty
// rectangles, waiting for input until a deadline without spinning, mouse at screen
// coordinates, keys as virtual-key codes, typed text as Windows-1252 characters, expose
// and close requests; as desktop services: caption drags (with or without a window
// manager), clipboard, beep, titles, an input grab that keeps the program on top and
// follows its focus; raise requests from a second start, once the main hands it the
// single-instance listener.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/backend.h"
namespace tavrin::sdl { class SingleInstance; }

struct SDL_Window;
union SDL_Event;

namespace tavrin::sdl {

// What the backend is opened with; nothing to choose yet.
struct Options {};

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

  // The main's single-instance state (null: none): while it is the first instance, a
  // second start's raise request arrives as RaiseRequest. It must outlive the backend's
  // use of it.
  void listenForSecondStarts(SingleInstance* instance) { instance_ = instance; }

  // For tests and tools: the desktop's own id of a surface's window (the X11 window),
  // 0 when unknown.
  unsigned long nativeWindow(platform::SurfaceId id) const;

  // While a single-instance listener exists, a wait is cut into slices of this length so
  // that a second start's request is noticed without a thread of its own.
  static constexpr int kListenerSliceMs = 250;

 private:
  struct Surface {
    platform::SurfaceId id = 0;
    SDL_Window* window = nullptr;
    platform::Rect rect;     // screen rectangle as last set or reported
    platform::Rect caption;  // drag region, surface coordinates
    bool needsFullCopy = true;  // window surface new or resized: its pixels are stale
    bool visible = false;
  };

  SdlBackend() = default;
  Surface* find(platform::SurfaceId id) const;
  Surface* findByWindowId(uint32_t windowId) const;
  Surface* surfaceAt(platform::Point screen) const;  // topmost visible one there
  void toTop(platform::SurfaceId id);
  void translate(const SDL_Event& event, std::vector<platform::InputEvent>& out);
  void drain(std::vector<platform::InputEvent>& out);  // SDL queue and the socket
  void maintainGrab();
  void followDrag(std::vector<platform::InputEvent>& out);
  static bool pointerPosition(SDL_Window* window, int& x, int& y);
  void applyGrab(Surface& s, bool on);

  std::map<platform::SurfaceId, std::unique_ptr<Surface>> surfaces_;
  // The program's windows bottom to top, as it stacked them (shown or raised last on top).
  std::vector<platform::SurfaceId> stacking_;
  platform::SurfaceId nextId_ = 1;
  std::optional<platform::SurfaceId> grab_;
  struct Drag {
    platform::SurfaceId surface = 0;
    platform::Point grip;  // where in the window the caption was taken
  };
  std::optional<Drag> drag_;  // a caption being dragged
  // Since when no window of the program has had the focus while it holds the input.
  std::optional<uint32_t> focusAwaySince_;
  static constexpr int kFocusSettleMs = 150;
  // MK_SHIFT | MK_CONTROL as of the event being translated. SDL's own state is already
  // that of the last event queued, which for a quick Shift+click is after the release.
  uint16_t modifiers_ = 0;
  SingleInstance* instance_ = nullptr;
  SDL_Window* idleWindow_ = nullptr;  // hidden, for waiting (see open())
};

}  // namespace tavrin::sdl
