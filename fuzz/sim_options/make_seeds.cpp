// Writes the option fuzzer's seeds: command lines that pass and that fail, and the commands
// the packages given record (their descriptors, as tavrin-sim wrote them), one file each,
// their arguments separated by NUL bytes.
//   make_options_seeds OUT [DESCRIPTOR...]
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/json.h"

namespace {

// Gives the program's exit status: 2 without an output folder, 1 when a descriptor records no
// command, 0 at the end. Seeds are written only after the last descriptor has been read, so one
// that fails leaves the folder as it was.
int writeSeeds(int argc, char** argv) {
  if (argc < 2) return 2;
  // A line's position becomes its file's number: these 32 give seed0 to seed31, and the first
  // descriptor's command becomes seed32. A line inserted here renumbers those after it.
  std::vector<std::vector<std::string>> lines = {
      {"--percent", "50", "--seed", "7"},
      {"--design", "d.csv", "--genes", "12", "--seeds", "0:9"},
      {"--design", "d.csv", "--percent", "5"},
      {"--percent=0:99:5", "--seeds", "0,10:20,65535", "--quiet"},
      {"--percent", "0,50", "--replicates", "100", "--seed", "65000", "--cut", "0"},
      {"--percent", "1", "--mutation", "-32768", "--sexual", "32767", "--threads", "1024"},
      {"--percent", "5", "--runs", "r.csv", "--plot", "p.SVG", "--reach", "0.9", "--reach-out",
       "q.csv"},
      {"--percent", "5", "--seeds", "all"},
      {"--percent", "1,,2"},
      {"--percent", "5", "--seed", "65530", "--replicates", "7"},
      {"--percent", "5\n\x1b[2J", "--help"},
      {"--percent", "5", "--reach", "1e-3", "--plot", "x.gif"},
      {"--percent", "0,50", "--cut", "3,10", "--fitness", "value,ones", "--crossover", "uniform"},
      {"--percent", "50", "--population", "2:32767:4000", "--genes", "1,24,64", "--generations",
       "1,70,100000"},
      {"--percent", "99", "--population", "22"},
      {"--percent", "50", "--cut", "9", "--population", "9,10"},
      {"--percent", "50", "--fitness", "ones,bogus"},
      {"--percent", "0:99", "--mutation", "-32768:32767", "--sexual", "-32768:32767"},
      {"--percent", "0:90:10", "--seeds", "0:999", "--cut", "13", "--plot-end", "e.png",
       "--package", "pkg"},
      {"--percent", "5,7", "--reach", "0.75", "--plot-end", "e.SVG", "--package=p\x01\xff'q"},
      {"--percent", "5", "--plot-end", "e.gif"},
      {"--percent", "5", "--package", ""},
      {"--percent", "0,50", "--seeds", "0:99", "--shard", "3/4", "--package", "s3"},
      {"--percent", "0", "--seeds", "0:9", "--shard", "9/10", "--package", "s", "--runs", "r"},
      {"--percent", "0", "--shard", "0/1048577", "--package", "s"},
      {"merge", "a", "b", "--package", "pooled", "--reach", "0.8", "--plot", "p.png"},
      {"merge", "s0", "s1", "s2", "--runs", "r.csv", "--reach-out", "q.csv", "--threads", "2"},
      {"merge", "--missing", "s0", "s3"},
      {"merge", "--missing", "s0", "--package", "p"},
      {"merge", "a", "--runs", "x.csv", "--plot-end", "x.csv"},
      {"merge", "a", "--seeds", "0:9"},
      {"merge"},
  };
  for (int d = 2; d < argc; ++d) {
    std::ifstream in(argv[d], std::ios::binary);
    const sweep::Json descriptor =
        sweep::parseJson(std::string(std::istreambuf_iterator<char>(in), {}));
    // Points into `descriptor`, so it is good only within this pass of the loop; null means no
    // command was found.
    const sweep::Json* command = nullptr;
    // The order matters: each lookup runs only once its parent is known to be an object that holds
    // the key.
    if (descriptor.is_object() && descriptor.contains("tavrin") &&
        descriptor["tavrin"].is_object() && descriptor["tavrin"].contains("command"))
      command = &descriptor["tavrin"]["command"];
    if (!command || !command->is_string()) {
      std::fprintf(stderr, "make_options_seeds: %s records no command\n", argv[d]);
      return 1;
    }
    const std::string recorded = command->get_ref<const std::string&>();
    // Its words after the tool's name.
    std::vector<std::string> words;
    // "tavrin-sim --percent 50" gives "--percent" and "50". Without a space, find returns npos,
    // which plus 1 wraps to 0, so the whole text is kept.
    std::istringstream text(recorded.substr(recorded.find(' ') + 1));
    for (std::string w; text >> w;) words.push_back(w);
    lines.push_back(words);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary);
    for (std::size_t k = 0; k < lines[i].size(); ++k) {
      // The NUL goes between arguments, not after the last, because the fuzz target starts a new
      // argument at each NUL. "merge" alone is five bytes with no NUL, while the line ending in an
      // empty --package value ends in a NUL, which brings that empty argument back.
      if (k > 0) out.put('\0');
      out << lines[i][k];
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception from reading a descriptor ends here as a one-line message and status 1 instead of
  // terminating the program.
  try {
    return writeSeeds(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_options_seeds: %s\n", e.what());
    return 1;
  }
}
