// Writes the UTF-8 fuzzer's seeds, one file each: text the code page holds, text it lacks,
// and each kind of malformed sequence.
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::vector<std::string> seeds = {
      "Plot 42",
      "50\xE2\x82\xAC\r\n",                            // euro, CR LF
      "\xC3\xA9\xC3\xBC\xC3\xBF\xC2\xA0\xC2\xBF",      // Latin-1 letters, nbsp, ¿
      "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA6\xC5\xB8",  // quotes, ellipsis, Ÿ
      "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",      // the undefined bytes as C1
      "\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80",          // Cyrillic, CJK, emoji
      "\xF4\x8F\xBF\xBF\xEF\xBF\xBD",                  // U+10FFFF, U+FFFD
      "a\x80z\x80\xBF",                                // stray continuation bytes
      "\xC0\xAF\xC1\xBF\xE0\x80\x80\xF0\x80\x80\x80",  // overlong forms
      "\xED\xA0\x80\xED\xBF\xBF\xED\x9F\xBF",          // surrogates, and the last before
      "\xF4\x90\x80\x80\xF5\x80\xFF\xFE",              // beyond U+10FFFF, F5..FF
      "\xE2\x82"
      "5\xF0\x9F\x98"
      "5\xE2",  // truncated sequences
      "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
      std::string("a\0b", 3),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary);
    out << seeds[i];
    if (!out) return 1;
  }
  return 0;
}
