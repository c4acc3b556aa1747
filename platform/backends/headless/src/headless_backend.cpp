// HeadlessBackend: surfaces kept in memory and composed like a desktop, a virtual clock
// driven by a script of steps, scripted mouse and keyboard input, frames saved on request.
#include "tavrin/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tavrin::headless {

using platform::EventType;
using platform::Framebuffer;
using platform::InputEvent;
using platform::MouseButton;
using platform::Rect;
using platform::SurfaceId;

namespace {

bool before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

InputEvent mouseEvent(EventType type, int x, int y, MouseButton button) {
  InputEvent e;
  e.type = type;
  e.screen = {x, y};
  e.button = button;
  return e;
}

InputEvent charEvent(uint8_t c) {
  InputEvent e;
  e.type = EventType::Char;
  e.character = c;
  return e;
}

InputEvent surfaceEvent(EventType type, SurfaceId id) {
  InputEvent e;
  e.type = type;
  e.surface = id;
  return e;
}

}  // namespace

HeadlessBackend::HeadlessBackend(const BackendOptions& options)
    : options_(options), clock_(options.startTick), lastStepTime_(options.startTick) {
  if (options_.saveFramesDir.empty()) {
    if (const char* dir = std::getenv("TAVRIN_SAVE_FRAMES")) options_.saveFramesDir = dir;
  }
}

platform::Size HeadlessBackend::screenSize() const {
  return {options_.screenWidth, options_.screenHeight};
}

platform::DesktopServices* HeadlessBackend::desktopServices() {
  return options_.desktopServices ? this : nullptr;
}

// --- Surfaces ------------------------------------------------------------------

SurfaceId HeadlessBackend::createSurface(const Rect& screenRect) {
  SurfaceId id = nextSurface_++;
  surfaces_[id].rect = screenRect;
  zorder_.insert(zorder_.begin(), id);
  return id;
}

void HeadlessBackend::destroySurface(SurfaceId id) {
  surfaces_.erase(id);
  std::erase(zorder_, id);
  if (grab_ == id) grab_.reset();
  if (drag_ && drag_->surface == id) drag_.reset();
}

void HeadlessBackend::placeSurface(SurfaceId id, const Rect& screenRect) {
  if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.rect = screenRect;
}

void HeadlessBackend::showSurface(SurfaceId id, bool visible) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  it->second.visible = visible;
}

void HeadlessBackend::raiseSurface(SurfaceId id) {
  if (!surfaces_.count(id)) return;
  std::erase(zorder_, id);
  zorder_.insert(zorder_.begin(), id);
}

void HeadlessBackend::present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Framebuffer& shown = it->second.shown;
  Rect r = dirty.intersect(pixels.bounds());
  if (shown.width != pixels.width || shown.height != pixels.height) {
    shown = pixels;
    shown.dirty = {};
    r = pixels.bounds();
  } else {
    for (int y = r.top; y < r.bottom; ++y)
      std::copy(pixels.row(y) + r.left, pixels.row(y) + r.right, shown.row(y) + r.left);
  }
  if (!options_.saveFramesDir.empty()) saveFrame();
  if (presented_ && !r.empty()) {
    auto hook = presented_;  // it may replace itself
    hook(r.offset(it->second.rect.left, it->second.rect.top));
  }
}

void HeadlessBackend::setSurfaceTitle(SurfaceId id, std::string_view title) {
  if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.title = title;
}

void HeadlessBackend::setCaptionRect(SurfaceId id, const Rect& caption) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  it->second.caption = caption;
  if (caption.empty() && drag_ && drag_->surface == id) drag_.reset();
}

std::string HeadlessBackend::title(SurfaceId id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? std::string() : it->second.title;
}

// --- Clock and script ---------------------------------------------------------------

void HeadlessBackend::at(uint32_t tick, std::function<void()> step) {
  // In time order; steps of the same time in the order they were given.
  auto pos = std::find_if(steps_.begin(), steps_.end(),
                          [tick](const Step& s) { return before(tick, s.time); });
  steps_.insert(pos, {tick, std::move(step)});
  lastStepTime_ = tick;
}

std::optional<uint32_t> HeadlessBackend::nextStepTime() const {
  if (steps_.empty()) return std::nullopt;
  return before(steps_.front().time, clock_) ? clock_ : steps_.front().time;
}

void HeadlessBackend::runNextStep() {
  if (steps_.empty()) return;
  jumpTo(steps_.front().time);
  auto run = std::move(steps_.front().run);
  steps_.pop_front();
  if (run) run();
}

void HeadlessBackend::jumpTo(uint32_t tick) {
  if (before(clock_, tick)) clock_ = tick;
}

void HeadlessBackend::waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) {
  if (!pending_.empty()) {
    pollEvents(out);
    return;
  }
  if (std::optional<uint32_t> step = nextStepTime()) {
    // A timer due no later than the step fires first.
    if (deadline && !before(*step, *deadline)) {
      jumpTo(*deadline);
      return;
    }
    runNextStep();
    pollEvents(out);
    return;
  }
  if (deadline && (!keepsTime_ || keepsTime_())) {
    jumpTo(*deadline);
    return;
  }
  throw ScriptExhausted("headless script exhausted at tick " + std::to_string(clock_) +
                        ": the program waits for input, and no scripted step or timer is left");
}

void HeadlessBackend::pollEvents(std::vector<InputEvent>& out) {
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

// --- Input -------------------------------------------------------------------------

void HeadlessBackend::mouseMove(int x, int y) {
  if (drag_) {
    Surface& s = surfaces_.at(drag_->surface);
    const platform::Point topLeft{x - drag_->grip.x, y - drag_->grip.y};
    s.rect = s.rect.offset(topLeft.x - s.rect.left, topLeft.y - s.rect.top);
    InputEvent e = surfaceEvent(EventType::Moved, drag_->surface);
    e.screen = topLeft;
    push(e);
    return;
  }
  push(mouseEvent(EventType::MouseMove, x, y, MouseButton::Left));
}

void HeadlessBackend::mouseDown(int x, int y, MouseButton button) {
  if (options_.nativeCaptionDrags && button == MouseButton::Left) {
    // The topmost shown surface there, and whether the press is on its caption.
    for (SurfaceId id : zorder_) {
      const Surface& s = surfaces_.at(id);
      if (!s.visible || !s.rect.contains({x, y})) continue;
      const platform::Point inside{x - s.rect.left, y - s.rect.top};
      if (s.caption.contains(inside)) {
        drag_ = Drag{id, inside};
        return;
      }
      break;
    }
  }
  push(mouseEvent(EventType::MouseDown, x, y, button));
}

void HeadlessBackend::mouseUp(int x, int y, MouseButton button) {
  if (drag_ && button == MouseButton::Left) {
    drag_.reset();
    return;
  }
  push(mouseEvent(EventType::MouseUp, x, y, button));
}

void HeadlessBackend::click(int x, int y) {
  mouseDown(x, y);
  mouseUp(x, y);
}

// A US keyboard: each key where it sits there, Caps Lock toggled by its own key.
InputEvent HeadlessBackend::keyEvent(EventType type, uint16_t vk, uint16_t modifiers) {
  if (type == EventType::KeyDown && vk == VK_CAPITAL) capsLock_ = !capsLock_;
  InputEvent e;
  e.type = type;
  e.key = vk;
  const platform::ScanCode place = platform::scanCodeFor(vk);
  e.scan = place.code;
  e.extended = place.extended;
  e.capsLock = capsLock_;
  e.modifiers = modifiers;
  return e;
}

void HeadlessBackend::keyDown(uint16_t vk, uint16_t modifiers) {
  push(keyEvent(EventType::KeyDown, vk, modifiers));
}

void HeadlessBackend::keyUp(uint16_t vk, uint16_t modifiers) {
  push(keyEvent(EventType::KeyUp, vk, modifiers));
}

void HeadlessBackend::pressKey(uint16_t vk, uint16_t modifiers) {
  keyDown(vk, modifiers);
  keyUp(vk, modifiers);
}

void HeadlessBackend::typeText(const std::string& windows1252) {
  for (char ch : windows1252) {
    const auto c = uint8_t(ch);
    std::optional<platform::KeyStroke> key = platform::keyStrokeFor(c);
    if (!key) {
      push(charEvent(c));  // no key of the US keyboard types it: an input method's text
      continue;
    }
    // With Caps Lock on, a letter's other case is the one with Shift.
    const bool letter = key->virtualKey >= 'A' && key->virtualKey <= 'Z';
    if (capsLock_ && letter && !(key->modifiers & MK_CONTROL)) key->modifiers ^= MK_SHIFT;
    pressKey(key->virtualKey, key->modifiers);
  }
}

void HeadlessBackend::expose(SurfaceId id) { push(surfaceEvent(EventType::Expose, id)); }

void HeadlessBackend::requestClose(SurfaceId id) {
  push(surfaceEvent(EventType::CloseRequest, id));
}

void HeadlessBackend::requestRaise() { push(surfaceEvent(EventType::RaiseRequest, 0)); }

// --- Composing ------------------------------------------------------------------------

Framebuffer HeadlessBackend::compose(const Rect& area) const {
  Framebuffer image;
  if (area.empty()) return image;
  image.resize(area.width(), area.height(), kDesktopPixel);
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
    const Surface& s = surfaces_.at(*it);
    if (!s.visible) continue;
    Rect shownOnScreen = s.shown.bounds().offset(s.rect.left, s.rect.top);
    Rect r = shownOnScreen.intersect(s.rect).intersect(area);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        image.row(y - area.top)[x - area.left] = s.shown.row(y - s.rect.top)[x - s.rect.left];
  }
  return image;
}

Framebuffer HeadlessBackend::composeScreen() const {
  return compose({0, 0, options_.screenWidth, options_.screenHeight});
}

void HeadlessBackend::saveFrame() {
  std::error_code ec;
  std::filesystem::create_directories(options_.saveFramesDir, ec);
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", ++framesSaved_);
  const std::string path = (std::filesystem::path(options_.saveFramesDir) / name).string();
  if (!savePng(composeScreen(), path))
    std::fprintf(stderr, "tavrin: could not save frame %s\n", path.c_str());
}

}  // namespace tavrin::headless
