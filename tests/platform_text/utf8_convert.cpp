// Test helper: converts records on stdin (a 4-byte little-endian length, then the bytes)
// with the layer's UTF-8 reader, or with --to-utf8 its writer, and writes them back the
// same way, so that a script can hold the conversions to Python's codecs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tavrin/backend.h"

int main(int argc, char** argv) {
  const bool toUtf8 = argc == 2 && std::strcmp(argv[1], "--to-utf8") == 0;
  if (argc > 2 || (argc == 2 && !toUtf8)) return 2;
  std::string out;
  uint8_t header[4];
  while (std::fread(header, 1, 4, stdin) == 4) {
    const uint32_t length =
        header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    std::string in(length, '\0');
    if (length && std::fread(in.data(), 1, length, stdin) != length) return 1;
    const std::string converted =
        toUtf8 ? tavrin::platform::windows1252ToUtf8(in) : tavrin::platform::utf8ToWindows1252(in);
    const uint32_t n = uint32_t(converted.size());
    for (int i = 0; i < 4; ++i) out += char(n >> (8 * i));
    out += converted;
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
