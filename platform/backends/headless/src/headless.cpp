// The headless backend: surfaces kept in memory and composed for snapshots, a virtual
// clock driven by a script of steps, scripted mouse and keyboard input, caption dragging.
// Supports every Backend call; the desktop is one flat colour.
#include "tavrin/headless.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "tavrin/backend.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/user.h"

namespace tavrin::headless {

namespace {

using namespace tavrin::platform;

// Runs the program's windows without a display: presented frames stay in memory, and the clock
// moves only when a script step, a timer deadline or advance() moves it. The free functions queue
// input in the backend's pending list, which the program drains through waitEvents or pollEvents.
// One backend exists at a time: start() creates and installs it, and functions that reach it
// through backend() throw before that. Snapshots compose the shown surfaces from the bottom of the
// z-order up. Ticks are compared by signed difference, so 0xFFFFFFF0 comes before 0x10, provided
// two ticks lie less than 2^31 apart.
bool before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

struct Surface {
  Rect rect;
  std::string title;
  bool visible = false;
  Framebuffer shown;  // what was last presented
  // Relative to the surface's top left corner; mouseDown offsets it by rect before testing a
  // screen point.
  Rect caption;
};

struct Step {
  uint32_t time = 0;
  std::function<void()> run;
};

// The state below is public because the free functions of this namespace work on it directly.
class HeadlessBackend final : public Backend, public DesktopServices {
 public:
  explicit HeadlessBackend(const Options& o) : options(o), clock(o.startTick), lastStepTime(o.startTick) {}

  Size screenSize() const override { return {options.screenWidth, options.screenHeight}; }
  uint32_t tickCount() override { return clock; }

  // A new surface goes on top of the z-order but stays hidden until showSurface. Ids start at 1,
  // which leaves 0 free to mean no surface in surfaceAt.
  SurfaceId createSurface(const Rect& screenRect) override {
    SurfaceId id = nextSurface++;
    surfaces[id].rect = screenRect;
    zorder.insert(zorder.begin(), id);
    return id;
  }
  // A drag or grab must not outlive its surface: mouseMove looks the dragged id up with at(),
  // which throws for an erased one.
  void destroySurface(SurfaceId id) override {
    surfaces.erase(id);
    std::erase(zorder, id);
    if (dragging == id) dragging.reset();
    if (grab == id) grab.reset();
  }
  void placeSurface(SurfaceId id, const Rect& screenRect) override {
    if (auto it = surfaces.find(id); it != surfaces.end()) it->second.rect = screenRect;
  }
  void showSurface(SurfaceId id, bool visible) override {
    if (auto it = surfaces.find(id); it != surfaces.end()) it->second.visible = visible;
  }
  void raiseSurface(SurfaceId id) override {
    // Without this check an unknown id would enter zorder, and the at() lookups in surfaceAt and
    // compose would throw.
    if (!surfaces.count(id)) return;
    std::erase(zorder, id);
    zorder.insert(zorder.begin(), id);
  }
  void present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) override {
    auto it = surfaces.find(id);
    if (it == surfaces.end()) return;
    Framebuffer& shown = it->second.shown;
    // With a different size the old rows cannot be patched, so the whole frame is copied, whatever
    // dirty says.
    if (shown.width != pixels.width || shown.height != pixels.height) {
      shown = pixels;
      shown.dirty = {};
      return;
    }
    // Clipped to the frame, the row copies below stay inside both buffers, which have equal sizes
    // here.
    Rect r = dirty.intersect(pixels.bounds());
    for (int y = r.top; y < r.bottom; ++y)
      std::copy(pixels.row(y) + r.left, pixels.row(y) + r.right, shown.row(y) + r.left);
  }
  void setSurfaceTitle(SurfaceId id, std::string_view title) override {
    if (auto it = surfaces.find(id); it != surfaces.end()) it->second.title = title;
  }

  bool dragsCaptions() const override { return true; }
  void setCaptionRect(SurfaceId id, const Rect& caption) override {
    if (auto it = surfaces.find(id); it != surfaces.end()) it->second.caption = caption;
  }

  // Queued input is handed over first, without moving the clock. Otherwise the next step or the
  // deadline is taken, whichever comes first, and out may stay empty: after a jump to a deadline,
  // or after a step that queued no input.
  void waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) override {
    if (!pending.empty()) {
      pollEvents(out);
      return;
    }
    if (!steps.empty()) {
      // An overdue step runs at the present tick: with the clock at 500 and a step for 300, t is
      // 500.
      uint32_t t = before(steps.front().time, clock) ? clock : steps.front().time;
      // A timer due no later than the step fires first.
      if (deadline && !before(t, *deadline)) {
        // With step and deadline both at 200 the clock goes to 200 and the step stays queued for a
        // later call.
        jumpTo(*deadline);
        return;
      }
      clock = t;
      runStep();
      // The step may have queued input through push, which this same call then delivers.
      pollEvents(out);
      return;
    }
    // A caret blinking in a focused box would run the clock forever: only the program's
    // own timers keep an ended script going.
    if (deadline && !onlySystemTimers()) {
      jumpTo(*deadline);
      return;
    }
    throw ScriptExhausted("headless script exhausted at tick " + std::to_string(clock) +
                          ": the program waits for input, and no scripted step or timer is left");
  }
  void pollEvents(std::vector<InputEvent>& out) override {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
  }

  std::string clipboardText() override { return clip; }
  void setClipboardText(std::string_view text) override { clip = std::string(text); }
  void beep() override { ++beeps; }
  void setInputGrab(std::optional<SurfaceId> surface) override { grab = surface; }
  DesktopServices* desktopServices() override { return this; }

  // Moves the clock forward only; a tick already past leaves it as it is.
  void jumpTo(uint32_t t) {
    if (before(clock, t)) clock = t;
  }
  // Needs a non-empty script. The step is taken off the queue before it runs, since it may call
  // at() itself: an earlier step inserted at the front would otherwise be the one popped
  // afterwards.
  void runStep() {
    auto run = std::move(steps.front().run);
    steps.pop_front();
    if (run) run();
  }
  void push(const InputEvent& e) { pending.push_back(e); }

  // The topmost shown surface under a screen point.
  SurfaceId surfaceAt(Point p) const {
    // The z-order is topmost first, so the first hit is the surface the user would see there.
    for (SurfaceId id : zorder) {
      const Surface& s = surfaces.at(id);
      if (s.visible && s.rect.contains(p)) return id;
    }
    return 0;
  }

  Options options;
  uint32_t clock;
  // The time given to the latest at() call, which need not be the latest time in the queue;
  // after() counts from it.
  uint32_t lastStepTime;
  std::deque<Step> steps;
  std::vector<InputEvent> pending;
  std::map<SurfaceId, Surface> surfaces;
  std::vector<SurfaceId> zorder;  // topmost first
  SurfaceId nextSurface = 1;
  std::string clip;
  int beeps = 0;
  // Counts calls of the callback that start() installs for another instance, not the events queued
  // by requestRaise.
  int raises = 0;
  // Recorded for inputGrabbed(); the scripted mouse functions queue the same events with or
  // without a grab.
  std::optional<SurfaceId> grab;
  std::optional<SurfaceId> dragging;
  // Where the press fell, relative to the surface's top left; it has meaning only while dragging
  // is set.
  Point dragOffset;
};

// Owns the backend. installBackend gets only the raw pointer, so stop() must replace that with
// null before the object is destroyed.
std::unique_ptr<HeadlessBackend> current;

HeadlessBackend& backend() {
  if (!current) throw std::logic_error("tavrin::headless: start() has not been called");
  return *current;
}

void resetLayer() {
  resetUser();
  resetGdi();
  resetKernel();
}

InputEvent mouseEvent(EventType type, int x, int y) {
  InputEvent e;
  e.type = type;
  e.screen = {x, y};
  e.button = MouseButton::Left;
  return e;
}

// Both cases of a letter give the same key, whose code is the capital: 'a' and 'A' both give 0x41.
// A result of 0 means that no key is listed for the character.
uint16_t vkForChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint16_t(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  switch (c) {
    case ' ': return VK_SPACE;
    case '\b': return VK_BACK;
    case '\t': return VK_TAB;
    case '\r':
    case '\n': return VK_RETURN;
    case 0x1B: return VK_ESCAPE;
    // The US keyboard's punctuation keys (VK_OEM_*).
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    default: return 0;
  }
}

// The character a key types, 0 for none.
uint8_t charForKey(uint16_t vk, uint16_t modifiers) {
  bool shift = modifiers & MK_SHIFT, control = modifiers & MK_CONTROL;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter types the control codes 1 to 26: Ctrl+C gives 'C' - 'A' + 1 = 3.
    if (control) return uint8_t(vk - 'A' + 1);
    return uint8_t(shift ? vk : vk - 'A' + 'a');
  }
  if (control) return 0;
  if (vk >= '0' && vk <= '9' && !shift) return uint8_t(vk);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_BACK: return 0x08;
    case VK_TAB: return 0x09;
    case VK_RETURN: return 0x0D;
    case VK_ESCAPE: return 0x1B;
    default: return 0;
  }
}

InputEvent keyEvent(EventType type, uint16_t vk, uint16_t modifiers) {
  InputEvent e;
  e.type = type;
  e.key = vk;
  e.modifiers = modifiers;
  return e;
}

InputEvent charEvent(uint8_t c) {
  InputEvent e;
  e.type = EventType::Char;
  e.character = c;
  return e;
}

InputEvent surfaceEvent(EventType type, HWND h) {
  InputEvent e;
  e.type = type;
  // Surfaces belong to top-level windows, so a child's handle is reported against the window that
  // contains it. An unknown handle leaves the event's surface at its default.
  if (Window* w = window(h)) e.surface = topLevelOf(w)->surface;
  return e;
}

testing::Image compose(const Rect& area) {
  testing::Image image;
  if (area.empty()) return image;
  image.width = area.width();
  image.height = area.height();
  image.pixels.assign(size_t(image.width) * size_t(image.height), kDesktopPixel);
  HeadlessBackend& b = backend();
  // From the bottom up, so that higher surfaces overwrite the ones they cover.
  for (auto it = b.zorder.rbegin(); it != b.zorder.rend(); ++it) {
    const Surface& s = b.surfaces.at(*it);
    if (!s.visible) continue;
    Rect shownOnScreen = s.shown.bounds().offset(s.rect.left, s.rect.top);
    // The presented frame and the surface's rectangle can differ in size, for example after
    // placeSurface and before the next present; only pixels in both are drawn. For a surface at
    // (100,50) and an area starting at (90,40), screen pixel (100,50) is read from (0,0) of the
    // frame and written to (10,10) of the image.
    Rect r = shownOnScreen.intersect(s.rect).intersect(area);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        image.pixels[size_t(y - area.top) * size_t(image.width) + size_t(x - area.left)] =
            s.shown.at(x - s.rect.left, y - s.rect.top);
  }
  return image;
}

}  // namespace

void start(const Options& options) {
  // Starting again while a backend is running ends the earlier run first.
  if (current) stop();
  current = std::make_unique<HeadlessBackend>(options);
  installBackend(current.get());
  setModuleFileName(options.moduleFileName);
  if (options.anotherInstanceRunning) setOtherInstance([] { ++backend().raises; });
  else setOtherInstance({});
  resetLayer();
}

void stop() {
  if (!current) return;
  // The reset runs while the backend is still installed, so any call it makes reaches a live
  // object.
  resetLayer();
  installBackend(nullptr);
  setOtherInstance({});
  setModuleFileName({});
  current.reset();
}

uint32_t now() { return backend().clock; }

void at(uint32_t tick, std::function<void()> step) {
  HeadlessBackend& b = backend();
  // In time order; steps of the same time in the order they were given.
  auto pos = std::find_if(b.steps.begin(), b.steps.end(), [tick](const Step& s) { return before(tick, s.time); });
  b.steps.insert(pos, {tick, std::move(step)});
  b.lastStepTime = tick;
}

// Counts from the step given last, not from the clock: at(1000), after(50), after(50) run at 1000,
// 1050 and 1100.
void after(uint32_t ms, std::function<void()> step) {
  HeadlessBackend& b = backend();
  at(b.lastStepTime + ms, std::move(step));
}

// Same tick as the step given last, and behind it, because at() inserts after steps of equal time.
void then(std::function<void()> step) { after(0, std::move(step)); }

void runUntilIdle() {
  // Called only for its check, which throws if there is no backend.
  backend();
  // A program that keeps itself busy for ever is a fault to report, not to wait out.
  constexpr int kLimit = 1'000'000;
  int n = 0;
  while (dispatchOnePending())
    if (++n == kLimit) throw std::runtime_error("tavrin::headless::runUntilIdle: the program never became idle");
  // Presented after the last dispatch, so a snapshot taken next shows the finished drawing.
  presentAll();
}

// Stops at each due timer and step on the way and lets the program go idle there. From tick 100,
// advance(50) with a timer at 120 and a step at 130 stops at 120, 130 and finally 150.
void advance(uint32_t ms) {
  HeadlessBackend& b = backend();
  uint32_t target = b.clock + ms;
  runUntilIdle();
  for (;;) {
    std::optional<uint32_t> timer = nextTimerDue();
    // An overdue timer counts as due now, which keeps the comparisons with the step's time in
    // order.
    if (timer && before(*timer, b.clock)) timer = b.clock;
    bool step = false;
    uint32_t when = 0;
    if (!b.steps.empty() && !before(target, b.steps.front().time)) {
      when = before(b.steps.front().time, b.clock) ? b.clock : b.steps.front().time;
      // On a tie the timer goes first and the step waits for a later pass, the same rule as in
      // waitEvents.
      step = !timer || before(when, *timer);
    }
    if (!step) {
      // A timer due exactly at target still gets its turn; only later ones end the loop.
      if (!timer || before(target, *timer)) break;
      when = *timer;
    }
    b.jumpTo(when);
    if (step) b.runStep();
    runUntilIdle();
  }
  b.jumpTo(target);
  runUntilIdle();
}

void mouseMove(int x, int y) {
  HeadlessBackend& b = backend();
  if (b.dragging) {
    Surface& s = b.surfaces.at(*b.dragging);
    Point topLeft{x - b.dragOffset.x, y - b.dragOffset.y};
    // Shifting by the difference keeps the size. Gripped at (20,5) and moved to (220,105), the
    // surface gets its top left at (200,100).
    s.rect = s.rect.offset(topLeft.x - s.rect.left, topLeft.y - s.rect.top);
    InputEvent e;
    e.type = EventType::Moved;
    e.surface = *b.dragging;
    e.screen = topLeft;
    b.push(e);
    return;
  }
  b.push(mouseEvent(EventType::MouseMove, x, y));
}

void mouseDown(int x, int y) {
  HeadlessBackend& b = backend();
  if (SurfaceId id = b.surfaceAt({x, y})) {
    const Surface& s = b.surfaces.at(id);
    if (s.caption.offset(s.rect.left, s.rect.top).contains({x, y})) {
      b.dragging = id;
      b.dragOffset = {x - s.rect.left, y - s.rect.top};
    }
  }
  // The press is queued even when it has just started a drag.
  b.push(mouseEvent(EventType::MouseDown, x, y));
}

void mouseUp(int x, int y) {
  HeadlessBackend& b = backend();
  // Ends the drag where the last mouseMove left the surface; the release point does not move it.
  b.dragging.reset();
  b.push(mouseEvent(EventType::MouseUp, x, y));
}

void click(int x, int y) {
  mouseDown(x, y);
  mouseUp(x, y);
}

void keyDown(uint16_t vk, uint16_t modifiers) { backend().push(keyEvent(EventType::KeyDown, vk, modifiers)); }

void keyUp(uint16_t vk, uint16_t modifiers) { backend().push(keyEvent(EventType::KeyUp, vk, modifiers)); }

// The character, if the key types one, goes between press and release. keyDown alone queues no
// character.
void pressKey(uint16_t vk, uint16_t modifiers) {
  HeadlessBackend& b = backend();
  b.push(keyEvent(EventType::KeyDown, vk, modifiers));
  if (uint8_t c = charForKey(vk, modifiers)) b.push(charEvent(c));
  b.push(keyEvent(EventType::KeyUp, vk, modifiers));
}

void typeText(const std::string& windows1252) {
  HeadlessBackend& b = backend();
  for (char ch : windows1252) {
    // char may be signed; the cast keeps bytes above 0x7F positive, so 0xE9 stays 233.
    uint8_t c = uint8_t(ch);
    uint16_t vk = vkForChar(c);
    b.push(keyEvent(EventType::KeyDown, vk, 0));
    b.push(charEvent(c));
    b.push(keyEvent(EventType::KeyUp, vk, 0));
  }
}

void clickWindow(HWND h) {
  backend();
  Window* w = window(h);
  Rect r = w ? visibleOnScreen(w).intersect({0, 0, backend().options.screenWidth, backend().options.screenHeight})
             : Rect{};
  if (r.empty()) throw std::runtime_error("tavrin::headless::clickWindow: the window does not show on the screen");
  // The middle of the part that shows. Since r is not empty, the halved sum falls inside it: edges
  // 100 and 101 give 100.
  click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void dragCaption(HWND h, int dx, int dy) {
  backend();
  Window* w = window(h);
  if (!w || w->isChild() || !w->hasCaption())
    throw std::runtime_error("tavrin::headless::dragCaption: not a top-level window with a caption");
  int x = w->rect.left + w->rect.width() / 2, y = w->rect.top + kCaptionHeight / 2;
  // The drag starts only if this point hits the caption of the topmost shown surface; under
  // another window, the three calls act as plain mouse input there.
  mouseDown(x, y);
  mouseMove(x + dx, y + dy);
  mouseUp(x + dx, y + dy);
}

void expose(HWND h) { backend().push(surfaceEvent(EventType::Expose, h)); }

void requestClose(HWND h) { backend().push(surfaceEvent(EventType::CloseRequest, h)); }

void requestRaise() {
  InputEvent e;
  e.type = EventType::RaiseRequest;
  backend().push(e);
}

// A null className or text matches any window. Class names are compared without regard to case,
// text exactly, and the first match in allWindows() order is returned.
HWND findWindow(const char* className, const char* text) {
  backend();
  for (HWND h : allWindows()) {
    Window* w = window(h);
    if (className && !equalsIgnoreCase(w->cls->name, className)) continue;
    if (text && w->text != text) continue;
    return h;
  }
  return nullptr;
}

RECT screenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// System timers are skipped, even when one has the same window and id.
bool timerActive(HWND window, UINT id) {
  for (const Timer& t : user().timers)
    if (t.window == window && t.id == id && !t.system) return true;
  return false;
}

// The title last handed to the backend, which is stored apart from the window's own text. Empty
// for a window without a surface.
std::string desktopTitle(HWND h) {
  Window* w = window(h);
  if (!w || !w->surface) return {};
  auto it = backend().surfaces.find(w->surface);
  return it == backend().surfaces.end() ? std::string() : it->second.title;
}

int beepCount() { return backend().beeps; }
int raiseRequestsSent() { return backend().raises; }
std::string clipboard() { return backend().clip; }
void setClipboard(const std::string& windows1252) { backend().clip = windows1252; }
bool inputGrabbed() { return backend().grab.has_value(); }
int surfaceCount() { return int(backend().surfaces.size()); }

testing::Image snapshotScreen() {
  HeadlessBackend& b = backend();
  return compose({0, 0, b.options.screenWidth, b.options.screenHeight});
}

// Cuts the window's rectangle out of the composed desktop, so windows lying above it show in the
// image.
testing::Image snapshotWindow(HWND h) {
  backend();
  if (!window(h)) return {};
  return compose(Rect::from(screenRect(h)));
}

}  // namespace tavrin::headless
