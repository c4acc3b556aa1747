// The desktop around the program: the backend's desktop services where it offers them,
// and what the core does without them (its own clipboard, a silent beep, no titles).
#include "user/user.h"

namespace tavrin::platform {

DesktopServices* desktop() {
  Backend* b = currentBackend();
  return b ? b->desktopServices() : nullptr;
}

std::string clipboardText() {
  if (DesktopServices* d = desktop()) return d->clipboardText();
  return user().clipboard;
}

void setClipboardText(std::string_view windows1252) {
  if (DesktopServices* d = desktop())
    d->setClipboardText(windows1252);
  else
    user().clipboard = std::string(windows1252);
}

void beep() {
  if (DesktopServices* d = desktop()) d->beep();
}

void setInputGrab(std::optional<SurfaceId> surface) {
  if (DesktopServices* d = desktop()) d->setInputGrab(surface);
}

void setSurfaceTitle(SurfaceId surface, std::string_view windows1252) {
  if (DesktopServices* d = desktop(); d && surface) d->setSurfaceTitle(surface, windows1252);
}

}  // namespace tavrin::platform
