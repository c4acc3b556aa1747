// Writes the picture fuzzers' seed corpus: small, valid bitmaps of every depth the program
// reads, with full and partial colour tables, and run-length encoded ones (8 and 4 bits)
// that use every escape. With --blocks the files are written without their 14-byte file
// header, as the program holds them in memory (the DIB output fuzzer's input).
//   make_picture_seeds [--blocks] DIRECTORY
#include <algorithm>
#include <cstdint>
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

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A run-length encoded file: headers, a 16-colour table, then the runs as given.
std::vector<uint8_t> rleFile(int width, int height, int bitCount,
                             const std::vector<uint8_t>& runs) {
  const std::vector<uint32_t> table = colors(16);
  std::vector<uint8_t> out;
  const uint32_t offset = 14 + 40 + 4 * uint32_t(table.size());
  put16(out, 'B' | ('M' << 8));
  put32(out, offset + uint32_t(runs.size()));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  put16(out, 1);
  put16(out, uint32_t(bitCount));
  put32(out, bitCount == 8 ? 1 : 2);  // BI_RLE8, BI_RLE4
  put32(out, uint32_t(runs.size()));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, uint32_t(table.size()));
  put32(out, 0);
  for (uint32_t c : table) put32(out, c);
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

// Runs of a picture whose rows mix repeated pixels (encoded runs) and varied ones
// (absolute runs, odd lengths padded to a word), with a delta every few rows.
std::vector<uint8_t> encodeRows(int width, int height, int bitCount) {
  std::vector<uint8_t> runs;
  for (int y = 0; y < height; ++y) {
    if (y % 5 == 3) {  // a delta: two pixels right, one row up, then the rest of that row
      runs.insert(runs.end(), {0, 2, 2, 1});
      runs.insert(runs.end(), {uint8_t(width - 2), uint8_t(bitCount == 8 ? 7 : 0x7A), 0, 0});
      ++y;
      continue;
    }
    int x = 0;
    const int repeat = std::min(width, 3 + y % 4);
    runs.push_back(uint8_t(repeat));
    runs.push_back(uint8_t(bitCount == 8 ? y % 16 : (y % 16) * 0x11));
    x += repeat;
    const int literal = std::min(width - x, 3 + y % 3);
    if (literal >= 3) {
      runs.push_back(0);
      runs.push_back(uint8_t(literal));
      const int bytes = bitCount == 8 ? literal : (literal + 1) / 2;
      for (int i = 0; i < bytes; ++i)
        runs.push_back(uint8_t((x + i * 5 + y) % 16 | (bitCount == 4 ? ((i + y) % 16) << 4 : 0)));
      if (bytes & 1) runs.push_back(0);
      x += literal;
    }
    if (x < width) runs.insert(runs.end(), {uint8_t(width - x), uint8_t(bitCount == 8 ? 9 : 0x9C)});
    runs.insert(runs.end(), {0, 0});  // end of line
  }
  runs.insert(runs.end(), {0, 1});  // end of picture
  return runs;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& file, bool block) {
  const size_t skip = block ? 14 : 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(file.data() + skip, 1, file.size() - skip, f) != file.size() - skip ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "make_picture_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool blocks = argc == 3 && std::string(argv[1]) == "--blocks";
  if (argc != 2 && !blocks) {
    std::fprintf(stderr, "usage: make_picture_seeds [--blocks] DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  struct Seed {
    const char* name;
    int width, height, bitCount;
    size_t colors;
  };
  const Seed seeds[] = {
      {"1bit.bmp", 13, 5, 1, 2},          {"4bit.bmp", 9, 4, 4, 16},
      {"4bit-6colors.bmp", 7, 3, 4, 6},   {"8bit.bmp", 16, 8, 8, 256},
      {"8bit-16colors.bmp", 5, 3, 8, 16}, {"24bit.bmp", 7, 3, 24, 0},
      {"24bit-wide.bmp", 130, 2, 24, 0},
  };
  for (const Seed& s : seeds) {
    const std::vector<uint32_t> table = colors(s.colors);
    const std::vector<uint8_t> file =
        tavrin::bkgnd::encodeBmp(s.width, s.height, s.bitCount, table, [&](int x, int y) {
          if (s.bitCount == 24)
            return uint32_t((x * 40) << 16 | (y * 60) << 8 | ((x + y) * 25 & 0xFF));
          return uint32_t(x + 2 * y) % uint32_t(s.colors);
        });
    if (!writeFile(dir + "/" + s.name, file, blocks)) return 1;
  }
  struct RleSeed {
    const char* name;
    int width, height, bitCount;
    std::vector<uint8_t> runs;
  };
  const RleSeed rle[] = {
      {"rle8.bmp", 23, 11, 8, encodeRows(23, 11, 8)},
      {"rle4.bmp", 21, 9, 4, encodeRows(21, 9, 4)},
      // A run past the row's end, a delta past the right end and the top, no end of picture.
      {"rle8-overflow.bmp", 6, 4, 8, {9, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 2, 9, 1, 2, 5, 0, 2, 0, 9}},
      {"rle4-overflow.bmp", 5, 3, 4, {7, 0x12, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 2, 0, 5}},
      // Cut short inside an absolute run.
      {"rle8-cut.bmp", 8, 4, 8, {4, 1, 0, 0, 0, 6, 1, 2, 3}},
  };
  for (const RleSeed& s : rle)
    if (!writeFile(dir + "/" + s.name, rleFile(s.width, s.height, s.bitCount, s.runs), blocks))
      return 1;
  return 0;
}
