// The headless backend: a virtual screen of surfaces in memory, a virtual clock that a
// script of steps drives, and scripted input at screen coordinates.
// Supports: every Backend call; desktop services in memory (clipboard, beep count, input
// grab, titles, text input wanted, what the windows show in words, optionally native
// caption drags), which a test may turn off; the screen composed by the core's
// VirtualScreen; TAVRIN_SAVE_FRAMES=DIR, which writes the screen as a PNG after every
// present. It knows nothing of windows: the test driver
// (tavrin/headless.h) puts the two together.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavrin/backend.h"
#include "tavrin/virtual_screen.h"

namespace tavrin::headless {

// The desktop a headless run simulates: its screen, where its clock starts, what services
// it offers, and what a backend's main would have settled (another instance, the program's
// path). The backend takes the screen, clock, services and frames; the test driver the rest.
struct VirtualDesktop {
  int screenWidth = 640;
  int screenHeight = 480;
  uint32_t startTick = 0;
  bool anotherInstanceRunning = false;  // behave as if the program already runs
  bool desktopServices = true;          // false: a backend without them, as in the browser
  // Drag captions the way the SDL backend does, reporting Moved; otherwise the core drags.
  bool nativeCaptionDrags = false;
  // Where to write every presented frame (frame-000001.png, …); empty: nowhere.
  // Defaults to $TAVRIN_SAVE_FRAMES.
  std::string saveFramesDir = {};
  std::string moduleFileName;  // what GetModuleFileName reports; empty: the real one
};

// Thrown out of waitEvents when the program waits for input and the script has nothing
// left to give: the run ends with this error instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using platform::kDesktopPixel;

class HeadlessBackend final : public platform::Backend, public platform::DesktopServices {
 public:
  explicit HeadlessBackend(const VirtualDesktop& desktop = {});

  // --- Backend ----------------------------------------------------------------
  platform::Size screenSize() const override;
  uint32_t tickCount() override { return clock_; }
  platform::SurfaceId createSurface(const platform::Rect& screenRect) override;
  void destroySurface(platform::SurfaceId id) override;
  void placeSurface(platform::SurfaceId id, const platform::Rect& screenRect) override;
  void showSurface(platform::SurfaceId id, bool visible) override;
  void raiseSurface(platform::SurfaceId id) override;
  void present(platform::SurfaceId id, const platform::Framebuffer& pixels,
               const platform::Rect& dirty) override;
  // Pending input first; else the next step, or the deadline when it comes first (the
  // clock jumps there); else, when the script is over, the deadline if the program's
  // timers keep it going (see setKeepsTimeAfterScript), or ScriptExhausted.
  void waitEvents(std::optional<uint32_t> deadline,
                  std::vector<platform::InputEvent>& out) override;
  void pollEvents(std::vector<platform::InputEvent>& out) override;
  platform::DesktopServices* desktopServices() override;

  // --- Desktop services, kept in memory ------------------------------------------
  std::string clipboardText() override { return clipboard_; }
  void setClipboardText(std::string_view text) override { clipboard_ = std::string(text); }
  void beep() override { ++beeps_; }
  void setInputGrab(std::optional<platform::SurfaceId> surface) override { grab_ = surface; }
  void setSurfaceTitle(platform::SurfaceId id, std::string_view title) override;
  bool dragsCaptions() const override { return desktop_.nativeCaptionDrags; }
  void setCaptionRect(platform::SurfaceId id, const platform::Rect& caption) override;
  void textInputWanted(std::optional<platform::Rect> screenArea) override {
    textInput_ = screenArea;
  }
  void shownTextChanged(const std::vector<platform::ShownText>& shown) override {
    shownText_ = shown;
    ++shownTextCalls_;
  }

  // --- Clock and script -------------------------------------------------------------
  // Steps run in time order (steps of one time in the order given) whenever the program
  // waits for input. Before a step runs the clock jumps to its time; a step that lies in
  // the past runs at the current time.
  void at(uint32_t tick, std::function<void()> step);
  uint32_t lastStepTime() const { return lastStepTime_; }
  // The time the next step runs at (never before now), if there is one.
  std::optional<uint32_t> nextStepTime() const;
  void runNextStep();          // at its time (the clock jumps there first)
  void jumpTo(uint32_t tick);  // forward only
  // Whether waiting for a deadline once the script is over goes on: a caret blinking in a
  // focused box would run the clock for ever, so the driver lets only the program's own
  // timers keep it going. Unset: any deadline does.
  void setKeepsTimeAfterScript(std::function<bool()> keepsTime) {
    keepsTime_ = std::move(keepsTime);
  }

  // --- Input, at screen coordinates -------------------------------------------------
  // With native caption drags, a left press on a caption the core marked takes the
  // surface along: moves report Moved, until the release.
  void push(const platform::InputEvent& event) { pending_.push_back(event); }
  void mouseMove(int x, int y);
  void mouseDown(int x, int y, platform::MouseButton button = platform::MouseButton::Left);
  void mouseUp(int x, int y, platform::MouseButton button = platform::MouseButton::Left);
  void click(int x, int y);  // down and up at one place
  // Keys of a US keyboard, reported as keys (with their scan code and extended flag, and
  // Caps Lock, which VK_CAPITAL toggles): what they type is the core's to decide.
  void keyDown(uint16_t vk, uint16_t modifiers = 0);
  void keyUp(uint16_t vk, uint16_t modifiers = 0);
  void pressKey(uint16_t vk, uint16_t modifiers = 0);  // down and up
  // Each byte as the key press that types it (with Shift or Ctrl as it needs); a byte no
  // key types (é, €) as text, the way an input method's arrives. Text right behind a key
  // press still waiting is that key's (see backend.h): a byte without a key just after a
  // keyDown with no keyUp yet is typed by that key.
  void typeText(const std::string& windows1252);
  void expose(platform::SurfaceId id);
  void requestClose(platform::SurfaceId id);
  void requestRaise();

  // --- What it shows and holds -----------------------------------------------------
  // The desktop background and every visible surface in z-order, over a screen area.
  platform::Framebuffer compose(const platform::Rect& area) const;
  const platform::Framebuffer& composeScreen() const { return screen_.image(); }
  int surfaceCount() const { return screen_.surfaceCount(); }
  std::string title(platform::SurfaceId id) const;
  int beepCount() const { return beeps_; }
  bool inputGrabbed() const { return grab_.has_value(); }
  // Where the core last said typed text goes (the entry box with the focus), if anywhere.
  std::optional<platform::Rect> textInputArea() const { return textInput_; }
  // What the core last said the windows show, in words, and how often it has said so.
  const std::vector<platform::ShownText>& shownText() const { return shownText_; }
  int shownTextCalls() const { return shownTextCalls_; }
  int framesSaved() const { return framesSaved_; }
  // Called after each present, once the screen shows it, with the screen area presented.
  void onPresent(std::function<void(const platform::Rect& screenArea)> hook) {
    presented_ = std::move(hook);
  }

 private:
  // What the screen does not keep of a surface.
  struct Surface {
    std::string title;
    platform::Rect caption;  // surface coordinates, native drags only
  };
  struct Drag {
    platform::SurfaceId surface = 0;
    platform::Point grip;  // where in the surface the caption was taken
  };
  struct Step {
    uint32_t time = 0;
    std::function<void()> run;
  };
  void saveFrame();
  platform::InputEvent keyEvent(platform::EventType type, uint16_t vk, uint16_t modifiers);

  VirtualDesktop desktop_;
  platform::VirtualScreen screen_;
  uint32_t clock_;
  uint32_t lastStepTime_;
  std::deque<Step> steps_;
  std::vector<platform::InputEvent> pending_;
  std::map<platform::SurfaceId, Surface> surfaces_;
  std::function<bool()> keepsTime_;
  std::string clipboard_;
  int beeps_ = 0;
  std::optional<platform::SurfaceId> grab_;
  std::optional<Drag> drag_;
  bool capsLock_ = false;
  std::optional<platform::Rect> textInput_;
  std::vector<platform::ShownText> shownText_;
  int shownTextCalls_ = 0;
  int framesSaved_ = 0;
  std::function<void(const platform::Rect&)> presented_;
};

// PNG files of pixel grids (0x00RRGGBB), through libpng.
bool savePng(const platform::Framebuffer& image, const std::string& path);
bool loadPng(const std::string& path, platform::Framebuffer& image);

}  // namespace tavrin::headless
