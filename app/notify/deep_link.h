#pragma once
// The program's own links, "velpra://app/…": notifications carry them, the desktop hands them over
// when one is clicked or given to a second start, and they open the updates page, a series or a
// chapter in the reader. They only ever navigate.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ui-library/router/location.h"

namespace velpra::ui::notify {

inline constexpr std::size_t kDeepLinkValueLimit = 512;  // bytes of one query value

// "velpra://app" + `path`, then the pairs form-urlencoded in order ("?source=mangadex&manga=a1b2").
std::string app_link(std::string_view path,
                     std::span<const std::pair<std::string, std::string>> pairs = {});

// The route a deep link opens: "/updates" (any query ignored), "/series" with "source" and "manga",
// "/read" with "source", "manga" and "chapter" (no page). The scheme is read in any case; the host
// must be exactly "app" and the path exactly one of the three. The first pair of each key counts;
// a missing key or a value outside 1–512 bytes makes the link open nothing.
std::optional<vorl::router::Location> parse_app_deep_link(std::string_view text);

}  // namespace velpra::ui::notify
