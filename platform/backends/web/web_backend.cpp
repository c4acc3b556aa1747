// The browser backend's surfaces, composition and waiting. The page's host object
// (web/page.js) owns the canvas, the clock and the input queue; the calls into it are the
// EM_JS functions below. Waiting suspends the program through Asyncify until the host has
// input or the deadline passes, so the page idles between events.
#include "web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

namespace tavrin::web {

namespace {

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
// The clipboard crosses as UTF-8; the core's table makes it the layer's Windows-1252.
EM_JS(void, hostSetClipboard, (const char* utf8, int length), {
  Module.tavrinHost.setClipboard(HEAPU8.slice(utf8, utf8 + length));
});
// The browser's clipboard as UTF-8, copied into memory the caller frees.
EM_JS(uint8_t*, hostClipboard, (int32_t* length), {
  const bytes = Module.tavrinHost.clipboard();
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAP32[length >> 2] = bytes.length;
  return p;
});
EM_JS(void, hostTextInput, (int wanted, int left, int top, int right, int bottom), {
  Module.tavrinHost.textInput(!!wanted, left, top, right, bottom);
});
// What the windows show: `count` lines of kind, focused, start and length of its text in
// `bytes` (UTF-8).
EM_JS(void, hostShownText, (const int32_t* lines, int count, const uint8_t* bytes), {
  const shown = [];
  for (let i = 0; i < count; ++i) {
    const at = (lines >> 2) + 4 * i;
    const start = bytes + HEAP32[at + 2];
    shown.push([HEAP32[at], !!HEAP32[at + 1], HEAPU8.slice(start, start + HEAP32[at + 3])]);
  }
  Module.tavrinHost.shownText(shown);
});
// clang-format on

uint32_t pixelToRgba(uint32_t p) {
  // 0x00RRGGBB to the bytes R, G, B, 255 of a little-endian word.
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | 0xFF000000u;
}

}  // namespace

WebBackend::WebBackend()
    : screen_({std::max(1, hostScreenWidth()), std::max(1, hostScreenHeight())}),
      rgba_(size_t(screen_.size().width) * size_t(screen_.size().height)) {}

uint32_t WebBackend::tickCount() { return uint32_t(int64_t(hostNow())); }

SurfaceId WebBackend::createSurface(const Rect& screenRect) { return screen_.create(screenRect); }
void WebBackend::destroySurface(SurfaceId id) { screen_.destroy(id); }
void WebBackend::placeSurface(SurfaceId id, const Rect& screenRect) {
  screen_.place(id, screenRect);
}
void WebBackend::showSurface(SurfaceId id, bool visible) { screen_.show(id, visible); }
void WebBackend::raiseSurface(SurfaceId id) { screen_.raise(id); }
void WebBackend::present(SurfaceId id, const Framebuffer& pixels, const Rect& dirty) {
  screen_.present(id, pixels, dirty);
}

void WebBackend::flush() {
  const Rect changed = screen_.takeChanged();
  if (changed.empty()) return;
  const Framebuffer& image = screen_.image();
  for (int y = changed.top; y < changed.bottom; ++y) {
    const uint32_t* src = image.row(y);
    uint32_t* dst = rgba_.data() + size_t(y) * size_t(image.width);
    for (int x = changed.left; x < changed.right; ++x) dst[x] = pixelToRgba(src[x]);
  }
  hostPresent(reinterpret_cast<const uint8_t*>(rgba_.data()), image.width, image.height,
              changed.left, changed.top, changed.width(), changed.height());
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
  // Told here, as the page gets control, rather than at each change of focus in between.
  if (textWanted_ != textInputTold_) {
    textInputTold_ = textWanted_;
    const Rect at = textWanted_.value_or(Rect{});
    hostTextInput(textWanted_.has_value(), at.left, at.top, at.right, at.bottom);
  }
  hostWait(deadline ? double(*deadline) : -1.0);
  takeHostEvents(out);
}

void WebBackend::pollEvents(std::vector<InputEvent>& out) { takeHostEvents(out); }

std::string WebBackend::clipboardText() {
  int32_t length = 0;
  uint8_t* bytes = hostClipboard(&length);
  const std::string utf8(reinterpret_cast<const char*>(bytes), size_t(std::max(0, length)));
  std::free(bytes);
  return platform::utf8ToWindows1252(utf8);
}

void WebBackend::setClipboardText(std::string_view windows1252) {
  const std::string utf8 = platform::windows1252ToUtf8(windows1252);
  hostSetClipboard(utf8.data(), int(utf8.size()));
}

void WebBackend::beep() { hostBeep(); }

void WebBackend::shownTextChanged(const std::vector<platform::ShownText>& shown) {
  std::vector<int32_t> lines;
  std::string bytes;
  lines.reserve(shown.size() * 4);
  for (const platform::ShownText& line : shown) {
    const std::string utf8 = platform::windows1252ToUtf8(line.windows1252);
    lines.insert(lines.end(), {int32_t(line.kind), line.focused ? 1 : 0, int32_t(bytes.size()),
                               int32_t(utf8.size())});
    bytes += utf8;
  }
  hostShownText(lines.data(), int(shown.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
}

}  // namespace tavrin::web
