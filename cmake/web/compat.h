// Included first in every file of the browser build: what Emscripten's C++ library lacks
// of C++20 and the program uses.
#pragma once
#ifdef __cplusplus
#include <version>
#if !defined(__cpp_lib_bit_cast)
#include <bit>
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
// Floating-point from_chars (C++17) came to libc++ later than this one: the general
// format through strtod, which rounds as correctly, without what strtod takes and
// from_chars does not (leading space or '+', hexadecimal).
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || std::isspace(static_cast<unsigned char>(*digits)) || *digits == '+' ||
      (last - digits > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
    return {first, errc::invalid_argument};
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE && (std::isinf(parsed) || parsed == 0))
    return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc()};
}
}  // namespace std
#endif
