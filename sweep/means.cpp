// The means array's header, its account in the descriptor, and both read back.
#include "sweep/means.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>

#include "sweep/option_table.h"
#include "sweep/package.h"

namespace sweep {
namespace {

// The header promises '<f4' and nothing here swaps bytes, so a build for a big-endian machine has
// to stop at this line.
static_assert(std::endian::native == std::endian::little,
              "the means are written as the machine holds them: little-endian float32");

// Six bytes: the \x93 escape ends at N, which is no hex digit. The byte offsets used in
// readNpyHeader count on this length.
constexpr std::string_view kMagic = "\x93NUMPY";

// The option that gives a setting its values and their range.
const OptionRule& optionOf(ModelSetting s) { return option(OptionIndex(kCut + int(s))); }

// The header's dictionary, as numpy writes it: {'descr': '<f4', 'fortran_order': False,
// 'shape': (R, C), } — read as Python literals of those three kinds, in any order.
class Literal {
 public:
  // Keeps a view, so the text must outlive the reader. Each method skips blanks, then moves at_
  // past what it recognised; a false return may leave at_ part-way, which is why most callers give
  // up at once.
  explicit Literal(std::string_view text) : text_(text) {}
  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Moves on only when c is next, so a caller can try one character and then another at the same
  // place.
  bool take(char c) {
    space();
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool word(std::string& out) {
    space();
    if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return false;
    const char quote = text_[at_++];
    // The text runs to the next quote of the kind that opened it; backslash escapes are not
    // interpreted.
    const std::size_t end = text_.find(quote, at_);
    if (end == std::string_view::npos) return false;
    out = text_.substr(at_, end - at_);
    at_ = end + 1;
    return true;
  }
  bool name(std::string& out) {
    space();
    const std::size_t start = at_;
    while (at_ < text_.size() && std::isalpha((unsigned char)text_[at_])) ++at_;
    out = text_.substr(start, at_ - start);
    return !out.empty();
  }
  bool whole(std::size_t& out) {
    space();
    const std::size_t start = at_;
    uint64_t value = 0;
    while (at_ < text_.size() && std::isdigit((unsigned char)text_[at_])) {
      // Checked before each multiplication: a value of at most 2^48 times ten plus a digit still
      // fits 64 bits, so the sum cannot wrap.
      if (value > (uint64_t(1) << 48)) return false;  // beyond any file
      value = value * 10 + uint64_t(text_[at_++] - '0');
    }
    // Matters where size_t has 32 bits, as in WebAssembly: a larger number is refused, not cut
    // short.
    if (value > std::numeric_limits<std::size_t>::max()) return false;
    out = std::size_t(value);
    // False when no digit was found, though out is then already set to 0.
    return at_ > start;
  }
  bool rest() {
    space();
    return at_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string npyHeader(std::size_t rows, std::size_t columns) {
  std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows) +
                     ", " + std::to_string(columns) + "), }";
  const std::size_t fixed = kMagic.size() + 2 + 2;
  // Rounds magic, version, length field, dictionary and newline up to a multiple of 64. For 2100
  // rows of 70 columns the dictionary has 63 characters: (10 + 63 + 1 + 63) / 64 * 64 = 128, so 54
  // blanks are added and the data start at byte 128.
  const std::size_t total = (fixed + dict.size() + 1 + 63) / 64 * 64;
  dict.append(total - fixed - dict.size() - 1, ' ');
  dict += '\n';
  std::string out(kMagic);
  out += '\x01';
  // Version 1.0. The zero is appended as a char; as a string literal it would add nothing.
  out += '\x00';
  // The dictionary's length with its blanks and newline, low byte first: 118 in the example above
  // gives 118, 0. Two bytes hold at most 65535.
  out += char(dict.size() & 0xFF);
  out += char(dict.size() >> 8);
  return out + dict;
}

// Returns empty on success, else a phrase to follow the file's name. The bytes need only start
// with the header and may go on into the data. dataOffset is set only on success, while rows and
// columns may already be written when a later check fails.
std::string readNpyHeader(std::string_view bytes, NpyShape& shape) {
  if (bytes.size() < kMagic.size() + 4 || bytes.substr(0, kMagic.size()) != kMagic)
    return "is no .npy file (no \\x93NUMPY at its start)";
  const auto major = (unsigned char)bytes[6];
  std::size_t length = 0, fixed = 0;
  if (major == 1) {
    fixed = 10;
    length = (unsigned char)bytes[8] | std::size_t((unsigned char)bytes[9]) << 8;
  } else if (major == 2 || major == 3) {
    fixed = 12;
    if (bytes.size() < fixed) return "ends inside its .npy header";
    // Four length bytes, lowest first, so they are taken from the last back to the first.
    for (int i = 3; i >= 0; --i) length = length << 8 | (unsigned char)bytes[8 + std::size_t(i)];
  } else {
    return "is a .npy file of format " + std::to_string(major) + ", not 1, 2 or 3";
  }
  // The subtraction cannot wrap, as both branches have made sure of at least fixed bytes.
  if (length > bytes.size() - fixed) return "ends inside its .npy header";
  std::string_view dict = bytes.substr(fixed, length);
  while (!dict.empty() && (dict.back() == ' ' || dict.back() == '\n')) dict.remove_suffix(1);
  Literal in(dict);
  bool descr = false, order = false, shaped = false;
  if (!in.take('{')) return "has a .npy header that is no dictionary";
  // Ends an empty dictionary or one with a comma after its last entry, as npyHeader writes it; the
  // check at the loop's foot ends one without that comma.
  while (!in.take('}')) {
    std::string key, value;
    if (!in.word(key) || !in.take(':')) return "has a .npy header that cannot be read";
    if (key == "descr") {
      if (!in.word(value)) return "has a .npy header whose descr is no text";
      if (value != "<f4")
        return "holds values of type " + sweep::quoted(value) + ", not little-endian float32 (<f4)";
      descr = true;
    } else if (key == "fortran_order") {
      if (!in.name(value) || (value != "False" && value != "True"))
        return "has a .npy header whose fortran_order is neither True nor False";
      if (value == "True") return "holds its array in Fortran order, not C order";
      order = true;
    } else if (key == "shape") {
      // Room for one dimension more than is accepted, so that a three-dimensional array is refused
      // with its count; a fourth stops as unreadable before it is stored.
      std::size_t dims[3];
      int n = 0;
      if (!in.take('(')) return "has a .npy header whose shape is no tuple";
      while (!in.take(')')) {
        if (n == 3 || !in.whole(dims[n])) return "has a .npy header whose shape cannot be read";
        ++n;
        if (in.take(',')) continue;
        if (in.take(')')) break;
        return "has a .npy header whose shape cannot be read";
      }
      if (n != 2) return "holds an array of " + std::to_string(n) + " dimensions, not 2";
      shape.rows = dims[0];
      shape.columns = dims[1];
      shaped = true;
    } else {
      return "has a .npy header with the unknown key " + sweep::quoted(key);
    }
    if (!in.take(',')) {
      if (!in.take('}')) return "has a .npy header that cannot be read";
      break;
    }
  }
  if (!in.rest()) return "has a .npy header with more after its dictionary";
  // A dictionary may be well formed and still lack a key, so each of the three must have been
  // seen.
  if (!descr || !order || !shaped) return "has a .npy header without descr, fortran_order or shape";
  shape.dataOffset = fixed + length;
  return {};
}

int longestGenerations(std::span<const Condition> conditions) {
  int most = 0;
  for (const Condition& c : conditions) most = std::max(most, c.generations());
  return most;
}

// conditionFromJson reads this back and expects a word wherever the option's rule is of kind
// Words, so a new setting with words has to be added to the test here too.
Json conditionJson(const Condition& c) {
  Json j = Json::object();
  j["percent"] = c.percent;
  for (int k = 0; k < kModelSettingCount; ++k) {
    const auto s = ModelSetting(k);
    if (s == ModelSetting::Fitness || s == ModelSetting::Crossover) {
      std::string word;
      appendSettingValue(word, s, c.model);
      j[columnOf(s)] = word;
    } else {
      j[columnOf(s)] = valueOf(c.model, s);
    }
    if (s == ModelSetting::Cut) j["cut_given"] = c.cutGiven;
  }
  return j;
}

// Returns empty or what is wrong; c may be partly filled after a failure.
std::string conditionFromJson(const Json& entry, Condition& c) {
  if (!entry.is_object()) return "a condition that is no object";
  const auto whole = [&](const char* key, const OptionRule& rule, int32_t& out) -> std::string {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer())
      return std::string("a condition without a whole ") + key;
    // A whole number past a long long's range is out of every option's.
    const bool huge =
        it->is_number_unsigned() && it->get<unsigned long long>() > (unsigned long long)rule.high;
    // Converting first could wrap: 18446744073709551615 would turn into -1. When huge, rule.high
    // only fills v, and the next test refuses the entry.
    const long long v = huge ? rule.high : it->get<long long>();
    if (huge || v < rule.low || v > rule.high)
      return std::string("a condition whose ") + key + " " + it->dump() + " is not " +
             std::to_string(rule.low) + "-" + std::to_string(rule.high);
    out = int32_t(v);
    return {};
  };
  int32_t percent = 0;
  if (std::string why = whole("percent", option(kPercent), percent); !why.empty()) return why;
  // The percentage is read first because the cut that goes with it is needed below; the loop then
  // overwrites every setting.
  c = plotCondition(int16_t(percent));
  for (int k = 0; k < kModelSettingCount; ++k) {
    const auto s = ModelSetting(k);
    const OptionRule& rule = optionOf(s);
    int32_t value = 0;
    if (rule.kind == ValueKind::Words) {
      const auto it = entry.find(columnOf(s));
      const auto word =
          it == entry.end() || !it->is_string() ? std::string() : it->get<std::string>();
      const auto found = std::find(rule.words.begin(), rule.words.end(), word);
      if (found == rule.words.end())
        return std::string("a condition without a known ") + columnOf(s);
      // A setting's value is its word's position in the rule's list, so reordering that list
      // changes what stored words mean.
      value = int32_t(found - rule.words.begin());
    } else if (std::string why = whole(columnOf(s), rule, value); !why.empty()) {
      return why;
    }
    setValue(c.model, s, value);
  }
  const auto given = entry.find("cut_given");
  if (given == entry.end() || !given->is_boolean()) return "a condition without cut_given";
  c.cutGiven = given->get<bool>();
  // A cut marked as not given must be the one the percentage implies, or the entry would
  // contradict itself.
  if (!c.cutGiven && c.model.cut != plotCondition(c.percent).model.cut)
    return "a condition whose cut is not given and not its percentage's";
  // Settings that are each within range may still not work together.
  if (std::string why = whyNot(c); !why.empty()) return "a condition that cannot run: " + why;
  return {};
}

Json meansArrayOf(std::span<const Condition> conditions, std::span<const uint16_t> seeds) {
  Json a = Json::object();
  a["dtype"] = "<f4";
  // Three conditions with 100 seeds and a longest run of 70 generations give [300, 70].
  a["shape"] = {conditions.size() * seeds.size(), std::size_t(longestGenerations(conditions))};
  a["order"] = "C";
  a["rows"] =
      "one per run: the conditions in their order, each with a row per seed in the order of "
      "seeds";
  a["columns"] =
      "the population's mean fitness in generations 0 on; a condition of fewer generations has "
      "NaN after its last";
  const std::vector<long long> wide(seeds.begin(), seeds.end());
  a["seeds"] = listText(wide);
  Json list = Json::array();
  for (const Condition& c : conditions) list.push_back(conditionJson(c));
  a["conditions"] = std::move(list);
  return a;
}

// generations must not be 0, and columns must be at least generations, or a run would spill into
// the next row.
void paddedRows(std::span<const float> series, std::size_t generations, std::size_t columns,
                std::vector<float>& rows) {
  // Refills the whole buffer, so a reused one keeps nothing old. With 100 values, 50 generations
  // and 70 columns it holds 2 rows, 140 floats; run 1 goes to 70-119 and 120-139 stay NaN.
  rows.assign(series.size() / generations * columns, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t run = 0; run < series.size() / generations; ++run)
    std::copy_n(series.begin() + std::ptrdiff_t(run * generations), generations,
                rows.begin() + std::ptrdiff_t(run * columns));
}

}  // namespace sweep
