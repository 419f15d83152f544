/*
 * Checks the text forms with tables of input and expected output, each failure printing the input
 * that caused it. The cases pin down what is changed and also what must stay as written.
 */
#include "src/net/title_text.h"

#include <gtest/gtest.h>

namespace velpra::net {
namespace {

// "&" and "×" bring their own blanks and the ones around them stay, hence the double blanks in the
// expected texts.
TEST(NormalizeTitle, FoldsLatinLettersAndRewritesSigns) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"Café Ōkami", "cafe okami"},
      {"Straße & Æsir", "strasse  and  aesir"},
      {"Cœur × Blade", "coeur  x  blade"},
      {"Kaguya-sama's ’Love’", "kaguya-samas love"},
      {"ΣΟΦΙΑ", "σοφια"},
      {"がっこう", "がっこう"},  // marks outside Latin letters stay
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_title(c.in), c.out) << c.in;
}

// "½" is a word because numbers of every kind count, and "第2話" stays whole because a change
// between letters and digits doesn't separate.
TEST(SplitWords, RunsOfLettersAndDigitsOfAnyScript) {
  EXPECT_EQ(split_words("Re:Zero -- ½ 第2話"),
            (std::vector<std::string>{"Re", "Zero", "½", "第2話"}));
  EXPECT_TRUE(split_words(" -- ").empty());
  EXPECT_EQ(alphanumeric_words("Sea:Glass — 2nd Act"),
            (std::vector<std::string>{"Sea", "Glass", "2nd", "Act"}));
  EXPECT_TRUE(alphanumeric_words("---").empty());
  EXPECT_EQ(normalize_words("  Hello,   WORLD! Ⅻ "), "hello world ⅻ");
  EXPECT_EQ(normalize_words("..."), "");
}

// Decoding "&amp;lt;" gives "&lt;", which isn't decoded again. References to zero, a surrogate or
// a value past U+10FFFF stay, as does one without its semicolon.
TEST(DecodeHtmlEntities, NamedAndNumericReferencesOnly) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"Caf&#233; &amp; &lt;b&gt;", "Café & <b>"},
      {"&#xE9;&#X41;&quot;&#39;&nbsp;x", "éA\"' x"},
      {"&amp;lt; stays &lt;", "&lt; stays <"},
      {"&#0; &#xD800; &#x110000; &copy; & &#12", "&#0; &#xD800; &#x110000; &copy; & &#12"},
      {"<p>tags stay</p>", "<p>tags stay</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
}

// Unlike `decode_html_entities`, this form leaves "&#233;" alone. "<3" and "< 2" stay because no
// letter follows the "<", while the unclosed "<i" drops the rest.
TEST(HtmlToPlainText, StripsTagsDecodesAndCollapses) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"&lt;p&gt;Hello&lt;/p&gt;", "<p>Hello</p>"},
      {"<p>Hello</p>", "Hello"},
      {"  <b>Bold</b>\n\n and&nbsp;&amp;  more <i", "Bold and & more"},
      {"&#233; stays", "&#233; stays"},
      {"a<br>b", "a b"},
      {"Love <3 forever, 1 < 2", "Love <3 forever, 1 < 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_plain_text(c.in), c.out) << c.in;
  // A ComicInfo summary is decoded and then stripped of the markup it held.
  EXPECT_EQ(html_to_plain_text(html_to_plain_text("&lt;p&gt;Hello&lt;/p&gt;")), "Hello");
}

TEST(TitleSegments, CutsAtPunctuationAndDashes) {
  EXPECT_EQ(title_segments("The Hero: Part 2, Extra – Side — End - Finale"),
            (std::vector<std::string>{"hero", "part2", "extra", "side", "end", "finale"}));
  // The pieces after ":" and "," hold no words and leave no empty entries.
  EXPECT_EQ(title_segments("Az-Q:  ,"), (std::vector<std::string>{"azq"}));
}

}  // namespace
}  // namespace velpra::net
