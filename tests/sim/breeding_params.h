// The three breeding parameters, as the sim tests tabulate them.
#pragma once

#include <cstdint>
#include <ostream>

struct Params {
  int16_t cut;
  int16_t mutation;
  int16_t sexual;
};

inline std::ostream& operator<<(std::ostream& out, const Params& p) {
  return out << "cut " << p.cut << ", mutation " << p.mutation << ", sexual " << p.sexual;
}
