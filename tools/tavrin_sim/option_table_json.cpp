// Writes the sweep's option table as JSON to the file named, whole or not at all: the limits
// the pages and other front ends read.
#include <cstdio>
#include <string>

#include "sweep/option_table.h"
#include "sweep/output_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavrin-sim-option-table FILE\n");
    return 2;
  }
  sweep::OutputFile file;
  std::string error;
  bool written = file.open(argv[1], error);
  if (written) {
    file.write(sweep::optionTableJson());
    written = file.commit(error);  // the reason of a failed write, too
  }
  if (!written) {
    std::fprintf(stderr, "tavrin-sim-option-table: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
