// libFuzzer target for the design reader: the input is a design's CSV. Whatever it is, the
// reader names one problem in one line, or hands on conditions that can all run, with the
// design's columns, no two alike, whose table read back gives them again.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "sweep/design.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string csv(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<sweep::Design> design = sweep::readDesign(csv, {}, error);
  if (!design) {
    require(!error.empty() && error.find('\n') == std::string::npos);
    for (const char c : error) require(c != '\x1b');
    return 0;
  }
  require(!design->conditions.empty());
  std::set<std::string> seen;
  for (const sweep::Condition& c : design->conditions) {
    require(sweep::whyNot(c).empty());
    require(c.columns == design->conditions[0].columns);
    std::string key = std::to_string(c.percent);
    for (int k = 0; k < sweep::kModelSettingCount; ++k)
      key += "," + std::to_string(sweep::valueOf(c.model, sweep::ModelSetting(k)));
    require(seen.insert(key).second);
  }
  // The table a package keeps gives the same conditions; what the rows share comes beside
  // it, here nothing but the rule.
  const std::optional<sweep::Design> again =
      sweep::readDesign(sweep::designTable(design->conditions), {}, error);
  require(again && again->conditions.size() == design->conditions.size());
  for (std::size_t i = 0; i < again->conditions.size(); ++i) {
    require(again->conditions[i].percent == design->conditions[i].percent);
    require(again->conditions[i].columns == design->conditions[i].columns);
    // A column's values are all written, so the rows' models are the same.
    require(again->conditions[i].model == design->conditions[i].model);
  }
  return 0;
}
