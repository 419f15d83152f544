#pragma once
// HTML entities in texts that sites and metadata files give us as plain text: synopses keep their
// markup characters, metadata summaries also lose their tags.

#include <string>
#include <string_view>

namespace velpra::text {

enum class HtmlTags {
  // Tags stay as they are; only entities are decoded.
  Keep,
  // Tags become one space each, then white space is collapsed and the ends trimmed.
  Strip,
};

// With `Keep`: "&nbsp;", "&quot;", "&#39;", "&lt;", "&gt;", "&amp;" and numeric references
// ("&#233;", "&#xE9;") become their characters in one pass, so "&amp;lt;" gives "&lt;";
// everything else, including references to no valid character, is unchanged.
//
// With `Strip`: a tag runs from a "<" followed by an ASCII letter, "/", "!" or "?" to the next
// ">" (an unclosed tag drops the rest); any other "<" is text, so "Love <3 forever" keeps its
// words. Then the six named entities above are decoded (not numeric ones) and white space is
// collapsed.
std::string decode_html_entities(std::string_view text, HtmlTags tags = HtmlTags::Keep);

}  // namespace velpra::text
