// Every run's means as a numpy array (.npy: little-endian float32, C order), the part of a
// package that lets packages of disjoint seed blocks be pooled: one row per run, the
// conditions in order and within each a row per seed in the order of the seeds; one column
// per generation, a condition of fewer generations than the longest padded with NaN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/json.h"

namespace sweep {

// The .npy header (format 1.0) of a rows × columns float32 array, padded so that the data
// starts at a multiple of 64 bytes.
std::string npyHeader(std::size_t rows, std::size_t columns);

// What a .npy header says: its array's shape and where the data starts. Empty with a
// one-line reason when bytes (the file's start) hold no header of a C-order little-endian
// float32 array of two dimensions.
struct NpyShape {
  std::size_t rows = 0, columns = 0, dataOffset = 0;
};
std::string readNpyHeader(std::string_view bytes, NpyShape& shape);

// The longest condition's generations: the array's columns.
int longestGenerations(std::span<const Condition> conditions);

// A condition's rows of the array from its runs' series (runs × generations values), each
// run padded with NaN to the array's columns.
void paddedRows(std::span<const float> series, std::size_t generations, std::size_t columns,
                std::vector<float>& rows);

// The descriptor's account of the array: dtype, shape, order, what each row and column is,
// each condition's every setting and the seeds.
Json meansArrayOf(std::span<const Condition> conditions, std::span<const uint16_t> seeds);

// A condition as the array's account writes it, and back: every setting by its column's name
// ("cut", "fitness": "ones"...), and cut_given. False with a one-line reason when the entry
// is not one of a condition that can run.
Json conditionJson(const Condition& condition);
std::string conditionFromJson(const Json& entry, Condition& condition);

}  // namespace sweep
