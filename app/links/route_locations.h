#pragma once
// The reader and series locations that cards and links open. The query carries the route's own
// parameters in their declared order, form-encoded; a reader location names no page unless given.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-library/router/location.h"

namespace velpra::ui::links {

// "/read?source=…&manga=…&chapter=…[&page=…]".
vorl::router::Location reader_location(std::string_view source, std::string_view manga,
                                       std::string_view chapter,
                                       std::optional<std::uint32_t> page = std::nullopt);

// "/series?source=…&manga=…".
vorl::router::Location series_location(std::string_view source, std::string_view manga);

}  // namespace velpra::ui::links
