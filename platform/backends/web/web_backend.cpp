// The browser backend's surfaces, composition and waiting. The page's host object
// (web/page.js) owns the canvas, the clock and the input queue; the calls into it are the
// EM_JS functions below. Waiting suspends the program through Asyncify until the host has
// input or the deadline passes, so the page idles between events.
#include "web_backend.h"

#include <emscripten.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>

#include "tavrin/windows.h"

namespace tavrin::web {

namespace {

using platform::kDesktopPixel;  // behind the windows

// One event as the host writes it: kind, x, y, button, key, character (a Unicode code
// point), modifiers, key flags.
constexpr int kEventFields = 8;
enum HostEvent : int32_t { kMove, kDown, kUp, kKeyDown, kKeyUp, kChar };
enum KeyFlag : int32_t { kExtended = 1, kCapsLock = 2 };

platform::EventType eventType(int32_t kind) {
  using platform::EventType;
  switch (kind) {
    case kDown: return EventType::MouseDown;
    case kUp: return EventType::MouseUp;
    case kKeyDown: return EventType::KeyDown;
    case kKeyUp: return EventType::KeyUp;
    case kChar: return EventType::Char;
    default: return EventType::MouseMove;
  }
}

// The host's buttons: 0 left, 1 right, 2 middle.
platform::MouseButton mouseButton(int32_t b) {
  return b == 1   ? platform::MouseButton::Right
         : b == 2 ? platform::MouseButton::Middle
                  : platform::MouseButton::Left;
}

// clang-format off
EM_JS(int, hostScreenWidth, (), { return Module.tavrinHost.screenWidth(); });
EM_JS(int, hostScreenHeight, (), { return Module.tavrinHost.screenHeight(); });
EM_JS(double, hostNow, (), { return Module.tavrinHost.now(); });
EM_JS(void, hostPresent, (const uint8_t* pixels, int width, int height, int x, int y, int w, int h), {
  Module.tavrinHost.present(HEAPU8, pixels, width, height, x, y, w, h);
});
EM_JS(int, hostTakeEvent, (int32_t* fields), { return Module.tavrinHost.takeEvent(HEAP32, fields); });
EM_ASYNC_JS(void, hostWait, (double deadline), { await Module.tavrinHost.wait(deadline); });
EM_JS(void, hostBeep, (), { Module.tavrinHost.beep(); });
EM_JS(void, hostSetClipboard, (const char* bytes, int length), {
  Module.tavrinHost.setClipboard(HEAPU8.slice(bytes, bytes + length));
});
// The browser's clipboard as Windows-1252 bytes, copied into memory the caller frees.
EM_JS(uint8_t*, hostClipboard, (int32_t* length), {
  const bytes = Module.tavrinHost.clipboard();
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAP32[length >> 2] = bytes.length;
  return p;
});
EM_JS(void, hostTextInput, (int wanted), { Module.tavrinHost.textInput(!!wanted); });
// clang-format on

uint32_t pixelToRgba(uint32_t p) {
  // 0x00RRGGBB to the bytes R, G, B, 255 of a little-endian word.
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | 0xFF000000u;
}

// Whether the window with the focus takes typed text: then the page offers its
// on-screen keyboard.
bool focusIsEntryBox() {
  char name[8];
  HWND focus = GetFocus();
  return focus && GetClassName(focus, name, sizeof name) > 0 && strcasecmp(name, "edit") == 0;
}

}  // namespace

WebBackend::WebBackend()
    : width_(std::max(1, hostScreenWidth())), height_(std::max(1, hostScreenHeight())) {
  screen_.resize(size_t(width_) * size_t(height_) * 4);
  compose({0, 0, width_, height_});
}

uint32_t WebBackend::tickCount() { return uint32_t(int64_t(hostNow())); }

SurfaceId WebBackend::createSurface(const Rect& screenRect) {
  SurfaceId id = nextSurface_++;
  surfaces_[id].rect = screenRect;
  zorder_.insert(zorder_.begin(), id);
  return id;
}

void WebBackend::destroySurface(SurfaceId id) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Rect was = it->second.visible ? it->second.rect : Rect{};
  surfaces_.erase(it);
  std::erase(zorder_, id);
  compose(was);
}

void WebBackend::placeSurface(SurfaceId id, const Rect& screenRect) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || it->second.rect == screenRect) return;
  Surface& s = it->second;
  Rect was = s.rect;
  s.rect = screenRect;
  // A resized surface shows none of its old pixels until the core presents it again.
  if (s.shown.width != screenRect.width() || s.shown.height != screenRect.height())
    s.shown = Framebuffer(screenRect.width(), screenRect.height(), kDesktopPixel);
  if (s.visible) compose(was.unite(screenRect));
}

void WebBackend::showSurface(SurfaceId id, bool visible) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end() || it->second.visible == visible) return;
  it->second.visible = visible;
  compose(it->second.rect);
}

void WebBackend::raiseSurface(SurfaceId id) {
  if (!surfaces_.count(id) || (!zorder_.empty() && zorder_.front() == id)) return;
  std::erase(zorder_, id);
  zorder_.insert(zorder_.begin(), id);
  if (surfaces_[id].visible) compose(surfaces_[id].rect);
}

void WebBackend::present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Surface& s = it->second;
  Rect area;
  if (s.shown.width != pixels.width || s.shown.height != pixels.height) {
    s.shown = pixels;
    s.shown.dirty = {};
    area = pixels.bounds();
  } else {
    area = dirty.intersect(pixels.bounds());
    for (int y = area.top; y < area.bottom; ++y)
      std::copy(pixels.row(y) + area.left, pixels.row(y) + area.right, s.shown.row(y) + area.left);
  }
  if (s.visible) compose(area.offset(s.rect.left, s.rect.top));
}

// Redraws a part of the screen from the desktop colour and every shown surface,
// bottom to top, as the headless backend's snapshots compose it.
void WebBackend::compose(const Rect& wanted) {
  const Rect area = wanted.intersect({0, 0, width_, height_});
  if (area.empty()) return;
  auto* out = reinterpret_cast<uint32_t*>(screen_.data());
  const uint32_t desktop = pixelToRgba(kDesktopPixel);
  for (int y = area.top; y < area.bottom; ++y)
    std::fill(out + size_t(y) * size_t(width_) + size_t(area.left),
              out + size_t(y) * size_t(width_) + size_t(area.right), desktop);
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
    const Surface& s = surfaces_.at(*it);
    if (!s.visible) continue;
    Rect r = s.shown.bounds().offset(s.rect.left, s.rect.top).intersect(s.rect).intersect(area);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* src = s.shown.row(y - s.rect.top) + (r.left - s.rect.left);
      uint32_t* dst = out + size_t(y) * size_t(width_) + size_t(r.left);
      for (int x = 0; x < r.width(); ++x) dst[x] = pixelToRgba(src[x]);
    }
  }
  changed_ = changed_.unite(area);
}

void WebBackend::flush() {
  if (changed_.empty()) return;
  hostPresent(screen_.data(), width_, height_, changed_.left, changed_.top, changed_.width(),
              changed_.height());
  changed_ = {};
}

// The host's queued input as the core's events.
void WebBackend::takeHostEvents(std::vector<InputEvent>& out) {
  int32_t f[kEventFields];
  while (hostTakeEvent(f)) {
    InputEvent e;
    e.type = eventType(f[0]);
    e.screen = {f[1], f[2]};
    e.button = mouseButton(f[3]);
    e.key = uint16_t(f[4]);
    // The page types text in Unicode; the layer's is Windows-1252.
    e.character = platform::unicodeToWindows1252(char32_t(f[5])).value_or(platform::kUnmappable);
    e.modifiers = uint16_t(f[6]);
    e.extended = (f[7] & kExtended) != 0;
    e.capsLock = (f[7] & kCapsLock) != 0;
    out.push_back(e);
  }
}

void WebBackend::waitEvents(std::optional<uint32_t> deadline, std::vector<InputEvent>& out) {
  const size_t before = out.size();
  takeHostEvents(out);
  if (out.size() != before) return;
  flush();
  if (bool wanted = focusIsEntryBox(); wanted != textInput_) {
    textInput_ = wanted;
    hostTextInput(wanted);
  }
  hostWait(deadline ? double(*deadline) : -1.0);
  takeHostEvents(out);
}

void WebBackend::pollEvents(std::vector<InputEvent>& out) { takeHostEvents(out); }

std::string WebBackend::clipboardText() {
  int32_t length = 0;
  uint8_t* bytes = hostClipboard(&length);
  std::string text(reinterpret_cast<const char*>(bytes), size_t(std::max(0, length)));
  std::free(bytes);
  return text;
}

void WebBackend::setClipboardText(std::string_view windows1252) {
  hostSetClipboard(windows1252.data(), int(windows1252.size()));
}

void WebBackend::beep() { hostBeep(); }

}  // namespace tavrin::web
