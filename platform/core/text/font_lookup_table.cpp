// Font files in the browser, where there is no fontconfig: the page bundles Liberation Sans
// (the faces the program asks for, "Arial" and the bold System look) under a fixed folder,
// and every family maps to it, as fontconfig maps an unknown family to its default sans.
#include "text/text.h"

namespace tavrin::platform {

namespace {
constexpr char kFontFolder[] = "/fonts/";
}

bool findFontFile(const std::string&, bool bold, bool, std::string& path, int& index) {
  // Italic is drawn upright: no italic face is bundled, and the program asks for none.
  path =
      std::string(kFontFolder) + (bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf");
  index = 0;
  return true;
}

}  // namespace tavrin::platform
