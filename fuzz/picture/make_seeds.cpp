// Writes the picture fuzzer's seed corpus: small, valid bitmaps of every depth the program
// reads, with full and partial colour tables.
//   make_picture_seeds DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "bkgnd.h"

namespace {

std::vector<uint32_t> colors(size_t n) {
  std::vector<uint32_t> table;
  for (size_t i = 0; i < n; ++i) table.push_back(uint32_t((i * 0x3F1D57u + 0x102030u) & 0xFFFFFF));
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_seeds DIRECTORY\n");
    return 2;
  }
  struct Seed {
    const char* name;
    int width, height, bitCount;
    size_t colors;
  };
  const Seed seeds[] = {
      {"1bit.bmp", 13, 5, 1, 2},    {"4bit.bmp", 9, 4, 4, 16},     {"4bit-6colors.bmp", 7, 3, 4, 6},
      {"8bit.bmp", 16, 8, 8, 256},  {"8bit-16colors.bmp", 5, 3, 8, 16},
      {"24bit.bmp", 7, 3, 24, 0},   {"24bit-wide.bmp", 130, 2, 24, 0},
  };
  for (const Seed& s : seeds) {
    const std::vector<uint32_t> table = colors(s.colors);
    const std::vector<uint8_t> file = tavrin::bkgnd::encodeBmp(
        s.width, s.height, s.bitCount, table, [&](int x, int y) {
          if (s.bitCount == 24) return uint32_t((x * 40) << 16 | (y * 60) << 8 | ((x + y) * 25 & 0xFF));
          return uint32_t(x + 2 * y) % uint32_t(s.colors);
        });
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "make_picture_seeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
