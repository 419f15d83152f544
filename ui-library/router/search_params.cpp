/*
 * Turns a query into ordered pairs and back through the form-urlencoded codec, groups those pairs
 * by name, and gives the text a JSON value has as a parameter.
 */
#include "ui-library/router/search_params.h"

#include <algorithm>
#include <cmath>

#include "base/text/float_text.h"

namespace vorl::router {
namespace {

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

SearchParams parse_search_params(std::string_view query) {
  return velpra::url::form_urlencoded::parse(query);
}

std::string encode_search_params(const SearchParams& params) {
  return velpra::url::form_urlencoded::serialize(params);
}

std::vector<SearchGroup> group_search_params(const SearchParams& params,
                                             std::span<const std::string_view> excluded,
                                             std::span<const std::string_view> known,
                                             bool only_known) {
  // The groups hold views into `params`, which must outlive them and stay unchanged. Searching the
  // groups in a line keeps the order of first appearance: a=1, b=2, a=3 gives a with 1 and 3, then
  // b.
  std::vector<SearchGroup> groups;
  for (const auto& pair : params) {
    const std::string_view name = pair.first;
    if (contains(excluded, name)) continue;
    if (only_known && !contains(known, name)) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const SearchGroup& g) { return g.name == name; });
    if (group == groups.end()) {
      groups.push_back(SearchGroup{.name = name});
      // `push_back` may move the groups and leave the old iterator invalid, so it is taken again.
      group = groups.end() - 1;
    }
    group->values.push_back(pair.second);
  }
  return groups;
}

std::optional<std::string> search_value_to_string(const velpra::json::Value& value) {
  using velpra::json::Number;
  if (const bool* b = value.as_bool()) return *b ? "true" : "false";
  if (const std::string* s = value.as_string()) return *s;
  const Number* n = value.as_number();
  if (n == nullptr) return std::nullopt;
  // Whole numbers are written from their own integer fields, because a double cannot hold each
  // 64-bit value exactly.
  switch (n->kind) {
    case Number::Kind::Unsigned:
      return std::to_string(n->unsigned_value);
    case Number::Kind::Negative:
      return std::to_string(n->negative_value);
    case Number::Kind::Float:
      // NaN and the infinities have no JSON text, so they must be caught before `json_number`.
      if (!std::isfinite(n->float_value)) return std::nullopt;
      return velpra::text::json_number(n->float_value);
  }
  return std::nullopt;
}

}  // namespace vorl::router
