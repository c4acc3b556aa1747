// SdlBackend: surfaces as borderless SDL windows, SDL events as the layer's input events.
#include "tavrin/sdl_backend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "keymap.h"
#include "single_instance.h"
#include "text_1252.h"
#include "x11_extras.h"

namespace tavrin::sdl {

using platform::EventType;
using platform::InputEvent;
using platform::MouseButton;
using platform::Point;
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
  // Present through the plain window surface: no renderer, so no GL stack gets loaded
  // (a GL-backed window surface costs ten times the memory and several times the
  // start-up). Not left to the environment: nothing here would gain from GL.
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
  // by its own rules; the backend holds the input itself (see holdInput), and the
  // server's implicit grab during a press serves for the rest.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

uint16_t modifiersOf(SDL_Keymod mod) {
  uint16_t m = 0;
  if (mod & KMOD_SHIFT) m |= MK_SHIFT;
  if (mod & KMOD_CTRL) m |= MK_CONTROL;
  return m;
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

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

SdlBackend::SdlBackend() : hold_(std::make_unique<X11InputHold>()) {}

std::unique_ptr<SdlBackend> SdlBackend::open(const Options& options, std::string* error) {
  setHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // After SDL's own handler is in place, which would hand an error on to Xlib's default
  // one, which ends the process.
  installX11ErrorHandler();
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  // Never shown: it names the display to wait on before the program's first window
  // exists and after its last is gone.
  backend->idleWindow_ =
      SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  backend->displayFd_ = x11ConnectionFd(backend->idleWindow_);
  backend->scale_ = chooseScale(options.scale);
  return backend;
}

SdlBackend::~SdlBackend() {
  setInputGrab(std::nullopt);
  hold_.reset();
  for (auto& [id, s] : surfaces_) SDL_DestroyWindow(s->window);
  surfaces_.clear();
  if (idleWindow_) SDL_DestroyWindow(idleWindow_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // SDL counts its users: shut it down only if nothing else in the process still uses it.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

SdlBackend::Surface* SdlBackend::find(SurfaceId id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second.get();
}

SdlBackend::Surface* SdlBackend::surfaceAt(Point screen) const {
  for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
    Surface* s = find(*it);
    if (s && s->visible && s->rect.contains(screen)) return s;
  }
  return nullptr;
}

void SdlBackend::toTop(SurfaceId id) {
  std::erase(stacking_, id);
  stacking_.push_back(id);
}

SdlBackend::Surface* SdlBackend::findByWindowId(uint32_t windowId) const {
  for (auto& [id, s] : surfaces_) {
    if (SDL_GetWindowID(s->window) == windowId) return s.get();
  }
  return nullptr;
}

int SdlBackend::toScreen(int physical) const { return floorDiv(physical, scale_); }

// --- Screen and clock --------------------------------------------------------

platform::Size SdlBackend::screenSize() const {
  SDL_Rect r{};
  return SDL_GetDisplayBounds(0, &r) == 0 ? platform::Size{r.w / scale_, r.h / scale_}
                                          : platform::Size{};
}

uint32_t SdlBackend::tickCount() { return platform::steadyTickCount(); }

// --- Surfaces ------------------------------------------------------------------

SurfaceId SdlBackend::createSurface(const Rect& r) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (grab_) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  const int w = std::max(r.width(), 1) * scale_, h = std::max(r.height(), 1) * scale_;
  SDL_Window* window = SDL_CreateWindow("Tavrin", r.left * scale_, r.top * scale_, w, h, flags);
  if (!window) return 0;
  auto s = std::make_unique<Surface>();
  s->id = nextId_++;
  s->window = window;
  s->rect = r;
  const SurfaceId id = s->id;
  surfaces_.emplace(id, std::move(s));
  stacking_.push_back(id);
  return id;
}

void SdlBackend::destroySurface(SurfaceId id) {
  Surface* s = find(id);
  if (!s) return;
  if (grab_ == id) setInputGrab(std::nullopt);
  if (drag_ && drag_->surface == id) endDrag();
  // SDL lets go of every grab when the window it had as focused goes, and the hold is
  // taken again only after; keys typed in between go to the server's focus, so that is
  // the holding window first.
  if (grab_) {
    if (Surface* g = find(*grab_)) x11FocusWindow(g->window);
  }
  SDL_DestroyWindow(s->window);
  surfaces_.erase(id);
  std::erase(stacking_, id);
  if (grab_) holdInput();
}

void SdlBackend::placeSurface(SurfaceId id, const Rect& r) {
  Surface* s = find(id);
  if (!s) return;
  if (r.width() != s->rect.width() || r.height() != s->rect.height()) {
    SDL_SetWindowSize(s->window, std::max(r.width(), 1) * scale_, std::max(r.height(), 1) * scale_);
    s->needsFullCopy = true;
  }
  if (r.left != s->rect.left || r.top != s->rect.top) {
    SDL_SetWindowPosition(s->window, r.left * scale_, r.top * scale_);
  }
  s->rect = r;
}

void SdlBackend::showSurface(SurfaceId id, bool visible) {
  Surface* s = find(id);
  if (!s) return;
  s->visible = visible;
  if (visible) {
    SDL_ShowWindow(s->window);  // mapped on top
    toTop(id);
    // Whatever was presented while hidden is in the window surface already.
    if (!s->needsFullCopy) SDL_UpdateWindowSurface(s->window);
  } else {
    SDL_HideWindow(s->window);
  }
  // A hold asked for before the window holding it was shown takes now.
  if (grab_) holdInput();
}

void SdlBackend::raiseSurface(SurfaceId id) {
  Surface* s = find(id);
  if (!s) return;
  SDL_RaiseWindow(s->window);
  toTop(id);
}

void SdlBackend::present(SurfaceId id, const platform::Framebuffer& pixels, const Rect& dirty) {
  Surface* s = find(id);
  if (!s) return;
  SDL_Surface* target = SDL_GetWindowSurface(s->window);
  if (!target) return;
  Rect r = s->needsFullCopy ? pixels.bounds() : dirty;
  r = r.intersect(pixels.bounds()).intersect({0, 0, target->w / scale_, target->h / scale_});
  if (r.empty()) return;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const int bpp = target->format->BytesPerPixel;
  const int n = scale_;
  auto* dst = static_cast<uint8_t*>(target->pixels) + ptrdiff_t(r.top) * n * target->pitch +
              ptrdiff_t(r.left) * n * bpp;
  if (n == 1) {
    // The framebuffer's 0x00RRGGBB is SDL's RGB888; on the usual 24-bit X visual the
    // copy is a plain row copy.
    SDL_ConvertPixels(r.width(), r.height(), SDL_PIXELFORMAT_RGB888, pixels.row(r.top) + r.left,
                      pixels.width * 4, target->format->format, dst, target->pitch);
  } else {
    // Nearest neighbour: each pixel n times across, each row n times down.
    const int w = r.width() * n;
    scaled_.resize(size_t(w));
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* src = pixels.row(y) + r.left;
      for (int x = 0; x < w; ++x) scaled_[size_t(x)] = src[x / n];
      for (int k = 0; k < n; ++k) {
        SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_RGB888, scaled_.data(), w * 4,
                          target->format->format, dst, target->pitch);
        dst += target->pitch;
      }
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  const SDL_Rect update{r.left * n, r.top * n, r.width() * n, r.height() * n};
  SDL_UpdateWindowSurfaceRects(s->window, &update, 1);
  if (s->needsFullCopy && r == pixels.bounds()) s->needsFullCopy = false;
}

void SdlBackend::setSurfaceTitle(SurfaceId id, std::string_view title) {
  if (Surface* s = find(id)) SDL_SetWindowTitle(s->window, windows1252ToUtf8(title).c_str());
}

void SdlBackend::setCaptionRect(SurfaceId id, const Rect& caption) {
  Surface* s = find(id);
  if (!s) return;
  s->caption = caption;
  if (caption.empty() && drag_ && drag_->surface == id) endDrag();
}

// --- Caption drags -------------------------------------------------------------------

// The backend drags captions itself rather than hand the press to the window manager
// (SDL_SetWindowHitTest): a window manager's move needs the keyboard and the pointer,
// which the program's system-modal window holds while its message box, the one window
// with a caption, is up. This way the drag works with any window manager or none.
// While it lasts the server's raw pointer events are read too: the pointer may run ahead
// of the window, and with the input held a motion outside the program's windows reaches
// SDL only that way.
void SdlBackend::startDrag(const Surface& s, Point grip) {
  drag_ = Drag{s.id, grip};
  readRawPointerEvents();
}

void SdlBackend::endDrag() {
  drag_.reset();
  readRawPointerEvents();
}

void SdlBackend::readRawPointerEvents() {
  SDL_EventState(SDL_SYSWMEVENT, drag_ || grab_ ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::followDrag(std::vector<InputEvent>& out) {
  Surface* s = find(drag_->surface);
  if (!s) {
    endDrag();
    return;
  }
  const Point p = pointer(s->window);
  const int x = p.x - drag_->grip.x, y = p.y - drag_->grip.y;
  if (x == s->rect.left && y == s->rect.top) return;
  SDL_SetWindowPosition(s->window, x * scale_, y * scale_);
  s->rect = s->rect.offset(x - s->rect.left, y - s->rect.top);
  InputEvent ev;
  ev.type = EventType::Moved;
  ev.surface = s->id;
  ev.screen = {x, y};
  out.push_back(ev);
}

Point SdlBackend::pointer(SDL_Window* window) const {
  // From the server: SDL's global mouse state can lag behind on X11.
  int x = 0, y = 0;
  if (!x11PointerPosition(window, x, y)) SDL_GetGlobalMouseState(&x, &y);
  return {toScreen(x), toScreen(y)};
}

unsigned long SdlBackend::nativeWindow(SurfaceId id) const {
  Surface* s = find(id);
  return s ? x11WindowOf(s->window) : 0;
}

// --- Events --------------------------------------------------------------------

bool SdlBackend::placeMouse(uint32_t windowId, int x, int y, InputEvent& ev) const {
  Surface* s = findByWindowId(windowId);
  if (!s) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(s->window, &wx, &wy);
  ev.screen = {toScreen(wx + x), toScreen(wy + y)};
  ev.surface = s->id;
  ev.modifiers = modifiers_;
  return true;
}

void SdlBackend::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  switch (e.type) {
    case SDL_MOUSEMOTION: translateMotion(e, out); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translateButton(e, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKey(e, out); break;
    case SDL_TEXTINPUT: translateText(e, out); break;
    case SDL_WINDOWEVENT: translateWindowEvent(e, out); break;
    case SDL_SYSWMEVENT: translateDesktopMessage(e, out); break;
    default: break;
  }
}

void SdlBackend::translateMotion(const SDL_Event& e, std::vector<InputEvent>& out) {
  if (drag_) {
    followDrag(out);
    return;
  }
  InputEvent ev;
  ev.type = EventType::MouseMove;
  if (!placeMouse(e.motion.windowID, e.motion.x, e.motion.y, ev)) return;
  // When the pointer leaves a window SDL reports one last motion, clamped to the
  // window's edge (no place the pointer ever was), and queues the leave event right
  // behind it.
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE &&
      next.window.windowID == e.motion.windowID) {
    return;
  }
  out.push_back(ev);
}

void SdlBackend::translateButton(const SDL_Event& e, std::vector<InputEvent>& out) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  const std::optional<Point> raw = std::exchange(rawButtonAt_, std::nullopt);
  const uint32_t bit = e.button.button < 32 ? 1u << e.button.button : 0;
  if (outsideButtons_ & bit) {
    // A click beside the program's windows while it holds the input: nobody's.
    if (!down) outsideButtons_ &= ~bit;
    return;
  }
  if (drag_) {
    // The press that started the drag is the only one that counts.
    if (!down && e.button.button == SDL_BUTTON_LEFT) {
      followDrag(out);
      endDrag();
    }
    return;
  }
  InputEvent ev;
  ev.type = down ? EventType::MouseDown : EventType::MouseUp;
  switch (e.button.button) {
    case SDL_BUTTON_LEFT: ev.button = MouseButton::Left; break;
    case SDL_BUTTON_RIGHT: ev.button = MouseButton::Right; break;
    case SDL_BUTTON_MIDDLE: ev.button = MouseButton::Middle; break;
    default: return;  // side buttons mean nothing to the program
  }
  if (!placeMouse(e.button.windowID, e.button.x, e.button.y, ev)) {
    // Released outside the program's windows after a press inside while it holds the
    // input: SDL names no window, yet the release ends what the press began.
    Surface* g = grab_ ? find(*grab_) : nullptr;
    if (down || !g || !raw) return;
    ev.surface = g->id;
    ev.modifiers = modifiers_;
  }
  if (raw) ev.screen = {toScreen(raw->x), toScreen(raw->y)};
  // Which window the press is in goes by place, not by the window SDL names: while one
  // window holds the pointer, the server reports every press to that one.
  if (down && ev.button == MouseButton::Left) {
    if (Surface* s = surfaceAt(ev.screen)) {
      const Point inside{ev.screen.x - s->rect.left, ev.screen.y - s->rect.top};
      if (s->caption.contains(inside)) {
        startDrag(*s, inside);
        return;
      }
    }
  }
  out.push_back(ev);
}

void SdlBackend::translateKey(const SDL_Event& e, std::vector<InputEvent>& out) {
  const SDL_Keymod mod = SDL_Keymod(e.key.keysym.mod);
  modifiers_ = modifiersOf(mod);
  const uint16_t vk = virtualKeyFor(e.key.keysym.sym, (mod & KMOD_NUM) != 0);
  if (vk == 0) return;
  // The key alone: the core makes its characters, and the text SDL reports for it (the
  // desktop's layout) follows as text input.
  InputEvent ev;
  ev.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
  ev.key = vk;
  ev.extended = isExtendedKey(e.key.keysym.sym);
  ev.capsLock = (mod & KMOD_CAPS) != 0;
  ev.modifiers = modifiersOf(mod);
  if (Surface* s = findByWindowId(e.key.windowID)) ev.surface = s->id;
  out.push_back(ev);
}

void SdlBackend::translateText(const SDL_Event& e, std::vector<InputEvent>& out) {
  InputEvent ev;
  ev.type = EventType::Char;
  ev.modifiers = modifiers_;
  if (Surface* s = findByWindowId(e.text.windowID)) ev.surface = s->id;
  for (char c : utf8ToWindows1252(e.text.text)) {
    ev.character = uint8_t(c);
    out.push_back(ev);
  }
}

void SdlBackend::translateWindowEvent(const SDL_Event& e, std::vector<InputEvent>& out) {
  Surface* s = findByWindowId(e.window.windowID);
  if (!s) return;
  InputEvent ev;
  ev.surface = s->id;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      // The window surface still holds the last frame: put it back at once, then let
      // the program repaint whatever it likes.
      if (!s->needsFullCopy) SDL_UpdateWindowSurface(s->window);
      ev.type = EventType::Expose;
      out.push_back(ev);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      // Our own moves come back too; only the desktop's are news.
      const int x = toScreen(e.window.data1), y = toScreen(e.window.data2);
      if (x != s->rect.left || y != s->rect.top) {
        s->rect = s->rect.offset(x - s->rect.left, y - s->rect.top);
        ev.type = EventType::Moved;
        ev.screen = {s->rect.left, s->rect.top};
        out.push_back(ev);
      }
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: s->needsFullCopy = true; break;
    case SDL_WINDOWEVENT_CLOSE:
      ev.type = EventType::CloseRequest;
      out.push_back(ev);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Keys pressed or released while another program had the keyboard.
      modifiers_ = modifiersOf(SDL_GetModState());
      holdStale_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: holdStale_ = true; break;
    default: break;
  }
}

// Raw pointer events, read while a caption is dragged or the input is held. They come
// just before SDL's own event for the same press, release or motion.
void SdlBackend::translateDesktopMessage(const SDL_Event& e, std::vector<InputEvent>& out) {
  if (!e.syswm.msg) return;
  const X11PointerEvent p = x11PointerEventOf(*e.syswm.msg);
  if (p.kind == X11PointerEvent::Motion && drag_) followDrag(out);
  if ((p.kind == X11PointerEvent::Press || p.kind == X11PointerEvent::Release) && p.button >= 1 &&
      p.button <= 3) {
    rawButtonAt_ = Point{p.rootX, p.rootY};
  }
  // While the input is held, a press beside the program's windows is reported to the
  // holding window (SDL would make it a press at that window's edge).
  if (p.kind == X11PointerEvent::Press && grab_ && !drag_ && p.button >= 1 && p.button <= 3 &&
      !surfaceAt({toScreen(p.rootX), toScreen(p.rootY)})) {
    outsideButtons_ |= 1u << p.button;  // X and SDL number the buttons alike
  }
}

void SdlBackend::drain(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e, out);
  if (grab_ && (holdStale_ || !hold_->held())) holdInput();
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
  const Surface* holder = grab_ ? find(*grab_) : nullptr;
  if (holder && holder->visible && !hold_->held() && displayFd_ >= 0 &&
      (timeoutMs < 0 || timeoutMs > 50)) {
    timeoutMs = 50;
    holdStale_ = true;
  }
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
  if (grab_) {
    if (Surface* s = find(*grab_)) window = s->window;
  }
  if (!window) window = SDL_GetKeyboardFocus();
  if (!window && !surfaces_.empty()) window = surfaces_.rbegin()->second->window;
  if (!window) return;
  // Draws the eye when the window is not the active one (SDL does nothing otherwise).
  SDL_FlashWindow(window, SDL_FLASH_BRIEFLY);
  // The desktop's bell, audible or visual as the user set it up. Rung last: its flush
  // also sends the flash's hint to the server at once.
  ringX11Bell(window);
}

// Keys typed anywhere go to the grabbing window (or to whichever of the program's
// windows has the focus), clicks outside the program's windows go nowhere (see
// translateDesktopMessage), and the pointer moves freely: a system-modal window as the
// user knew it.
void SdlBackend::holdInput() {
  holdStale_ = false;
  Surface* s = grab_ ? find(*grab_) : nullptr;
  if (!s || !s->visible) return;
  if (!hold_->hold(s->window)) {
    // Not X11: the keyboard alone, through SDL.
    if (displayFd_ < 0) SDL_SetWindowKeyboardGrab(s->window, SDL_TRUE);
  }
}

void SdlBackend::setInputGrab(std::optional<SurfaceId> surface) {
  if (surface && !find(*surface)) surface.reset();
  // Moving the hold to another window (or taking it again) never lets go in between: a
  // click or key in that moment would go astray.
  if (grab_ && grab_ != surface) {
    if (Surface* s = find(*grab_)) SDL_SetWindowKeyboardGrab(s->window, SDL_FALSE);
  }
  if (grab_ && !surface) hold_->release();
  grab_ = surface;
  readRawPointerEvents();
  // Every window of the program stays above the desktop's while one of them holds the
  // input, so that a message box it opens is not lost behind another program.
  for (auto& [id, s] : surfaces_) SDL_SetWindowAlwaysOnTop(s->window, grab_ ? SDL_TRUE : SDL_FALSE);
  if (!grab_) return;
  Surface* s = find(*grab_);
  SDL_RaiseWindow(s->window);
  // Without a window manager nobody else hands out the focus.
  if (s->visible) SDL_SetWindowInputFocus(s->window);
  holdInput();
}

}  // namespace tavrin::sdl
