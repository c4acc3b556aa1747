// SdlBackend: the parts put together (surfaces, input translation, the input hold, caption
// drags), waiting for input without spinning, and the desktop's clipboard, bell and titles.
#include "tavrin/sdl_backend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "caption_drag.h"
#include "input_hold.h"
#include "input_translator.h"
#include "raw_pointer_events.h"
#include "single_instance.h"
#include "surfaces.h"
#include "text_1252.h"
#include "x11_extras.h"

namespace tavrin::sdl {

using platform::EventType;
using platform::InputEvent;
using platform::Rect;
using platform::SurfaceId;

namespace {

// Wayland is worth trying only where a compositor could be listening; elsewhere its
// library would print a complaint of its own before the program's message.
bool waylandPossible() {
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime && *runtime && stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0;
}

// Set before SDL starts. Each keeps the program light or behaving like the desktop
// program it is.
void setHints() {
  // Where SDL presents (off X11, or scaled), through the plain window surface: no
  // renderer, so no GL stack gets loaded (a GL-backed window surface costs ten times the
  // memory and several times the start-up). Not left to the environment: nothing here
  // would gain from GL.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
  // Window positions are the program's business, which Wayland does not allow: prefer
  // X11 (XWayland included). SDL_VIDEODRIVER in the environment still wins.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, waylandPossible() ? "x11,wayland" : "x11");
  // A small dialog program has no reason to keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Ctrl+C in the terminal ends the program as it would any other; SDL would turn it
  // into a quit event the program never asked for.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Closing a window is the program's decision (its close request), not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A click on a window that is not active still reaches it, as on Windows.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL's own capture while a button is down grabs the pointer for the focused window
  // by its own rules; the backend holds the input itself (see input_hold.h), and the
  // server's implicit grab during a press serves for the rest.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

// TAVRIN_SCALE=N, or the largest whole number at which a 1280 x 720 screen fits.
int chooseScale(int requested) {
  if (requested <= 0) {
    if (const char* env = std::getenv("TAVRIN_SCALE"); env && *env) requested = std::atoi(env);
  }
  if (requested > 0) return std::min(requested, 8);
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(0, &r) != 0) return 1;
  return std::clamp(std::min(r.w / 1280, r.h / 720), 1, 8);
}

}  // namespace

SdlBackend::SdlBackend(int scale, SDL_Window* idleWindow, int displayFd)
    : surfaces_(std::make_unique<Surfaces>(scale)),
      raw_(std::make_unique<RawPointerEvents>()),
      drag_(std::make_unique<CaptionDrag>(*surfaces_, *raw_)),
      hold_(std::make_unique<InputHold>(*surfaces_, *raw_, displayFd)),
      input_(std::make_unique<InputTranslator>(*surfaces_, *drag_, *hold_)),
      idleWindow_(idleWindow),
      displayFd_(displayFd) {}

std::unique_ptr<SdlBackend> SdlBackend::open(const Options& options, std::string* error) {
  setHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // After SDL's own handler is in place, which would hand an error on to Xlib's default
  // one, which ends the process.
  installX11ErrorHandler();
  // Never shown: it names the display to wait on before the program's first window
  // exists and after its last is gone.
  SDL_Window* idle = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  return std::unique_ptr<SdlBackend>(
      new SdlBackend(chooseScale(options.scale), idle, x11ConnectionFd(idle)));
}

SdlBackend::~SdlBackend() {
  // The hold lets go before the windows close.
  input_.reset();
  hold_.reset();
  drag_.reset();
  surfaces_.reset();
  if (idleWindow_) SDL_DestroyWindow(idleWindow_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL counts its users: shut it down only if nothing else in the process still uses it.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int SdlBackend::scale() const { return surfaces_->scale(); }

// --- Screen and clock --------------------------------------------------------

platform::Size SdlBackend::screenSize() const {
  SDL_Rect r{};
  const int n = scale();
  return SDL_GetDisplayBounds(0, &r) == 0 ? platform::Size{r.w / n, r.h / n} : platform::Size{};
}

uint32_t SdlBackend::tickCount() { return platform::steadyTickCount(); }

// --- Surfaces ------------------------------------------------------------------

SurfaceId SdlBackend::createSurface(const Rect& r) {
  return surfaces_->create(r, hold_->holder().has_value());
}

void SdlBackend::destroySurface(SurfaceId id) {
  if (!surfaces_->find(id)) return;
  if (hold_->holder() == id) hold_->set(std::nullopt);
  drag_->forget(id);
  hold_->surfaceGoing(id);
  // SDL drops every event it reads for a window it no longer knows. Keys typed while
  // this one had the keyboard, up to its hiding and the focus moving on, are the
  // program's all the same (they go to whichever window has the focus when it takes
  // them): read them while SDL still knows the window.
  if (Surface* s = surfaces_->find(id); s && x11Sync(s->window)) SDL_PumpEvents();
  surfaces_->destroy(id);
  hold_->surfacesChanged();
}

void SdlBackend::placeSurface(SurfaceId id, const Rect& r) { surfaces_->place(id, r); }

void SdlBackend::showSurface(SurfaceId id, bool visible) {
  if (!surfaces_->find(id)) return;
  surfaces_->show(id, visible);
  hold_->surfacesChanged();
}

void SdlBackend::raiseSurface(SurfaceId id) { surfaces_->raise(id); }

void SdlBackend::present(SurfaceId id, const platform::Framebuffer& pixels, const Rect& dirty) {
  surfaces_->present(id, pixels, dirty);
}

platform::Backend::LentPixels SdlBackend::surfacePixels(SurfaceId id) {
  return surfaces_->lend(id);
}

void SdlBackend::setSurfaceTitle(SurfaceId id, std::string_view title) {
  if (Surface* s = surfaces_->find(id))
    SDL_SetWindowTitle(s->window, windows1252ToUtf8(title).c_str());
}

void SdlBackend::setCaptionRect(SurfaceId id, const Rect& caption) {
  Surface* s = surfaces_->find(id);
  if (!s) return;
  s->caption = caption;
  if (caption.empty()) drag_->forget(id);
}

void SdlBackend::textInputWanted(std::optional<Rect> screenArea) {
  // Text input stays on throughout (keys typed into buttons still make characters); an
  // input method is told where the entry box is, in the window that holds it.
  if (!screenArea) return;
  const Surface* s = surfaces_->at({screenArea->left, screenArea->top});
  if (!s) return;
  const int n = scale();
  SDL_Rect r{(screenArea->left - s->rect.left) * n, (screenArea->top - s->rect.top) * n,
             screenArea->width() * n, screenArea->height() * n};
  SDL_SetTextInputRect(&r);
}

unsigned long SdlBackend::nativeWindow(SurfaceId id) const {
  Surface* s = surfaces_->find(id);
  return s ? x11WindowOf(s->window) : 0;
}

// --- Events --------------------------------------------------------------------

void SdlBackend::drain(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) input_->translate(e, out);
  hold_->refresh();
  if (instance_) {
    for (int n = instance_->takeRaiseRequests(); n > 0; --n) {
      InputEvent ev;
      ev.type = EventType::RaiseRequest;
      out.push_back(ev);
    }
  }
}

void SdlBackend::pollEvents(std::vector<InputEvent>& out) { drain(out); }

void SdlBackend::sleepForInput(int timeoutMs) {
  std::vector<pollfd> fds;
  if (displayFd_ >= 0) {
    // Xlib may have read events already (answering a request reads what came before the
    // answer), and requests may wait in its buffer: neither would wake a poll.
    if (x11EventsWaiting(idleWindow_)) return;
    fds.push_back({displayFd_, POLLIN, 0});
  }
  if (instance_) {
    for (int fd : instance_->descriptors()) fds.push_back({fd, POLLIN, 0});
  }
  // A hold the server refused (another client's grab, a window not mapped yet) is tried
  // again shortly.
  if ((timeoutMs < 0 || timeoutMs > 50) && hold_->wantsRetry()) timeoutMs = 50;
  if (displayFd_ >= 0) {
    while (poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0 && errno == EINTR) {
    }
    return;
  }
  // Another desktop (Wayland): SDL's own wait, in slices while a second start may call.
  if (instance_ && instance_->role() == SingleInstance::Role::First &&
      (timeoutMs < 0 || timeoutMs > kListenerSliceMs)) {
    timeoutMs = kListenerSliceMs;
  }
  SDL_WaitEventTimeout(nullptr, timeoutMs);
}

void SdlBackend::waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) {
  const size_t before = out.size();
  drain(out);
  while (out.size() == before) {
    int timeout = -1;  // until input
    if (deadline) {
      const auto remaining = int32_t(*deadline - tickCount());  // wraps like the tick count
      if (remaining <= 0) return;
      timeout = remaining;
    }
    // SDL_WaitEventTimeout is not used on X11: it wakes itself by sending an event to one
    // of the program's windows from a connection of its own, which can reach the server
    // after the program destroyed that window, and the server answers with an error.
    sleepForInput(timeout);
    drain(out);
  }
}

// --- Clipboard, beep, grab -------------------------------------------------------

std::string SdlBackend::clipboardText() {
  char* text = SDL_GetClipboardText();
  if (!text) return {};
  std::string result = clipboardFromDesktop(text);
  SDL_free(text);
  return result;
}

void SdlBackend::setClipboardText(std::string_view text) {
  SDL_SetClipboardText(clipboardToDesktop(text).c_str());
}

void SdlBackend::beep() {
  // The window to draw attention to: the one holding the input, else the focused one.
  SDL_Window* window = nullptr;
  if (Surface* s = hold_->holderSurface()) window = s->window;
  if (!window) window = SDL_GetKeyboardFocus();
  if (!window) window = surfaces_->anyWindow();
  if (!window) return;
  // Draws the eye when the window is not the active one (SDL does nothing otherwise).
  SDL_FlashWindow(window, SDL_FLASH_BRIEFLY);
  // The desktop's bell, audible or visual as the user set it up. Rung last: its flush
  // also sends the flash's hint to the server at once.
  ringX11Bell(window);
}

void SdlBackend::setInputGrab(std::optional<SurfaceId> surface) { hold_->set(surface); }

}  // namespace tavrin::sdl
