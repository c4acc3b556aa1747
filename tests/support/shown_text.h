// What the core tells the desktop its windows show, printed readably in gtest's messages.
#pragma once

#include <ostream>

#include "tavrin/backend.h"

namespace tavrin::platform {

inline std::ostream& operator<<(std::ostream& os, const ShownText& t) {
  static constexpr const char* kKinds[] = {"Window", "Entry", "Button", "Text", "Description"};
  return os << kKinds[int(t.kind)] << " \"" << t.windows1252 << "\""
            << (t.focused ? " (focused)" : "");
}

}  // namespace tavrin::platform
