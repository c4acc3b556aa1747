// UTF-8 decoding written straight from its definition, slowly, to hold the layer's
// decoder to: a well-formed sequence is the shortest encoding of a scalar value, and
// malformed input is replaced one maximal subpart at a time (the longest run that begins
// some well-formed sequence, or else a single byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::testing::utf8_reference {

// The scalar value `seq` encodes, if it is exactly one well-formed sequence.
inline std::optional<char32_t> wellFormed(std::string_view seq) {
  if (seq.empty()) return std::nullopt;
  const uint8_t lead = uint8_t(seq[0]);
  size_t length = 0;
  char32_t cp = 0;
  if ((lead & 0x80) == 0)
    length = 1, cp = lead;
  else if ((lead & 0xE0) == 0xC0)
    length = 2, cp = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    length = 3, cp = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    length = 4, cp = lead & 0x07;
  else
    return std::nullopt;
  if (seq.size() != length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((uint8_t(seq[i]) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (uint8_t(seq[i]) & 0x3F);
  }
  const char32_t shortest = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (cp < shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// Whether `prefix` begins some well-formed sequence: padded out with the lowest or the
// highest continuation byte, it is one.
inline bool beginsWellFormed(std::string_view prefix) {
  for (char pad : {'\x80', '\xBF'}) {
    for (size_t length = prefix.size(); length <= 4; ++length) {
      std::string s(prefix);
      s.resize(length, pad);
      if (wellFormed(s)) return true;
    }
  }
  return false;
}

// One entry per code point, nullopt per maximal invalid subpart.
inline std::vector<std::optional<char32_t>> decode(std::string_view in) {
  std::vector<std::optional<char32_t>> out;
  while (!in.empty()) {
    size_t k = 1;
    while (k < 4 && k < in.size() && beginsWellFormed(in.substr(0, k + 1))) ++k;
    out.push_back(wellFormed(in.substr(0, k)));
    in.remove_prefix(k);
  }
  return out;
}

}  // namespace tavrin::testing::utf8_reference
