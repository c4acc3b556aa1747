// GetModuleFileName and the one place the running executable's path is looked up: the
// resolved /proc link, unless a backend's main named another path.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "tavrin/backend.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

std::string chosenPath;  // set by a backend's main; empty: the executable's own

std::string executablePath() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved)) return resolved;
  // A deleted or replaced executable cannot be resolved; the link still names it.
  char link[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
  return n > 0 ? std::string(link, size_t(n)) : std::string();
}

}  // namespace

std::string moduleFileName() { return chosenPath.empty() ? executablePath() : chosenPath; }
void setModuleFileName(std::string path) { chosenPath = std::move(path); }

}  // namespace tavrin::platform

using namespace tavrin::platform;

int16_t GetModuleFileName(HINSTANCE instance, LPSTR buffer, int16_t size) {
  if (!buffer || size <= 0) return 0;
  // Either instance names this same executable; anything else is no module of ours.
  if (instance && instance != programInstance() && instance != previousInstance()) {
    buffer[0] = '\0';
    return 0;
  }
  std::string path = moduleFileName();
  size_t n = std::min(path.size(), size_t(size - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return int16_t(n);
}
