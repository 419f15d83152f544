/*
 * Provides the stateless helpers a navigation is built from: error texts, the context values
 * visible at a level, the ids of levels and override views, and the splitting of a path into
 * decoded segments. The router compares chain ids of a new chain with those shown to decide which
 * outlets stay, so each id carries the hash of the levels above it.
 */
#include "ui-library/router/route.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace vorl::router {

namespace {
constexpr std::uint64_t kChainStart = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kChainPrime = 0x100000001B3ULL;
constexpr std::uint64_t kPendingSalt = 0x70656E64696E6721ULL;
constexpr std::uint64_t kErrorSalt = 0x6572726F72212121ULL;
}  // namespace

std::shared_ptr<const std::string> route_error_message(const RouteError& error) {
  switch (error.kind) {
    case RouteError::Kind::NotFound:
      return std::make_shared<const std::string>("Not found");
    case RouteError::Kind::Redirect:
      return std::make_shared<const std::string>(
          fmt::format("Redirected to {}", fmt_location(error.redirect)));
    case RouteError::Kind::Message:
      break;
  }
  return std::make_shared<const std::string>(error.message);
}

std::shared_ptr<const ContextMap> collect_depth_context(std::span<const ContextValue> values,
                                                        std::size_t depth) {
  std::vector<const ContextValue*> kept;
  for (const auto& v : values) {
    if (!v.depth || *v.depth <= depth) kept.push_back(&v);
  }
  // Router-wide values first, then by depth; equal depths keep their order.
  std::stable_sort(kept.begin(), kept.end(), [](const ContextValue* a, const ContextValue* b) {
    // Router-wide values rank 0 and depth d ranks d + 1, so a value of depth 0 still sorts after
    // them.
    std::size_t da = a->depth ? *a->depth + 1 : 0;
    std::size_t db = b->depth ? *b->depth + 1 : 0;
    return da < db;
  });
  auto map = std::make_shared<ContextMap>();
  // A later value overwrites an earlier one of the same type, so the order made above is what lets
  // the deepest win.
  for (const auto* v : kept) map->insert_or_assign(v->type, v->value);
  return map;
}

std::vector<ContextValue> context_at_depth(std::span<const ContextValue> values,
                                           std::size_t depth) {
  std::vector<ContextValue> out;
  for (const auto& v : values) {
    // A router-wide value has no depth and compares unequal to every number, so it is left out.
    if (v.depth != depth) continue;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const ContextValue& o) { return o.type == v.type; });
    if (same != out.end()) {
      same->value = v.value;
    } else {
      out.push_back(v);
    }
  }
  return out;
}

void assign_chain_ids(std::span<RouteMatch> chain) {
  std::uint64_t h = kChainStart;
  for (auto& m : chain) {
    h = std::rotl((h ^ m.key ^ m.param.value_or(0)) * kChainPrime, 29);
    m.chain_id = h;
  }
}

std::uint64_t override_view_id(std::optional<std::uint64_t> parent_chain_id, bool pending,
                               std::uint64_t navigation) {
  std::uint64_t p = parent_chain_id.value_or(kChainStart);
  std::uint64_t s = pending ? kPendingSalt : kErrorSalt;
  // The navigation number keeps the override of one navigation from passing for that of the next,
  // and the salts tell a pending view from an error view within one navigation.
  return std::rotl((p ^ s ^ std::rotl(navigation, 17)) * kChainPrime, 29);
}

std::vector<std::string> path_segments(std::string_view path, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      // Splitting comes before decoding, so an encoded separator such as %2F stays inside its
      // piece. "/q/one" gives "q" and "one"; the empty piece before the first slash is skipped.
      out.emplace_back(percent_decode_component(path.substr(start, end - start)).view());
    }
    start = end + 1;
  }
  return out;
}

}  // namespace vorl::router
