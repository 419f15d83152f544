#pragma once
// The plural category of a number in a language by CLDR's rules ("one", "few", "many", "other").

#include <cstdint>
#include <string>
#include <string_view>

namespace velpra::text {

// CLDR's plural category of the whole number in the language of the tag ("ru", "pt-BR", "pt_BR"):
// "zero", "one", "two", "few", "many" or "other". An unknown language follows the root rules
// ("other" for every number). The rules of each language are made once and kept; any thread.
std::string_view plural_category(std::string_view tag, std::uint64_t number);

// A count of things in the program's English: the number, a space and `one` where English takes
// the singular for it, `other` otherwise ("0 chapters", "1 chapter", "2 chapters").
std::string count_text(std::uint64_t count, std::string_view one, std::string_view other);

// The noun alone for a count, as `count_text` picks it ("chapter" for 1, "chapters" otherwise).
std::string_view count_noun(std::uint64_t count, std::string_view one, std::string_view other);

}  // namespace velpra::text
