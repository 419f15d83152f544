#pragma once
// The form in which titles are compared across sources and services: two titles that differ only
// in letter case, punctuation, spacing or a leading article compare equal.

#include <string>
#include <string_view>

namespace velpra::net {

// The title reduced to its words: the maximal runs of letters and digits of any script (code
// points with the Unicode Alphabetic property or a numeric general category), each lower-cased by
// the full Unicode rules, the first run left out when it is "a", "an" or "the", the rest joined
// with nothing between them ("The Title: Part 2" gives "titlepart2"). Empty when the title has no
// letters or digits. Bytes that are not well-formed UTF-8 separate runs like punctuation.
std::string title_words(std::string_view title);

}  // namespace velpra::net
