#pragma once
// The application/x-www-form-urlencoded form of name-value lists: query strings and sign-in
// bodies ("grant_type=password&username=a+b").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velpra::url::form_urlencoded {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at '&', then at the first '=' (a missing '=' gives an empty value); '+' reads as a
// space and percent escapes are decoded. Empty pieces are skipped. Names and values come out
// as UTF-8, ill-formed sequences as U+FFFD. Never fails.
Pairs parse(std::string_view text);

// One name or value in this form: space as '+', every byte but ASCII letters, digits and
// * - . _ percent-encoded. Ill-formed UTF-8 is written as U+FFFD.
std::string encode(std::string_view text);

// The pairs as "name=value" joined with '&', each side written by `encode`.
std::string serialize(const Pairs& pairs);

}  // namespace velpra::url::form_urlencoded
