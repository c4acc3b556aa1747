// The browser program's main: installs the web backend over the page's canvas, names the
// program's place in the page's file system (BKGND.BMP lies beside it), runs WinMain, and
// tells the page when the program has ended.
#include <emscripten.h>

#include "web_backend.h"

// clang-format off
EM_JS(void, hostEnded, (int status), { Module.tavrinHost.end(status); });
// clang-format on

int main() {
  tavrin::web::WebBackend backend;
  tavrin::platform::installBackend(&backend);
  tavrin::platform::setModuleFileName("/tavrin/TAVRIN.EXE");
  const int16_t status =
      WinMain(tavrin::platform::programInstance(), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
  backend.flush();
  tavrin::platform::installBackend(nullptr);
  hostEnded(status);
  return status;
}
