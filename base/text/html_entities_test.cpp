/*
 * Checks decode_html_entities with tags kept and with tags stripped, each against a table of texts
 * and expected results.
 */
#include "base/text/html_entities.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

// The row of broken references must come back unchanged: 1114112 is 0x110000, one past the last
// code point.
TEST(HtmlEntities, KeepDecodesNamedAndNumericOnceAndLeavesTheRest) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&amp;lt;", "&lt;"},
      {"&lt;b&gt; &quot;x&quot; &#39;y&#39;&nbsp;z", "<b> \"x\" 'y' z"},
      {"caf&#233; &#xE9;&#X1F600;", "café é😀"},
      {"&#0; &#xD800; &#1114112; &#; &#x; &copy; & alone",
       "&#0; &#xD800; &#1114112; &#; &#x; &copy; & alone"},
      {"<p>kept</p>", "<p>kept</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
}

// "&amp;amp;" gives "&amp;" because decoding runs once, and "&#233;" stays because numeric
// references are not decoded when stripping.
TEST(HtmlEntities, StripRemovesTagsButKeepsALoneLessThan) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"<p>Hello</p>", "Hello"},
      {"a<br/>b <!-- c --> d<?x?>e", "a b d e"},
      {"Love <3 forever", "Love <3 forever"},
      {"1 < 2 and 3 <= 4, a<", "1 < 2 and 3 <= 4, a<"},
      {"kept <b unclosed rest", "kept"},
      {"&lt;i&gt;not a tag&lt;/i&gt; &amp;amp;", "<i>not a tag</i> &amp;"},
      {"  many \n\n  spaces\t ", "many spaces"},
      {"caf&#233;", "caf&#233;"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_html_entities(c.in, HtmlTags::Strip), c.out) << c.in;
}

}  // namespace
}  // namespace velpra::text
