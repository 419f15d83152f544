#pragma once
// The reader route's "page" parameter in the JSON object its query string is built from.

#include <cstdint>
#include <optional>

#include "base/json/value.h"

namespace velpra::ui {

// A JSON number when a page is given, null when it is not.
json::Value reader_page_value(std::optional<std::uint32_t> page);

}  // namespace velpra::ui
