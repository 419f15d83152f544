/*
 * Checks plural categories across several languages and the English count phrases built from them.
 */
#include "base/text/plural.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

// The number alone decides nothing: in Russian 21 is "one" but 11 is "many". The unknown and the
// empty tag both end at "other".
TEST(PluralCategory, FollowsEachLanguagesRules) {
  struct Case {
    std::string_view tag;
    std::uint64_t number;
    std::string_view category;
  } cases[] = {
      {"en", 1, "one"},   {"en", 7, "other"}, {"ru", 1, "one"},        {"ru", 21, "one"},
      {"ru", 2, "few"},   {"ru", 5, "many"},  {"ru", 11, "many"},      {"pl", 22, "few"},
      {"pl", 25, "many"}, {"cs", 3, "few"},   {"fr", 1000000, "many"}, {"pt_BR", 1000000, "many"},
      {"ja", 1, "other"}, {"ar", 0, "zero"},  {"ar", 2, "two"},        {"xx-unknown", 1, "other"},
      {"", 5, "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plural_category(c.tag, c.number), c.category) << c.tag << " " << c.number;
  }
}

TEST(CountText, OneTakesTheSingular) {
  struct Case {
    std::uint64_t count;
    std::string_view text;
  } cases[] = {{0, "0 chapters"}, {1, "1 chapter"}, {2, "2 chapters"}, {21, "21 chapters"}};
  for (const auto& c : cases) {
    EXPECT_EQ(count_text(c.count, "chapter", "chapters"), c.text);
    // The expected noun is what follows the first space, so "21 chapters" gives "chapters".
    EXPECT_EQ(count_noun(c.count, "chapter", "chapters"), c.text.substr(c.text.find(' ') + 1));
  }
}

}  // namespace
}  // namespace velpra::text
