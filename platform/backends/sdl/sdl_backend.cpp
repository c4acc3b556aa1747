// SdlBackend: surfaces as borderless SDL windows, SDL events as the layer's input events.
#include "tavrin/sdl_backend.h"

#include <SDL.h>
#include <algorithm>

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
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // A small dialog program has no reason to keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Ctrl+C in the terminal ends the program as it would any other; SDL would turn it
  // into a quit event the program never asked for.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Closing a window is the program's decision (its close request), not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A click on a window that is not active still reaches it, as on Windows.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // SDL's own capture while a button is down re-grabs the pointer for the focused
  // window and, on the release, hands the grab back by its own rules; the backend keeps
  // the grab itself (see maintainGrab), and the server's implicit grab during a press
  // serves for the rest.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

uint16_t modifiersOf(SDL_Keymod mod) {
  uint16_t m = 0;
  if (mod & KMOD_SHIFT) m |= MK_SHIFT;
  if (mod & KMOD_CTRL) m |= MK_CONTROL;
  return m;
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::open(const Options&, std::string* error) {
  setHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  // SDL sleeps in a wait only while it has a window to wake; with none it polls every
  // millisecond. This one is never shown, so that waiting stays idle before the
  // program's first window exists and after its last is gone.
  backend->idleWindow_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  return backend;
}

SdlBackend::~SdlBackend() {
  setInputGrab(std::nullopt);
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

// --- Screen and clock --------------------------------------------------------

platform::Size SdlBackend::screenSize() const {
  SDL_Rect r{};
  return SDL_GetDisplayBounds(0, &r) == 0 ? platform::Size{r.w, r.h} : platform::Size{};
}

uint32_t SdlBackend::tickCount() { return platform::steadyTickCount(); }

// --- Surfaces ------------------------------------------------------------------

SurfaceId SdlBackend::createSurface(const Rect& r) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (grab_) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  SDL_Window* window = SDL_CreateWindow("Tavrin", r.left, r.top, r.width() > 0 ? r.width() : 1,
                                        r.height() > 0 ? r.height() : 1, flags);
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
  if (drag_ && drag_->surface == id) drag_.reset();
  SDL_DestroyWindow(s->window);
  surfaces_.erase(id);
  std::erase(stacking_, id);
}

void SdlBackend::placeSurface(SurfaceId id, const Rect& r) {
  Surface* s = find(id);
  if (!s) return;
  if (r.width() != s->rect.width() || r.height() != s->rect.height()) {
    SDL_SetWindowSize(s->window, r.width() > 0 ? r.width() : 1, r.height() > 0 ? r.height() : 1);
    s->needsFullCopy = true;
  }
  if (r.left != s->rect.left || r.top != s->rect.top) SDL_SetWindowPosition(s->window, r.left, r.top);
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
  r = r.intersect(pixels.bounds()).intersect({0, 0, target->w, target->h});
  if (r.empty()) return;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const int bpp = target->format->BytesPerPixel;
  auto* dst = static_cast<uint8_t*>(target->pixels) + ptrdiff_t(r.top) * target->pitch + r.left * bpp;
  // The framebuffer's 0x00RRGGBB is SDL's RGB888; on the usual 24-bit X visual the copy
  // is a plain row copy.
  SDL_ConvertPixels(r.width(), r.height(), SDL_PIXELFORMAT_RGB888, pixels.row(r.top) + r.left,
                    pixels.width * 4, target->format->format, dst, target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  const SDL_Rect update{r.left, r.top, r.width(), r.height()};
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
  if (caption.empty() && drag_ && drag_->surface == id) drag_.reset();
}

// The backend drags captions itself rather than hand the press to the window manager
// (SDL_SetWindowHitTest): a window manager's move needs the keyboard and the pointer,
// which the program's system-modal window holds while its message box, the one window
// with a caption, is up. This way the drag works with any window manager or none.
void SdlBackend::followDrag(std::vector<InputEvent>& out) {
  Surface* s = find(drag_->surface);
  int px = 0, py = 0;
  if (!s || !pointerPosition(s->window, px, py)) {
    drag_.reset();
    return;
  }
  const int x = px - drag_->grip.x, y = py - drag_->grip.y;
  if (x == s->rect.left && y == s->rect.top) return;
  SDL_SetWindowPosition(s->window, x, y);
  s->rect = s->rect.offset(x - s->rect.left, y - s->rect.top);
  InputEvent ev;
  ev.type = EventType::Moved;
  ev.surface = s->id;
  ev.screen = {x, y};
  out.push_back(ev);
}

bool SdlBackend::pointerPosition(SDL_Window* window, int& x, int& y) {
  // From the server: SDL's global mouse state can lag behind on X11.
  if (x11PointerPosition(window, x, y)) return true;
  SDL_GetGlobalMouseState(&x, &y);
  return true;
}

unsigned long SdlBackend::nativeWindow(SurfaceId id) const {
  Surface* s = find(id);
  return s ? x11WindowOf(s->window) : 0;
}

// --- Events --------------------------------------------------------------------

void SdlBackend::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  const auto mouseAt = [&](uint32_t windowId, int x, int y, InputEvent& ev) {
    Surface* s = findByWindowId(windowId);
    if (!s) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(s->window, &wx, &wy);
    ev.screen = {wx + x, wy + y};
    ev.surface = s->id;
    ev.modifiers = modifiers_;
    return true;
  };

  switch (e.type) {
    case SDL_MOUSEMOTION: {
      if (drag_) {
        followDrag(out);
        break;
      }
      InputEvent ev;
      ev.type = EventType::MouseMove;
      if (!mouseAt(e.motion.windowID, e.motion.x, e.motion.y, ev)) break;
      // When the pointer leaves a window SDL reports one last motion, clamped to the
      // window's edge (no place the pointer ever was), and queues the leave event
      // right behind it.
      SDL_Event next;
      if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
          next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE &&
          next.window.windowID == e.motion.windowID) {
        break;
      }
      out.push_back(ev);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (drag_) {  // the press that started the drag is the only one that counts
        if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
          followDrag(out);
          drag_.reset();
        }
        break;
      }
      InputEvent ev;
      ev.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: ev.button = MouseButton::Left; break;
        case SDL_BUTTON_RIGHT: ev.button = MouseButton::Right; break;
        case SDL_BUTTON_MIDDLE: ev.button = MouseButton::Middle; break;
        default: return;  // side buttons mean nothing to the program
      }
      if (!mouseAt(e.button.windowID, e.button.x, e.button.y, ev)) break;
      // Which window the press is in goes by place, not by the window SDL names: while
      // one window holds the pointer, the server reports every press to that one.
      if (e.type == SDL_MOUSEBUTTONDOWN && ev.button == MouseButton::Left) {
        if (Surface* s = surfaceAt(ev.screen)) {
          const Point inside{ev.screen.x - s->rect.left, ev.screen.y - s->rect.top};
          if (s->caption.contains(inside)) {
            drag_ = Drag{s->id, inside};
            break;
          }
        }
      }
      out.push_back(ev);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keymod mod = SDL_Keymod(e.key.keysym.mod);
      modifiers_ = modifiersOf(mod);
      const uint16_t vk = virtualKeyFor(e.key.keysym.sym, (mod & KMOD_NUM) != 0);
      if (vk == 0) break;
      InputEvent ev;
      ev.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      ev.key = vk;
      ev.modifiers = modifiersOf(mod);
      if (Surface* s = findByWindowId(e.key.windowID)) ev.surface = s->id;
      out.push_back(ev);
      // Control characters never come as text input; make them here, right after the
      // key that typed them, the way TranslateMessage would.
      if (e.type == SDL_KEYDOWN) {
        if (uint8_t c = controlCharacterFor(vk, mod & KMOD_CTRL, mod & KMOD_ALT)) {
          ev.type = EventType::Char;
          ev.key = 0;
          ev.character = c;
          out.push_back(ev);
        }
      }
      break;
    }
    case SDL_TEXTINPUT: {
      InputEvent ev;
      ev.type = EventType::Char;
      ev.modifiers = modifiers_;
      if (Surface* s = findByWindowId(e.text.windowID)) ev.surface = s->id;
      for (char c : utf8ToWindows1252(e.text.text)) {
        ev.character = uint8_t(c);
        out.push_back(ev);
      }
      break;
    }
    case SDL_WINDOWEVENT: {
      Surface* s = findByWindowId(e.window.windowID);
      if (!s) break;
      InputEvent ev;
      ev.surface = s->id;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
          // The window surface still holds the last frame: put it back at once, then
          // let the program repaint whatever it likes.
          if (!s->needsFullCopy) SDL_UpdateWindowSurface(s->window);
          ev.type = EventType::Expose;
          out.push_back(ev);
          break;
        case SDL_WINDOWEVENT_MOVED:
          // Our own moves come back too; only the desktop's are news.
          if (e.window.data1 != s->rect.left || e.window.data2 != s->rect.top) {
            s->rect = s->rect.offset(e.window.data1 - s->rect.left, e.window.data2 - s->rect.top);
            ev.type = EventType::Moved;
            ev.screen = {s->rect.left, s->rect.top};
            out.push_back(ev);
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          s->needsFullCopy = true;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          ev.type = EventType::CloseRequest;
          out.push_back(ev);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Keys pressed or released while another program had the keyboard.
          modifiers_ = modifiersOf(SDL_GetModState());
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

// SDL grabs for one window only, the one with the keyboard focus, and drops the grab
// when that window loses the focus. So while the program holds the input the grab
// follows the focus among its windows (to a message box and back), and a focus taken
// by another program is taken back.
void SdlBackend::maintainGrab() {
  if (!grab_) return;
  Surface* focused = nullptr;
  if (SDL_Window* w = SDL_GetKeyboardFocus()) {
    for (auto& [id, s] : surfaces_) {
      if (s->window == w) focused = s.get();
    }
  }
  if (focused) {
    focusAwaySince_.reset();
    if (!(SDL_GetWindowFlags(focused->window) & SDL_WINDOW_MOUSE_GRABBED)) applyGrab(*focused, true);
    return;
  }
  // Between one of our windows losing the focus and another gaining it there is a
  // moment with no focus at all: only a focus away for a while is another program's.
  const uint32_t now = tickCount();
  if (!focusAwaySince_) {
    focusAwaySince_ = now;
    return;
  }
  if (int32_t(now - *focusAwaySince_) < kFocusSettleMs) return;
  focusAwaySince_.reset();
  if (Surface* s = find(*grab_)) {
    SDL_RaiseWindow(s->window);
    SDL_SetWindowInputFocus(s->window);
    applyGrab(*s, true);
  }
}

void SdlBackend::drain(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e, out);
  maintainGrab();
  if (instance_) {
    for (int n = instance_->takeRaiseRequests(); n > 0; --n) {
      InputEvent ev;
      ev.type = EventType::RaiseRequest;
      out.push_back(ev);
    }
  }
}

void SdlBackend::pollEvents(std::vector<InputEvent>& out) { drain(out); }

void SdlBackend::waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) {
  const size_t before = out.size();
  drain(out);
  const bool listening = instance_ && instance_->role() == SingleInstance::Role::First;
  while (out.size() == before) {
    int timeout = -1;  // until input
    if (deadline) {
      const auto remaining = int32_t(*deadline - tickCount());  // wraps like the tick count
      if (remaining <= 0) return;
      timeout = remaining;
    }
    if (listening && (timeout < 0 || timeout > kListenerSliceMs)) timeout = kListenerSliceMs;
    // A focus that went away is looked at again once it has had time to settle.
    if (focusAwaySince_ && (timeout < 0 || timeout > kFocusSettleMs)) timeout = kFocusSettleMs;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout)) translate(e, out);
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

void SdlBackend::applyGrab(Surface& s, bool on) {
  SDL_SetWindowMouseGrab(s.window, on ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowKeyboardGrab(s.window, on ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::setInputGrab(std::optional<SurfaceId> surface) {
  // Whichever window holds SDL's grab now (it follows the focus), let go of it.
  for (auto& [id, s] : surfaces_) {
    if (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_MOUSE_GRABBED | SDL_WINDOW_KEYBOARD_GRABBED)) {
      applyGrab(*s, false);
    }
  }
  focusAwaySince_.reset();
  grab_ = surface && find(*surface) ? surface : std::nullopt;
  // Every window of the program stays above the desktop's while one of them holds the
  // input, so that a message box it opens is not lost behind another program.
  for (auto& [id, s] : surfaces_) SDL_SetWindowAlwaysOnTop(s->window, grab_ ? SDL_TRUE : SDL_FALSE);
  if (!grab_) return;
  Surface* s = find(*grab_);
  SDL_RaiseWindow(s->window);
  // SDL grabs only for the window with the keyboard focus, which without a window
  // manager nobody else hands out.
  SDL_SetWindowInputFocus(s->window);
  applyGrab(*s, true);
}

}  // namespace tavrin::sdl
