#pragma once
// Text forms used to compare titles and names across sources, and the decoding of the HTML bits
// that sources leave in titles and summaries. None of these can fail; bytes that are not
// well-formed UTF-8 read as U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace velpra::net {

// Lower case (full Unicode mapping), Latin letters with diacritics folded to plain ASCII letters
// ("ß" → "ss", "æ" → "ae", "œ" → "oe"), "&" → " and ", "×" → " x ", apostrophes removed; every
// other character stays as it is.
std::string normalize_title(std::string_view text);

// The maximal runs of letters and digits (Alphabetic, or a numeric category: Nd, Nl, No), in
// order; everything else separates and no word is empty.
std::vector<std::string> split_words(std::string_view text);
inline std::vector<std::string> split_match_words(std::string_view text) {
  return split_words(text);
}
// The words of a title as the site search's title matching collects them.
inline std::vector<std::string> alphanumeric_words(std::string_view text) {
  return split_words(text);
}

// The text lower-cased, its words (as `split_words`) joined by single blanks.
std::string normalize_words(std::string_view text);

// "&nbsp;", "&quot;", "&#39;", "&lt;", "&gt;", "&amp;" and numeric character references
// ("&#233;", "&#xE9;") replaced by their characters; anything else, including references to no
// valid character, stays as written.
std::string decode_html_entities(std::string_view text);

// A summary's plain text: each tag ("<" followed by a letter, "/", "!" or "?", up to the next
// ">") becomes one space and an unclosed tag drops the rest, while any other "<" is text; then "&nbsp;", "&quot;", "&#39;", "&lt;", "&gt;", "&amp;" are decoded in that
// order; white-space runs become one space and the ends are trimmed.
std::string html_to_plain_text(std::string_view text);

// The pieces of a title for matching against a catalog: cut at ",", ":", "–", "—" and then at
// " - ", each piece reduced with `title_words`, empty ones left out.
std::vector<std::string> title_segments(std::string_view title);

}  // namespace velpra::net
