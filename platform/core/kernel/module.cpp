// GetModuleFileName: the running executable's full path, from the backend when one is
// installed (the headless backend may report a chosen one), else from /proc.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "backend.h"
#include "tavrin/windows.h"

using namespace tavrin::platform;

namespace {

std::string executablePath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || size_t(n) >= path.size()) return {};
  path.resize(size_t(n));
  return path;
}

}  // namespace

int16_t GetModuleFileName(HINSTANCE instance, LPSTR buffer, int16_t size) {
  if (!buffer || size <= 0) return 0;
  // Either instance names this same executable; anything else is no module of ours.
  if (instance && instance != programInstance() && instance != previousInstance()) {
    buffer[0] = '\0';
    return 0;
  }
  std::string path;
  if (Backend* b = currentBackend()) path = b->moduleFileName();
  if (path.empty()) path = executablePath();
  size_t n = std::min(path.size(), size_t(size - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return int16_t(n);
}
