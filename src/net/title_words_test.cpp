#include "src/net/title_words.h"

#include <gtest/gtest.h>

namespace velpra::net {
namespace {

TEST(TitleWords, KeepsLowerCasedLetterAndDigitRunsWithoutALeadingArticle) {
  struct Case {
    const char* title;
    const char* words;
  } cases[] = {
      {"The Title: Part 2", "titlepart2"},
      {"title part-2", "titlepart2"},
      {"  TITLE, PART 2!!", "titlepart2"},
      {"A Silent Voice", "silentvoice"},
      {"An Tale", "tale"},
      {"Them", "them"},            // only a whole first run is an article
      {"Title, The", "titlethe"},  // a trailing article stays
      {"the the", "the"},          // only the first run is dropped
      {"The", ""},
      {"?!… — ", ""},
      {"", ""},
      {"Ｔｈｅ Ｂｏｏｋ", "ｔｈｅｂｏｏｋ"},  // letters of any width; the article test is exact
      {"進撃の巨人", "進撃の巨人"},           // any script
      {"ΟΔΟΣ", "οδος"},                       // final sigma by the full rules
      {"Straße", "straße"},                   // lower-casing, not case folding
      {"İstanbul", "i\xcc\x87stanbul"},       // full lower-casing of dotted capital I
      {"나 혼자만 레벨업", "나혼자만레벨업"},
      {"Повесть о Бюро", "повестьобюро"},
      {"Vol.½ ²", "vol½²"},  // numbers of every kind count
      {"Kaguya-sama wa Kokurasetai", "kaguyasamawakokurasetai"},
      {"bad\xff"
       "bytes",
       "badbytes"},  // ill-formed UTF-8 separates
  };
  for (const auto& c : cases) EXPECT_EQ(title_words(c.title), c.words) << c.title;
}

}  // namespace
}  // namespace velpra::net
