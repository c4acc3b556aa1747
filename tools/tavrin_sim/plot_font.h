// The PNG plot's font file, Liberation Sans: fontconfig finds it on the desktop; the
// WebAssembly build, which has no fontconfig, reads the file the build found.
#pragma once

#include <string>
#include <vector>

// The whole file's bytes; false when it cannot be read or is empty.
bool readFontFile(const std::string& path, std::vector<unsigned char>& bytes);

// Liberation Sans Regular's bytes; false when it is nowhere to be found.
bool loadPlotFont(std::vector<unsigned char>& bytes);
