#pragma once
// The query part of a location read and written as search parameters: an ordered list of
// (name, value) pairs in which names may repeat. The application's typed route parameters are
// built on these. Pure functions, any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.h"
#include "base/url/form_urlencoded.h"

namespace vorl::router {

// (name, value) pairs in query order.
using SearchParams = velpra::url::form_urlencoded::Pairs;

// One name with its values in query order; the texts point into the pairs they came from.
struct SearchGroup {
  std::string_view name;
  std::vector<std::string_view> values;
};

// Reads a query (without "?") as application/x-www-form-urlencoded: empty pieces skipped, a piece
// without "=" gives an empty value, "+" is a space, escapes decoded, ill-formed UTF-8 as U+FFFD.
// Repeats and their order are kept.
SearchParams parse_search_params(std::string_view query);

// Writes the pairs as "name=value" joined by "&", each side form-encoded (letters, digits and
// * - . _ as they are, the space as "+", every other byte as "%XX"). No pairs give "".
std::string encode_search_params(const SearchParams& params);

// The pairs grouped by name in the order each name first appears, skipping `excluded` names and,
// with `only_known`, every name not among `known` (so no known names lets nothing through).
std::vector<SearchGroup> group_search_params(const SearchParams& params,
                                             std::span<const std::string_view> excluded,
                                             std::span<const std::string_view> known,
                                             bool only_known);

// The text of one parameter value: "true"/"false", a number's JSON text, a string itself. Null,
// arrays, objects and numbers JSON cannot write (NaN, infinities) give none: the parameter is
// left out.
std::optional<std::string> search_value_to_string(const velpra::json::Value& value);

}  // namespace vorl::router
