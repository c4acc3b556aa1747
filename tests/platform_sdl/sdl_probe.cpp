// A second desktop client for the SDL backend's tests: opens its own backend and window
// on command (one line on stdin each) and reports what it sees (lines on stdout). It
// keeps pumping its events between commands, as a live program would.
//   show L T W H RRGGBB | raise | grab | events | clipboard | setclipboard HEX | quit
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "event_text.h"
#include "tavrin/backend.h"
#include "tavrin/framebuffer.h"
#include "tavrin/sdl_backend.h"

namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

void reply(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

int main() {
  using namespace tavrin;
  std::string error;
  auto backend = sdl::SdlBackend::open({}, &error);
  if (!backend) {
    reply("error " + error);
    return 1;
  }
  platform::SurfaceId surface = 0;
  std::vector<platform::InputEvent> seen;
  std::string pendingInput;
  for (;;) {
    backend->waitEvents(backend->tickCount() + 20, seen);
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) continue;
    char chunk[1024];
    const ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0) return 0;
    pendingInput.append(chunk, size_t(n));
    for (size_t nl; (nl = pendingInput.find('\n')) != std::string::npos;) {
      std::istringstream line(pendingInput.substr(0, nl));
      pendingInput.erase(0, nl + 1);
      std::string command;
      line >> command;
      if (command == "show") {
        int l, t, w, h;
        std::string colour;
        line >> l >> t >> w >> h >> colour;
        surface = backend->createSurface({l, t, l + w, t + h});
        platform::Framebuffer fb(w, h, uint32_t(std::stoul(colour, nullptr, 16)));
        backend->showSurface(surface, true);
        backend->present(surface, fb, fb.bounds());
        reply("shown " + std::to_string(backend->nativeWindow(surface)));
      } else if (command == "raise") {
        backend->raiseSurface(surface);
        reply("ok");
      } else if (command == "grab") {
        backend->setInputGrab(surface);
        reply("ok");
      } else if (command == "events") {
        backend->pollEvents(seen);  // what the server sent up to now
        for (const auto& e : seen) reply(testing_sdl::describe(e));
        seen.clear();
        reply("end");
      } else if (command == "clipboard") {
        reply("clip " + hex(backend->clipboardText()));
      } else if (command == "setclipboard") {
        std::string text;
        line >> text;
        backend->setClipboardText(unhex(text));
        reply("ok");
      } else if (command == "quit") {
        return 0;
      }
    }
  }
}
