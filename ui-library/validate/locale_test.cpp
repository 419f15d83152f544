/*
 * Checks the tag fallback, exact key lookup and placeholder filling, then the consistency of the
 * built-in tables themselves. The lookups run against the real English table, so a changed English
 * text or key can fail them. The table tests use their own placeholder scanner, separate from the
 * one in the translation code.
 */
#include "ui-library/validate/locale.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vorl::validate {
namespace {

using Params = std::vector<std::pair<std::string_view, std::string_view>>;

const Locale& english() { return lookup_locale_table("en"); }

TEST(LocaleLookup, FallsBackFromTagToLanguageToFirstOfTheLanguageToEnglish) {
  // "en-GB-x" equals no tag and its language part is "en", so it ends at en and not at en-GB.
  // "-de" has an empty language part and ends at "en", while "de-" still yields "de".
  struct Case {
    std::string_view tag;
    std::string_view locale;
  } cases[] = {
      {"en_GB", "en-GB"}, {"EN-gb", "en-GB"}, {"en-US", "en"},   {"fa", "fa-IR"},
      {"ug", "ug-CN"},    {"pt-PT", "pt"},    {"zh", "zh-CN"},   {"zh-HK", "zh-CN"},
      {"nb", "nb-NO"},    {"de-LU", "de"},    {"PT_pt", "pt"},   {"de_ch", "de-CH"},
      {"ZH-hk", "en"},    {"NB", "en"},       {"", "en"},        {"xx", "en"},
      {"-de", "en"},      {"de-", "de"},      {"en-GB-x", "en"}, {"pt_BR", "pt-BR"},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup_locale_table(c.tag).tag, c.locale) << c.tag;
}

TEST(LocaleLookup, MessagesAreFoundExactly) {
  EXPECT_EQ(lookup_message(english(), "modal.close"), "Close");
  EXPECT_EQ(lookup_message(english(), "prose.codeCollapse.name"), "code");
  EXPECT_EQ(lookup_message(english(), "alert.close"), "Close");  // the first key
  EXPECT_EQ(lookup_message(english(), "toaster.viewport"), "Notifications ({hotkey})");  // the last
  EXPECT_EQ(lookup_message(english(), "Modal.close"), std::nullopt);
  // The search lands on a longer key starting with "modal", which must not count as a match.
  EXPECT_EQ(lookup_message(english(), "modal"), std::nullopt);
  EXPECT_EQ(lookup_message(english(), "missing.key"), std::nullopt);
  EXPECT_EQ(lookup_message(english(), "chatPrompt.placeholder"), "Type your message here\u2026");
  EXPECT_EQ(lookup_message(english(), "inputMenu.create"), "Create \"{label}\"");
}

TEST(TranslateWithParams, FillsNamedPlaceholdersOnly) {
  const Params slide{{"slide", "3"}};
  EXPECT_EQ(translate_with_params(english(), "carousel.goto", slide), "Go to slide 3");
  EXPECT_EQ(translate_with_params(english(), "carousel.goto", {}), "Go to slide {slide}");
  EXPECT_EQ(translate_with_params(english(), "missing.key", slide), "missing.key");
  const Params two{{"page", "1"}, {"page", "2"}};
  EXPECT_EQ(translate_with_params(english(), "pagination.page", two), "Page 1");
  // The parameters are given in the opposite order to the text, which shows that they are matched
  // by name and not by position.
  const Params rate{{"length", "5"}, {"value", "4"}};
  EXPECT_EQ(translate_with_params(english(), "inputRating.rate", rate), "Rate 4 out of 5");

  // Keys that are absent are their own templates, which shows the scanning rules.
  struct Case {
    // Must be absent from the English table, otherwise the table's text would be scanned instead
    // of the key.
    std::string_view key;
    Params params;
    std::string_view result;
  } cases[] = {
      {"{ a}", {{"a", "1"}}, "{ a}"},
      {"{a", {{"a", "1"}}, "{a"},
      {"{}", {{"", "1"}}, "{}"},
      {"{a-b}", {{"a-b", "1"}}, "{a-b}"},
      {"{{a}}", {{"a", "1"}}, "{1}"},
      {"{a}{a}", {{"a", "x"}}, "xx"},
      {"{A_1}.", {{"A_1", "ok"}}, "ok."},
      {"x{b}y{", {}, "x{b}y{"},
      {"{a}", {{"a", "{b}"}, {"b", "2"}}, "{b}"},  // values are not scanned again
      {"\xE2\x80\xA6{a}\xE2\x80\xA6", {{"a", "\xC3\xA9"}}, "\xE2\x80\xA6\xC3\xA9\xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translate_with_params(english(), c.key, c.params), c.result) << c.key;
  }
}

// The placeholder names a locale text uses.
std::set<std::string_view> names_of(std::string_view text) {
  std::set<std::string_view> names;
  // Continues one character after each brace, not after the whole placeholder, so a name behind a
  // doubled brace is found too.
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    // The cast matters: std::isalnum is undefined for negative values, which bytes of UTF-8 text
    // become where char is signed.
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
      ++end;
    }
    if (end > open + 1 && end < text.size() && text[end] == '}') {
      names.insert(text.substr(open + 1, end - open - 1));
    }
  }
  return names;
}

TEST(BuiltInLocales, EveryLocaleHoldsTheEnglishKeysSortedWithTheirPlaceholders) {
  const auto locales = builtin_locales();
  // Fatal, because the fixed index 13 below would otherwise read outside a shorter table.
  ASSERT_EQ(locales.size(), 63u);
  EXPECT_EQ(locales.front().tag, "ar");
  EXPECT_EQ(locales[13].tag, "en");
  EXPECT_EQ(locales.back().tag, "zh-TW");
  ASSERT_EQ(english().messages.size(), 121u);
  std::set<std::string_view> tags;
  for (const Locale& locale : locales) {
    SCOPED_TRACE(std::string(locale.tag));
    // insert reports false for a tag already seen, so this catches duplicate locales.
    EXPECT_TRUE(tags.insert(locale.tag).second);
    // Fatal as well: the loop indexes the English messages with the same i.
    ASSERT_EQ(locale.messages.size(), english().messages.size());
    for (std::size_t i = 0; i < locale.messages.size(); ++i) {
      const LocaleMessage& m = locale.messages[i];
      if (i > 0) {
        // Strictly less, so this proves both the order that the binary search needs and that no
        // key occurs twice.
        EXPECT_LT(locale.messages[i - 1].key, m.key);
      }
      EXPECT_EQ(m.key, english().messages[i].key);
      // Compared as sets: a translation may reorder or repeat placeholders, but not drop, add or
      // rename one.
      EXPECT_EQ(names_of(m.text), names_of(english().messages[i].text)) << m.key;
      EXPECT_FALSE(m.text.empty()) << m.key;
    }
  }
}

TEST(BuiltInLocales, EnglishTextsUseOneCharacterEllipsesAndTheirPlaceholders) {
  std::set<std::string_view> used;
  for (const LocaleMessage& m : english().messages) {
    EXPECT_EQ(m.text.find("..."), std::string_view::npos) << m.key;
    for (auto name : names_of(m.text)) used.insert(name);
  }
  // The full set of names used in English. A text with a new placeholder name needs it added here.
  EXPECT_EQ(used,
            (std::set<std::string_view>{"slide", "duration", "filename", "label", "value", "length",
                                        "page", "index", "total", "name", "hotkey"}));
  EXPECT_EQ(lookup_message(english(), "commandPalette.placeholder"),
            "Type a command or search\xE2\x80\xA6");
}

}  // namespace
}  // namespace vorl::validate
