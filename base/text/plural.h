#pragma once
// The plural category of a number in a language by CLDR's rules ("one", "few", "many", "other").

#include <cstdint>
#include <string_view>

namespace velpra::text {

// CLDR's plural category of the whole number in the language of the tag ("ru", "pt-BR", "pt_BR"):
// "zero", "one", "two", "few", "many" or "other". An unknown language follows the root rules
// ("other" for every number). The rules of each language are made once and kept; any thread.
std::string_view plural_category(std::string_view tag, std::uint64_t number);

}  // namespace velpra::text
