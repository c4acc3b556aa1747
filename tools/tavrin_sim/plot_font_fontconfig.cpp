// The PNG plot's font on the desktop: where the build found it, or wherever fontconfig
// knows Liberation Sans to be.
#include <fontconfig/fontconfig.h>

#include <cstring>

#include "plot_font.h"

// The build's path is tried first, so fontconfig is initialised only when that file can't be read
// or is empty.
bool loadPlotFont(std::vector<unsigned char>& bytes) {
  if (readFontFile(TAVRIN_PLOT_FONT, bytes)) return true;
  bool found = false;
  if (FcInit() == FcTrue) {
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:style=Regular"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      // FcFontMatch gives the nearest installed font rather than failing, so without the family
      // check a substitute would be loaded as Liberation Sans. Both strings belong to match, so
      // the file is read before match is destroyed.
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
          std::strcmp(reinterpret_cast<const char*>(family), "Liberation Sans") == 0 &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found = readFontFile(reinterpret_cast<const char*>(file), bytes);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  return found;
}
