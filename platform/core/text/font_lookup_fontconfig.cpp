// Font files on the desktop: fontconfig's best scalable match for a family; it answers an
// unknown family with its default sans.
#include <fontconfig/fontconfig.h>

#include <string>

#include "tavrin/backend.h"
#include "text/text.h"

namespace tavrin::platform {

bool findFontFile(const std::string& family, bool bold, bool italic, std::string& path,
                  int& index) {
  // fontconfig reads its configuration and caches here, on the first text, on the
  // program's own thread: measured, that reaches the first frame sooner, with less
  // memory, than reading them on a thread of their own while SDL opens the display.
  static const bool ready = FcInit() == FcTrue;
  if (!ready) return false;
  bool found = false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      path = reinterpret_cast<const char*>(file);
      found = true;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace tavrin::platform

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_ASAN 1
#endif
#ifdef TAVRIN_ASAN
// fontconfig loses a few hundred bytes while parsing its configuration files, once per
// process; that is its leak, not ours, and it would fail every sanitizer run that draws text.
// Weak: a program with suppressions of its own (which then name this one too) keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
