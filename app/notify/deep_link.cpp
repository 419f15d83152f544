/*
 * Builds the program's links and turns them back into routes. Both directions use the same form
 * encoding, so a value holding `&`, `=` or `+` survives the trip. Parsing narrows in steps: scheme
 * and host, then path, then the query values that path needs; the first step that fails gives no
 * route.
 */
#include "app/notify/deep_link.h"

#include "app/routes/route_query.h"
#include "base/url/form_urlencoded.h"
#include "base/url/url.h"

namespace velpra::ui::notify {
namespace {

// The first value of `key`, when it has 1 to 512 bytes; none otherwise.
std::optional<std::string> deep_link_value(const url::form_urlencoded::Pairs& pairs,
                                           std::string_view key) {
  // Stops at the first pair with this key even when its value is bad: `chapter=&chapter=x` gives
  // none, not `x`.
  for (const auto& [name, value] : pairs) {
    if (name != key) continue;
    if (value.empty() || value.size() > kDeepLinkValueLimit) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::string app_link(std::string_view path,
                     std::span<const std::pair<std::string, std::string>> pairs) {
  std::string link = "velpra://app";
  // `path` goes in unescaped, so it must start with `/` and hold no `?` or `#`.
  link += path;
  if (!pairs.empty()) {
    link += '?';
    link += url::form_urlencoded::serialize(
        url::form_urlencoded::Pairs(pairs.begin(), pairs.end()));
  }
  return link;
}

std::optional<vorl::router::Location> parse_app_deep_link(std::string_view text) {
  auto link = url::parse(text);
  // In `velpra:app/updates` there is no authority, so `app` belongs to the path and the link is
  // refused.
  if (!link || link->scheme() != "velpra" || link->host_kind() == url::HostKind::None ||
      link->hostname() != "app") {
    return std::nullopt;
  }
  const std::string_view path = link->pathname();
  if (path == "/updates") return vorl::router::Location{.path = "/updates"};
  if (path != "/series" && path != "/read") return std::nullopt;
  const auto pairs = url::form_urlencoded::parse(link->query().value_or(std::string_view()));
  auto source = deep_link_value(pairs, "source");
  auto manga = deep_link_value(pairs, "manga");
  if (!source || !manga) return std::nullopt;
  if (path == "/series") return series_route_path(*source, *manga);
  auto chapter = deep_link_value(pairs, "chapter");
  if (!chapter) return std::nullopt;
  return reader_route_path(*source, *manga, *chapter, std::nullopt);
}

}  // namespace velpra::ui::notify
