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

// Implements the backend as a class configured by a VirtualDesktop. Pixels, places and stacking
// live in screen_, while surfaces_ holds title and caption under the same ids, so creating and
// destroying a surface must touch both. Scripted input collects in pending_ until the program
// polls or waits, and waiting with nothing queued moves clock_ to the next step or deadline. Each
// present can also save a frame and call a hook. Ticks are ordered by signed difference, which
// survives the 32-bit wrap for ticks less than 2^31 apart.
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

HeadlessBackend::HeadlessBackend(const VirtualDesktop& desktop)
    : desktop_(desktop),
      screen_({desktop.screenWidth, desktop.screenHeight}),
      clock_(desktop.startTick),
      lastStepTime_(desktop.startTick) {
  // The environment variable is a fallback: a directory given in the settings wins.
  if (desktop_.saveFramesDir.empty()) {
    if (const char* dir = std::getenv("TAVRIN_SAVE_FRAMES")) desktop_.saveFramesDir = dir;
  }
}

platform::Size HeadlessBackend::screenSize() const {
  return {desktop_.screenWidth, desktop_.screenHeight};
}

platform::DesktopServices* HeadlessBackend::desktopServices() {
  return desktop_.desktopServices ? this : nullptr;
}

// --- Surfaces ------------------------------------------------------------------

SurfaceId HeadlessBackend::createSurface(const Rect& screenRect) {
  const SurfaceId id = screen_.create(screenRect);
  // Creates the default entry. mouseDown looks it up with at(), which would throw without it.
  surfaces_[id];
  return id;
}

void HeadlessBackend::destroySurface(SurfaceId id) {
  screen_.destroy(id);
  surfaces_.erase(id);
  if (grab_ == id) grab_.reset();
  // mouseMove asks for the rectangle of the dragged surface, so a drag must end with its surface.
  if (drag_ && drag_->surface == id) drag_.reset();
}

void HeadlessBackend::placeSurface(SurfaceId id, const Rect& screenRect) {
  screen_.place(id, screenRect);
}

void HeadlessBackend::showSurface(SurfaceId id, bool visible) { screen_.show(id, visible); }

void HeadlessBackend::raiseSurface(SurfaceId id) { screen_.raise(id); }

void HeadlessBackend::present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) {
  // Checked first, so that presenting to an unknown surface neither saves a frame nor calls the
  // hook.
  if (!screen_.exists(id)) return;
  const Rect r = screen_.present(id, pixels, dirty);
  // A frame is saved for each present to an existing surface, even when the changed part r is
  // empty; the hook below is skipped then.
  if (!desktop_.saveFramesDir.empty()) saveFrame();
  if (presented_ && !r.empty()) {
    auto hook = presented_;  // it may replace itself
    const Rect at = screen_.rectOf(id);
    // The hook gets screen coordinates: for a surface at (100,50), a change starting at (10,5) is
    // reported from (110,55).
    hook(r.offset(at.left, at.top));
  }
}

void HeadlessBackend::setSurfaceTitle(SurfaceId id, std::string_view title) {
  if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.title = title;
}

void HeadlessBackend::setCaptionRect(SurfaceId id, const Rect& caption) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  it->second.caption = caption;
  // Losing the caption in mid-drag ends the drag, and the following moves and the release reach
  // the program as ordinary mouse events.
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
  // An overdue step counts as due now, so the result never lies before the clock.
  return before(steps_.front().time, clock_) ? clock_ : steps_.front().time;
}

void HeadlessBackend::runNextStep() {
  if (steps_.empty()) return;
  // The clock moves first, so the step sees its own time; an overdue step leaves the clock alone.
  jumpTo(steps_.front().time);
  auto run = std::move(steps_.front().run);
  // Removed before it runs, because a step may add others and change the front of the queue.
  steps_.pop_front();
  if (run) run();
}

void HeadlessBackend::jumpTo(uint32_t tick) {
  if (before(clock_, tick)) clock_ = tick;
}

// Hands over queued input first, then takes the next step or the deadline, whichever is earlier.
// It can return with nothing added to out, and throws when nothing is left that could wake the
// program.
void HeadlessBackend::waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) {
  if (!pending_.empty()) {
    pollEvents(out);
    return;
  }
  if (std::optional<uint32_t> step = nextStepTime()) {
    // A timer due no later than the step fires first.
    if (deadline && !before(*step, *deadline)) {
      // The step stays in the queue, and a later call gets to it.
      jumpTo(*deadline);
      return;
    }
    runNextStep();
    pollEvents(out);
    return;
  }
  // Without a keepsTime_ callback any deadline moves the clock. With one, the callback decides
  // whether an ended script may go on by timers alone.
  if (deadline && (!keepsTime_ || keepsTime_())) {
    jumpTo(*deadline);
    return;
  }
  throw ScriptExhausted("headless script exhausted at tick " + std::to_string(clock_) +
                        ": the program waits for input, and no scripted step or timer is left");
}

void HeadlessBackend::pollEvents(std::vector<InputEvent>& out) {
  // Appends, so events already in out are kept.
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

// --- Input -------------------------------------------------------------------------

void HeadlessBackend::mouseMove(int x, int y) {
  if (drag_) {
    const Rect was = screen_.rectOf(drag_->surface);
    const platform::Point topLeft{x - drag_->grip.x, y - drag_->grip.y};
    // Moves by the difference between the new and old corner, which leaves the size unchanged. The
    // program hears of it through Moved and gets no MouseMove.
    screen_.place(drag_->surface, was.offset(topLeft.x - was.left, topLeft.y - was.top));
    InputEvent e = surfaceEvent(EventType::Moved, drag_->surface);
    e.screen = topLeft;
    push(e);
    return;
  }
  push(mouseEvent(EventType::MouseMove, x, y, MouseButton::Left));
}

void HeadlessBackend::mouseDown(int x, int y, MouseButton button) {
  // With native drags, a left press on a caption is kept from the program, as its release is in
  // mouseUp, so the program sees neither half of the pair. With the setting off, captions get
  // plain mouse events.
  if (desktop_.nativeCaptionDrags && button == MouseButton::Left) {
    // The topmost shown surface there, and whether the press is on its caption.
    if (SurfaceId id = screen_.surfaceAt({x, y})) {
      const Rect r = screen_.rectOf(id);
      // Captions are stored relative to their surface, so the press is converted before the test;
      // the same offset then serves as the drag's grip.
      const platform::Point inside{x - r.left, y - r.top};
      if (surfaces_.at(id).caption.contains(inside)) {
        drag_ = Drag{id, inside};
        return;
      }
    }
  }
  push(mouseEvent(EventType::MouseDown, x, y, button));
}

void HeadlessBackend::mouseUp(int x, int y, MouseButton button) {
  // Only the left button ends a drag; releases of other buttons are still passed on.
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
  // Toggled before the state is copied into the event, so the press of Caps Lock already carries
  // the new state. The release does not toggle: starting from off, both events say on.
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

// Queues the two key events and no Char event; typeText sends Char only for characters that have
// no key.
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
    // An 'a' that needs no Shift gets it while Caps Lock is on, and a letter that needs Shift
    // loses it. Ctrl combinations are left alone.
    if (capsLock_ && letter && !(key->modifiers & MK_CONTROL)) key->modifiers ^= MK_SHIFT;
    pressKey(key->virtualKey, key->modifiers);
  }
}

void HeadlessBackend::expose(SurfaceId id) { push(surfaceEvent(EventType::Expose, id)); }

void HeadlessBackend::requestClose(SurfaceId id) {
  push(surfaceEvent(EventType::CloseRequest, id));
}

// The request concerns no particular surface, hence 0.
void HeadlessBackend::requestRaise() { push(surfaceEvent(EventType::RaiseRequest, 0)); }

// --- Composing ------------------------------------------------------------------------

Framebuffer HeadlessBackend::compose(const Rect& area) const { return screen_.composeArea(area); }

void HeadlessBackend::saveFrame() {
  std::error_code ec;
  // The error code is not examined here; if the directory is missing, saving the PNG fails and the
  // message below reports it.
  std::filesystem::create_directories(desktop_.saveFramesDir, ec);
  char name[32];
  // The counter is raised before use, so names begin at frame-000001.png, and a failed save still
  // uses up its number.
  std::snprintf(name, sizeof name, "frame-%06d.png", ++framesSaved_);
  const std::string path = (std::filesystem::path(desktop_.saveFramesDir) / name).string();
  if (!savePng(composeScreen(), path))
    std::fprintf(stderr, "tavrin: could not save frame %s\n", path.c_str());
}

}  // namespace tavrin::headless
