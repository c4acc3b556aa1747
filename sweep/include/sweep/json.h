// JSON for the packages' descriptors, written and read: nlohmann's, with keys kept in the
// order they are set, so that the same package gives the same bytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sweep {

using Json = nlohmann::ordered_json;

// Two-space indents, strings escaped as JSON needs (control characters as \u00XX) and
// UTF-8 as it is, malformed bytes as U+FFFD; numbers in the shortest text that reads back
// the same; a final newline.
std::string jsonText(const Json& value);

// The value text holds, or a discarded value (is_discarded()) when it is not JSON; never
// throws.
Json parseJson(std::string_view text);

}  // namespace sweep
