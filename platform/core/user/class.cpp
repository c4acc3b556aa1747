// Window classes: the program's own and the system ones every program finds registered.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "controls/controls.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

// Atoms of registered classes, as the platform numbers them.
constexpr ATOM kFirstClassAtom = 0xC000;

ATOM addClass(const WNDCLASS* wc, bool system) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
  if (findClass(wc->lpszClassName)) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->wc = *wc;
  cls->wc.lpszClassName = nullptr;
  cls->wc.lpszMenuName = nullptr;
  cls->system = system;
  cls->atom = ATOM(kFirstClassAtom + user().classes.size());
  user().classes.push_back(cls);
  return cls->atom;
}

}  // namespace

bool equalsIgnoreCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return b[i] == '\0';
}

std::shared_ptr<WindowClass> findClass(const char* name) {
  UserState& s = user();
  if (!s.systemClassesRegistered) {
    s.systemClassesRegistered = true;
    registerSystemClasses();
  }
  if (!name) return nullptr;
  for (auto& cls : user().classes)
    if (equalsIgnoreCase(cls->name, name)) return cls;
  return nullptr;
}

ATOM registerSystemClass(const WNDCLASS& wc) { return addClass(&wc, true); }

// The controls ("edit", "button", "static") register their classes here, so that they
// exist from the start of every session.
void registerSystemClasses() { registerControlClasses(); }

}  // namespace tavrin::platform

using namespace tavrin::platform;

ATOM RegisterClass(const WNDCLASS* wndClass) { return addClass(wndClass, false); }

int16_t GetClassName(HWND h, LPSTR buffer, int16_t size) {
  Window* w = window(h);
  if (!w || !buffer || size <= 0) return 0;
  const size_t n = std::min(w->cls->name.size(), size_t(size - 1));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = '\0';
  return int16_t(n);
}
