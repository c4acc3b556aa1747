// Designs: a sweep's conditions as the rows of a CSV table rather than a grid's every
// combination. The columns are percent (required), any of the model's settings by the
// names the outputs give them (cut, mutation, sexual, population, genes, generations,
// fitness, crossover) and seeds, a LIST, the same in every row; every output carries the
// design's columns. A design with the conditions of a grid, in its order and with its
// columns, gives the grid's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"

namespace sweep {

struct Design {
  std::vector<Condition> conditions;     // one per row, in order
  std::vector<std::string> columns;      // as the header names them
  std::optional<std::vector<uint16_t>> seeds;  // the seeds column's, when there is one
};

// The most bytes of a design file the tool reads.
inline constexpr std::size_t kMaxDesignBytes = std::size_t(64) << 20;

// The rows of csv (RFC 4180: commas, fields in double quotes with "" for a quote, lines
// ending in LF or CRLF, a UTF-8 byte-order mark allowed), each value checked by its
// option's row of the option table; an empty cell of a setting leaves that row to the
// setting's rule. fixed gives the settings every row shares (a grid
// whose axes hold at most one value: the options given beside the design), which the
// design may not also give as a column. nullopt with a one-line message naming the row and
// the column in error otherwise.
std::optional<Design> readDesign(std::string_view csv, const Grid& fixed, std::string& error);

// The design in the file at path, which may hold at most kMaxDesignBytes.
std::optional<Design> readDesignFile(const std::string& path, const Grid& fixed,
                                     std::string& error);

// The design of conditions as a package keeps it: percent and the conditions' columns, each
// row's values as the outputs write them. Read back beside the settings the rows share, it
// gives the same conditions.
std::string designTable(std::span<const Condition> conditions);

}  // namespace sweep
