// InputTranslator: one SDL event at a time, in the order SDL queued them.
#include "input_translator.h"

#include <SDL.h>

#include <utility>

#include "keymap.h"
#include "text_1252.h"
#include "x11_extras.h"

namespace tavrin::sdl {

using platform::EventType;
using platform::InputEvent;
using platform::MouseButton;
using platform::Point;

namespace {

uint16_t modifiersOf(SDL_Keymod mod) {
  uint16_t m = 0;
  if (mod & KMOD_SHIFT) m |= MK_SHIFT;
  if (mod & KMOD_CTRL) m |= MK_CONTROL;
  return m;
}

}  // namespace

bool InputTranslator::placeMouse(uint32_t windowId, int x, int y, InputEvent& ev) const {
  Surface* s = surfaces_.findByWindowId(windowId);
  if (!s) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(s->window, &wx, &wy);
  ev.screen = {surfaces_.toScreen(wx + x), surfaces_.toScreen(wy + y)};
  ev.surface = s->id;
  ev.modifiers = modifiers_;
  return true;
}

void InputTranslator::translate(const SDL_Event& e, std::vector<InputEvent>& out) {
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

void InputTranslator::translateMotion(const SDL_Event& e, std::vector<InputEvent>& out) {
  if (drag_.active()) {
    drag_.follow(out);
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

void InputTranslator::translateButton(const SDL_Event& e, std::vector<InputEvent>& out) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  const std::optional<Point> raw = std::exchange(rawButtonAt_, std::nullopt);
  const uint32_t bit = e.button.button < 32 ? 1u << e.button.button : 0;
  if (outsideButtons_ & bit) {
    // A click beside the program's windows while it holds the input: nobody's.
    if (!down) outsideButtons_ &= ~bit;
    return;
  }
  if (drag_.active()) {
    // The press that started the drag is the only one that counts.
    if (!down && e.button.button == SDL_BUTTON_LEFT) {
      drag_.follow(out);
      drag_.end();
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
    Surface* g = hold_.holderSurface();
    if (down || !g || !raw) return;
    ev.surface = g->id;
    ev.modifiers = modifiers_;
  }
  if (raw) ev.screen = {surfaces_.toScreen(raw->x), surfaces_.toScreen(raw->y)};
  // Which window the press is in goes by place, not by the window SDL names: while one
  // window holds the pointer, the server reports every press to that one.
  if (down && ev.button == MouseButton::Left) {
    if (Surface* s = surfaces_.at(ev.screen)) {
      const Point inside{ev.screen.x - s->rect.left, ev.screen.y - s->rect.top};
      if (s->caption.contains(inside)) {
        drag_.start(*s, inside);
        return;
      }
    }
  }
  out.push_back(ev);
}

void InputTranslator::translateKey(const SDL_Event& e, std::vector<InputEvent>& out) {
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
  if (Surface* s = surfaces_.findByWindowId(e.key.windowID)) ev.surface = s->id;
  out.push_back(ev);
}

void InputTranslator::translateText(const SDL_Event& e, std::vector<InputEvent>& out) {
  InputEvent ev;
  ev.type = EventType::Char;
  ev.modifiers = modifiers_;
  if (Surface* s = surfaces_.findByWindowId(e.text.windowID)) ev.surface = s->id;
  for (char c : utf8ToWindows1252(e.text.text)) {
    ev.character = uint8_t(c);
    out.push_back(ev);
  }
}

void InputTranslator::translateWindowEvent(const SDL_Event& e, std::vector<InputEvent>& out) {
  Surface* s = surfaces_.findByWindowId(e.window.windowID);
  if (!s) return;
  InputEvent ev;
  ev.surface = s->id;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      // The window surface still holds the last frame: put it back at once, then let
      // the program repaint whatever it likes.
      surfaces_.restore(*s);
      ev.type = EventType::Expose;
      out.push_back(ev);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      // Our own moves come back too; only the desktop's are news.
      const int x = surfaces_.toScreen(e.window.data1), y = surfaces_.toScreen(e.window.data2);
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
      hold_.markStale();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: hold_.markStale(); break;
    default: break;
  }
}

// Raw pointer events, read while a caption is dragged or the input is held. They come
// just before SDL's own event for the same press, release or motion.
void InputTranslator::translateDesktopMessage(const SDL_Event& e, std::vector<InputEvent>& out) {
  if (!e.syswm.msg) return;
  const X11PointerEvent p = x11PointerEventOf(*e.syswm.msg);
  if (p.kind == X11PointerEvent::Motion && drag_.active()) drag_.follow(out);
  if ((p.kind == X11PointerEvent::Press || p.kind == X11PointerEvent::Release) && p.button >= 1 &&
      p.button <= 3) {
    rawButtonAt_ = Point{p.rootX, p.rootY};
  }
  // While the input is held, a press beside the program's windows is reported to the
  // holding window (SDL would make it a press at that window's edge).
  if (p.kind == X11PointerEvent::Press && hold_.holder() && !drag_.active() && p.button >= 1 &&
      p.button <= 3 && !surfaces_.at({surfaces_.toScreen(p.rootX), surfaces_.toScreen(p.rootY)})) {
    outsideButtons_ |= 1u << p.button;  // X and SDL number the buttons alike
  }
}

}  // namespace tavrin::sdl
