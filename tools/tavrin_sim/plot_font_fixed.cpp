// The PNG plot's font in the WebAssembly build: the file the build found, read through
// node's file system (there is no fontconfig to ask).
#include "plot_font.h"

bool loadPlotFont(std::vector<unsigned char>& bytes) {
  return readFontFile(TAVRIN_PLOT_FONT, bytes);
}
