// The desktop around the program: the backend's desktop services where it offers them,
// and what the core does without them (its own clipboard, a silent beep, no titles).
#include "controls/controls.h"
#include "user/user.h"

namespace tavrin::platform {

// Null both when there is no backend and when the backend offers no services, so callers need only
// one test.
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

// DefWindowProc passes the surface of whatever window gets WM_SETTEXT, so a zero surface is
// ignored here.
void setSurfaceTitle(SurfaceId surface, std::string_view windows1252) {
  if (DesktopServices* d = desktop(); d && surface) d->setSurfaceTitle(surface, windows1252);
}

void syncTextInput() {
  UserState& s = user();
  std::optional<Rect> want;
  Window* focus = window(s.focus);
  if (focus && focus->cls && equalsIgnoreCase(focus->cls->name, "edit")) {
    // The whole box, on the screen: where the typed text shows.
    const Window* top = topLevelOf(focus);
    const Point at = windowOriginInTop(focus);
    // Sized from zero, then moved by the top-level window's place plus the edit's origin in it: a
    // top at (100, 50) and an origin of (10, 30) put an 80 by 20 edit at (110, 80).
    want = Rect{0, 0, focus->rect.width(), focus->rect.height()}.offset(top->rect.left + at.x,
                                                                        top->rect.top + at.y);
  }
  // Moving the focus between two windows that are not edits ends here, as both give nullopt.
  if (want == s.textInputSent) return;
  s.textInputSent = want;
  if (DesktopServices* d = desktop()) d->textInputWanted(want);
}

// Builds the whole list afresh and compares it with the last one sent, so an unchanged screen
// sends nothing. Top-level windows come front to back, each followed by its visible descendants.
void syncShownText() {
  DesktopServices* d = desktop();
  if (!d) return;
  UserState& s = user();
  std::vector<ShownText> shown;
  const std::vector<HWND> everyWindow = allWindows();  // creation order: the reading order
  for (HWND topHandle : s.topLevels) {
    Window* top = window(topHandle);
    if (!top || !isVisibleOnScreen(top)) continue;
    // A window without a caption still gets an entry, with empty text, so its focus is reported.
    shown.push_back({ShownText::Kind::Window, top->hasCaption() ? top->text : std::string(),
                     s.focus == topHandle});
    if (!top->description.empty())
      shown.push_back({ShownText::Kind::Description, top->description, false});
    for (HWND h : everyWindow) {
      Window* w = window(h);
      if (w == top || !w->isChild() || topLevelOf(w) != top || !isVisibleOnScreen(w)) continue;
      if (std::optional<ShownText> own = shownTextOf(h)) shown.push_back(std::move(*own));
      if (!w->description.empty())
        shown.push_back({ShownText::Kind::Description, w->description, s.focus == h});
    }
  }
  if (shown == s.shownSent) return;
  s.shownSent = shown;
  d->shownTextChanged(shown);
}

}  // namespace tavrin::platform
