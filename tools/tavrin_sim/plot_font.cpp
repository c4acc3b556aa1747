// Reading the PNG plot's font file, shared by both ways of finding it.
#include <fstream>
#include <iterator>

#include "plot_font.h"

bool readFontFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}
