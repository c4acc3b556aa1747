// The whole program up to its first frame on the desktop: Tavrin's own WinMain (picture,
// palette, fonts, controls) through the SDL backend, ending as soon as the main window's
// first frame has been presented, so that it compares with minimal_window.
#include <cstdlib>
#include <memory>

#include "tavrin/sdl_backend.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin;

// Forwards everything to the real backend; ends the process after the first present.
class FirstFrame final : public platform::Backend {
 public:
  explicit FirstFrame(std::unique_ptr<sdl::SdlBackend> inner) : inner_(std::move(inner)) {}

  platform::Size screenSize() const override { return inner_->screenSize(); }
  uint32_t tickCount() override { return inner_->tickCount(); }
  platform::SurfaceId createSurface(const platform::Rect& r) override {
    return inner_->createSurface(r);
  }
  void destroySurface(platform::SurfaceId id) override { inner_->destroySurface(id); }
  void placeSurface(platform::SurfaceId id, const platform::Rect& r) override {
    inner_->placeSurface(id, r);
  }
  void showSurface(platform::SurfaceId id, bool visible) override {
    inner_->showSurface(id, visible);
  }
  void raiseSurface(platform::SurfaceId id) override { inner_->raiseSurface(id); }
  void present(platform::SurfaceId id, const platform::Framebuffer& pixels,
               const platform::Rect& dirty) override {
    inner_->present(id, pixels, dirty);
    // The first frame of the whole window (not a partial update) is what a user sees.
    if (dirty.width() >= pixels.width && dirty.height() >= pixels.height) std::_Exit(0);
  }
  LentPixels surfacePixels(platform::SurfaceId id) override { return inner_->surfacePixels(id); }
  void waitEvents(std::optional<uint32_t> deadline,
                  std::vector<platform::InputEvent>& out) override {
    inner_->waitEvents(deadline, out);
  }
  void pollEvents(std::vector<platform::InputEvent>& out) override { inner_->pollEvents(out); }
  platform::DesktopServices* desktopServices() override { return inner_.get(); }

 private:
  std::unique_ptr<sdl::SdlBackend> inner_;
};

}  // namespace

int main() {
  auto inner = sdl::SdlBackend::open({});
  if (!inner) return 1;
  FirstFrame backend(std::move(inner));
  platform::installBackend(&backend);
  // The picture lies beside the program in the build's bin folder.
  platform::setModuleFileName(TAVRIN_BIN_DIR "/tavrin");
  WinMain(platform::programInstance(), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
  return 2;  // the program ended without ever showing its window
}
