// The SDL backend's test fixture: a private Xvfb per test (openbox on it where a test
// needs a window manager), a backend on it, and ways to wait for what it shows and
// delivers. Shared by the SDL backend's test files, one per area.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "event_text.h"
#include "tavrin/sdl_backend.h"
#include "x_server.h"

namespace tavrin::sdl {

using platform::EventType;
using platform::Framebuffer;
using platform::InputEvent;
using platform::MouseButton;
using platform::Rect;
using platform::SurfaceId;
using testing_sdl::Child;
using testing_sdl::describe;
using testing_sdl::Screenshot;
using testing_sdl::ServerOptions;
using testing_sdl::XServer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlack = 0x000000;  // the test server's desktop

// A picture in which every pixel tells where it is: a shifted, flipped or channel-swapped
// copy fails on the first pixel looked at. Never black, unlike the desktop.
inline uint32_t patternAt(int x, int y) {
  const uint32_t r = 0x40 + uint32_t(x % 192);
  const uint32_t g = 0x40 + uint32_t(y % 192);
  const uint32_t b = 0x80 | uint32_t((x * 3 + y) & 0x7F);
  return r << 16 | g << 8 | b;
}

inline Framebuffer pattern(int w, int h) {
  Framebuffer fb(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) fb.row(y)[x] = patternAt(x, y);
  }
  return fb;
}

inline std::string hexColour(uint32_t c) {
  std::ostringstream s;
  s << std::hex << c;
  return s.str();
}

inline std::string eventsText(const std::vector<InputEvent>& events) {
  std::string s;
  for (const auto& e : events) s += "  " + describe(e) + "\n";
  return s.empty() ? "  (none)\n" : s;
}

inline double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Times the process went to sleep of its own accord: a wait that polls instead of
// sleeping shows up here as one per poll, even when each poll costs little CPU.
inline long sleeps() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

inline int msSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class SdlBackendTest : public ::testing::Test {
 protected:
  static Options alone() { return {}; }
  static ServerOptions withWindowManager() {
    ServerOptions o;
    o.windowManager = true;
    return o;
  }
  void startDisplay(const ServerOptions& server = {}, const Options& options = alone()) {
    testing_sdl::installWatchdog(120);
    std::string why;
    x_ = XServer::start(server, why);
    ASSERT_TRUE(x_) << "no X server for the test: " << why;
    std::string error;
    backend_ = SdlBackend::open(options, &error);
    ASSERT_TRUE(backend_) << "SDL could not open " << x_->display() << ": " << error << "\n"
                          << x_->log();
  }
  void TearDown() override {
    backend_.reset();
    // A failure may be the server's: what it said goes with the test's output.
    if (HasFailure() && x_) std::cerr << "X server on " << x_->display() << ":\n" << x_->log();
    x_.reset();
  }

  SdlBackend& b() { return *backend_; }

  SurfaceId showPattern(const Rect& r) {
    const SurfaceId id = b().createSurface(r);
    EXPECT_NE(id, 0u);
    fb_ = pattern(r.width(), r.height());
    b().showSurface(id, true);
    b().present(id, fb_, fb_.bounds());
    EXPECT_TRUE(pumpUntil([&] { return shows(fb_, r); })) << "the surface never showed";
    return id;
  }

  // Runs the backend's event loop until `condition` holds; false if it never did. What
  // arrives meanwhile is dropped.
  bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return testing_sdl::waitUntil(
        [&] {
          std::vector<InputEvent> events;
          b().waitEvents(b().tickCount() + 10, events);
          return condition();
        },
        timeoutMs);
  }
  // Whether the screen shows exactly `fb` at `at`.
  bool shows(const Framebuffer& fb, Rect at) const {
    const Screenshot shot = x_->capture();
    for (int y = 0; y < fb.height; ++y) {
      for (int x = 0; x < fb.width; ++x) {
        if (shot.at(at.left + x, at.top + y) != fb.at(x, y)) return false;
      }
    }
    return true;
  }
  bool pixelIs(int x, int y, uint32_t colour) const { return x_->capture().at(x, y) == colour; }

  // Collects events up to the first that satisfies `stop` (which is then the last one
  // returned), or for timeoutMs. Events that came in the same batch after it are kept
  // for the next call.
  std::vector<InputEvent> collectUntil(const std::function<bool(const InputEvent&)>& stop,
                                       int timeoutMs) {
    std::vector<InputEvent> all;
    const auto take = [&](std::vector<InputEvent>& from) {
      for (size_t i = 0; i < from.size(); ++i) {
        all.push_back(from[i]);
        if (stop(from[i])) {
          backlog_.assign(from.begin() + ptrdiff_t(i) + 1, from.end());
          return true;
        }
      }
      from.clear();
      return false;
    };
    std::vector<InputEvent> batch = std::move(backlog_);
    backlog_.clear();
    if (take(batch)) return all;
    const uint32_t deadline = b().tickCount() + uint32_t(timeoutMs);
    while (int32_t(deadline - b().tickCount()) > 0) {
      batch.clear();
      b().waitEvents(deadline, batch);
      if (take(batch)) return all;
    }
    return all;
  }
  // Whatever arrives within ms (0: what is there now). Only for showing that nothing
  // arrives: a test that expects something waits for it with collectUntil.
  std::vector<InputEvent> pump(int ms) {
    if (ms == 0) {
      std::vector<InputEvent> events = std::move(backlog_);
      backlog_.clear();
      b().pollEvents(events);
      return events;
    }
    return collectUntil([](const InputEvent&) { return false; }, ms);
  }

  static void xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(testing_sdl::run(argv), 0) << "xdotool " << args[0];
  }

  // Presses the left button at `from`, moves `steps` times by `step`, releases; returns
  // every event that arrived meanwhile.
  // Presses the left button at `from`, moves `steps` times by `step`, releases; returns
  // every event that arrived until `dragged` was reported at `expectedTopLeft` (or 5 s).
  std::vector<InputEvent> dragWithTheMouse(platform::Point from, platform::Point step, int steps,
                                           SurfaceId dragged, platform::Point expectedTopLeft) {
    xdo({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    std::vector<InputEvent> events = pump(0);
    for (int i = 1; i <= steps; ++i) {
      xdo({"mousemove", std::to_string(from.x + i * step.x), std::to_string(from.y + i * step.y)});
      for (const auto& e : pump(0)) events.push_back(e);
    }
    xdo({"mouseup", "1"});
    for (const auto& e : collectUntil(
             [&](const InputEvent& e) {
               return e.type == EventType::Moved && e.surface == dragged &&
                      e.screen == expectedTopLeft;
             },
             5000)) {
      events.push_back(e);
    }
    return events;
  }
  static const InputEvent* lastMoved(const std::vector<InputEvent>& events, SurfaceId id) {
    const InputEvent* last = nullptr;
    for (const auto& e : events) {
      if (e.type == EventType::Moved && e.surface == id) last = &e;
    }
    return last;
  }

  // Every pixel of the surface's rectangle on screen is the framebuffer's.
  void expectOnScreen(const Screenshot& shot, const Framebuffer& fb, Rect at) {
    ASSERT_TRUE(at.right <= shot.width && at.bottom <= shot.height) << "no usable capture";
    int wrong = 0;
    for (int y = 0; y < fb.height && wrong < 5; ++y) {
      for (int x = 0; x < fb.width && wrong < 5; ++x) {
        const uint32_t got = shot.at(at.left + x, at.top + y);
        if (got != fb.at(x, y)) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the surface, screen ("
                        << at.left + x << ", " << at.top + y << "): got " << hexColour(got)
                        << ", want " << hexColour(fb.at(x, y));
          ++wrong;
        }
      }
    }
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<SdlBackend> backend_;
  Framebuffer fb_;
  std::vector<InputEvent> backlog_;
};

#define START_DISPLAY(...)                        \
  do {                                            \
    startDisplay(__VA_ARGS__);                    \
    if (IsSkipped() || HasFatalFailure()) return; \
  } while (0)

}  // namespace tavrin::sdl
