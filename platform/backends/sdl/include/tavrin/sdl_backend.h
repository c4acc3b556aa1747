// The SDL2 desktop backend: each top-level surface is a borderless SDL window at the
// same screen place, shown through its window surface (no GL stack is loaded).
// Supports: surfaces (create, move, resize, show, raise, destroy), presenting dirty
// rectangles, waiting for input until a deadline without spinning, mouse at screen
// coordinates, keys as virtual-key codes, typed text as Windows-1252 characters, expose
// and close requests; whole-number scaling on a large screen (the program sees unscaled
// sizes and coordinates); as desktop services: caption drags (with or without a window
// manager), clipboard, beep, titles, an input grab that keeps the program on top and
// takes the keys and clicks without confining the pointer; raise requests from a second
// start, once the main hands it the single-instance listener.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavrin/backend.h"
namespace tavrin::sdl {
class SingleInstance;
class X11InputHold;
}  // namespace tavrin::sdl

struct SDL_Window;
union SDL_Event;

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

  // How many screen pixels show one of the program's (the same across and down).
  int scale() const { return scale_; }

  // Where the desktop is not X11 (the one wait that watches the socket as well), a wait
  // while a single-instance listener exists is cut into slices of this length.
  static constexpr int kListenerSliceMs = 250;

 private:
  struct Surface {
    platform::SurfaceId id = 0;
    SDL_Window* window = nullptr;
    platform::Rect rect;        // screen rectangle as last set or reported
    platform::Rect caption;     // drag region, surface coordinates
    bool needsFullCopy = true;  // window surface new or resized: its pixels are stale
    bool visible = false;
  };

  SdlBackend();
  Surface* find(platform::SurfaceId id) const;
  Surface* findByWindowId(uint32_t windowId) const;
  Surface* surfaceAt(platform::Point screen) const;  // topmost visible one there
  void toTop(platform::SurfaceId id);

  // SDL events, one kind each.
  void translate(const SDL_Event& event, std::vector<platform::InputEvent>& out);
  void translateMotion(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateButton(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateKey(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateText(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateWindowEvent(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  void translateDesktopMessage(const SDL_Event& e, std::vector<platform::InputEvent>& out);
  bool placeMouse(uint32_t windowId, int x, int y, platform::InputEvent& ev) const;

  void drain(std::vector<platform::InputEvent>& out);  // SDL queue and the socket
  // Sleeps until the display or the socket has something, or for timeoutMs (< 0: no
  // limit). Wakes nobody else and is woken by nothing else.
  void sleepForInput(int timeoutMs);
  void holdInput();
  void startDrag(const Surface& s, platform::Point grip);
  void endDrag();
  void readRawPointerEvents();  // while they are needed: a drag, or the input held
  void followDrag(std::vector<platform::InputEvent>& out);
  platform::Point pointer(SDL_Window* window) const;  // unscaled screen coordinates
  int toScreen(int physical) const;                   // physical pixels to the program's

  std::map<platform::SurfaceId, std::unique_ptr<Surface>> surfaces_;
  // The program's windows bottom to top, as it stacked them (shown or raised last on top).
  std::vector<platform::SurfaceId> stacking_;
  platform::SurfaceId nextId_ = 1;
  std::optional<platform::SurfaceId> grab_;
  // The X server's hold of keys and clicks while grab_ is set. Taken again whenever it
  // may have gone: SDL lets go of it when it sees a change of focus (kept from it while
  // the hold lasts) and the server ends it when the window is briefly unmapped.
  std::unique_ptr<X11InputHold> hold_;
  bool holdStale_ = false;
  struct Drag {
    platform::SurfaceId surface = 0;
    platform::Point grip;  // where in the window the caption was taken
  };
  std::optional<Drag> drag_;  // a caption being dragged
  // SDL buttons (bit per SDL button number) pressed outside the program's windows while
  // it holds the input: neither the press nor its release is the program's.
  uint32_t outsideButtons_ = 0;
  // Where the server saw the press or release that SDL reports next (screen pixels):
  // SDL's own idea of the place is stale after the pointer was outside its windows.
  std::optional<platform::Point> rawButtonAt_;
  // MK_SHIFT | MK_CONTROL as of the event being translated. SDL's own state is already
  // that of the last event queued, which for a quick Shift+click is after the release.
  uint16_t modifiers_ = 0;
  SingleInstance* instance_ = nullptr;
  SDL_Window* idleWindow_ = nullptr;  // hidden; names the display when no other window exists
  int displayFd_ = -1;                // the X connection, -1 when not on X11
  int scale_ = 1;
  std::vector<uint32_t> scaled_;  // present's staging rows when scale_ > 1
};

}  // namespace tavrin::sdl
