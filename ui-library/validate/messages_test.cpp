/*
 * Checks the message functions from the outside, then the built-in tables they read. The first
 * tests build small errors and catalogues by hand and compare the resulting text, mostly through
 * tables of cases with edge values. The later ones walk the English templates and the languages
 * and hold them to the properties lookup and filling rely on: sorted codes and keys, known keys,
 * and the same placeholders as English. A change to the set of templates, languages or placeholder
 * names has to be matched by the counts and lists here.
 */
#include "ui-library/validate/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vorl::validate {
namespace {

// Path and parameters may be left out, which makes a failure of the form as a whole with nothing
// to fill in.
FieldError key_error(std::string key, InlineList<PathSegment, 4> path = {},
                     InlineList<MessageParam, 2> params = {}) {
  return FieldError{MessageKey{std::move(key)}, std::move(path), std::move(params)};
}

// The error only views the text, so the text must outlive it; the cases below pass literals.
FieldError text_error(std::string_view text, InlineList<PathSegment, 4> path = {},
                      InlineList<MessageParam, 2> params = {}) {
  return FieldError{FixedText{text}, std::move(path), std::move(params)};
}

// English with no templates or field names of its own, so results against it show the built-in
// behaviour alone.
const ValidationMessages kDefault;

TEST(FormatMessage, NamesTheFieldByItsPathOrItsAttributeName) {
  // The whole path is shown, not just its last segment, and only "_" turns into a space; the dots
  // stay.
  EXPECT_EQ(format_message(kDefault, key_error("required", {"items", 0u, "first_name"})),
            "The items.0.first name field is required.");

  ValidationMessages named;
  named.attributes = {{"email", "E-mail address"}, {"*", "Field"}};
  // Both patterns match the path, and "*" wins merely by standing last. The next line swaps the
  // two so that the specific name can win.
  EXPECT_EQ(attribute_name(named, std::vector<PathSegment>{"email"}), "Field");  // last wins
  named.attributes = {{"*", "Field"}, {"email", "E-mail address"}};
  EXPECT_EQ(format_message(named, key_error("email", {"email"})),
            "The E-mail address field must be a valid email address.");
  EXPECT_EQ(format_message(named, key_error("unique", {"name"})),
            "The Field has already been taken.");
  // "*" stands for exactly one segment, so the path of two matches no entry and falls back to its
  // own text.
  EXPECT_EQ(format_message(named, key_error("unique", {"a", "b"})),
            "The a.b has already been taken.");
}

TEST(FormatMessage, FillsPlaceholders) {
  // The sharp s is two bytes long and its upper case is "SS", so the case shows that a whole
  // character is converted, not a byte, and that the result may have more letters. Its literal is
  // split in two because the "e" would otherwise be read as a further hex digit of the escape.
  struct Case {
    const char* name;
    std::string_view text;
    InlineList<PathSegment, 4> path;
    InlineList<MessageParam, 2> params;
    std::string_view result;
  } cases[] = {
      {"capital", "{Attribute} is bad", {"email"}, {}, "Email is bad"},
      {"sharp s",
       "{Attribute}!",
       {"\xC3\x9F"
        "e"},
       {},
       "SSe!"},
      {"index", "{index}/{position}", {"items", 2u, "name"}, {}, "2/3"},
      {"last index", "{index}", {1u, "a", 7u, "b"}, {}, "7"},
      {"no index", "{index}/{position}", {"email"}, {}, "{index}/{position}"},
      {"unknown", "{foo} and {min}", {"x"}, {{"min", std::int64_t{3}}}, "{foo} and 3"},
      {"empty name", "a{}b", {}, {}, "a{}b"},
      {"empty-named param", "a{}b", {}, {{"", std::string("X")}}, "aXb"},
      {"unclosed", "at least {min", {}, {{"min", std::int64_t{3}}}, "at least {min"},
      {"unclosed after one", "{min} {max", {}, {{"min", 1.0}}, "1 {max"},
      {"reserved names",
       "{attribute}/{index}",
       {"f"},
       {{"attribute", std::string("A")}, {"index", std::string("I")}},
       "f/{index}"},
      {"first of a name", "{v}", {}, {{"v", std::string("1")}, {"v", std::string("2")}}, "1"},
      {"none kind", "[{v}]", {}, {{"v", std::monostate{}}}, "[]"},
      {"odd braces", "}{a{b}", {}, {{"a{b", std::string("x")}}, "}x"},
  };
  // Fixed texts skip the template lookup, so a failure here points at the filling of placeholders;
  // the case's name is printed with it.
  for (auto& c : cases) {
    EXPECT_EQ(format_message(kDefault, text_error(c.text, c.path, c.params)), c.result) << c.name;
  }
}

TEST(FormatMessage, NamesOtherFieldsAsSiblingsThenAtTheTopThenByName) {
  const auto error =
      key_error("confirmed", {"user", "password"}, {{"other", FieldRef{"password_confirmation"}}});
  // With no names given, the field is shown by its own name with spaces, without the "user" part
  // of the failing path.
  ValidationMessages catalogue;
  EXPECT_EQ(format_message(catalogue, error),
            "The password confirmation field confirmation does not match.");
  // The sibling path user.password_confirmation has two segments and does not match this pattern,
  // so the second lookup, with the name alone, finds it.
  catalogue.attributes = {{"password_confirmation", "top"}};
  EXPECT_EQ(format_message(catalogue, error), "The top field confirmation does not match.");
  // The sibling entry must win although a matching top entry is added after it: the whole list is
  // searched for the sibling path before the name alone is tried. "Last wins" holds only within
  // one search.
  catalogue.attributes.push_back({"user.password_confirmation", "sibling"});
  catalogue.attributes.push_back({"password_confirmation", "top again"});
  EXPECT_EQ(format_message(catalogue, error), "The sibling field confirmation does not match.");
  // A failure without a path looks the field up at the top only.
  EXPECT_EQ(format_message(catalogue, key_error("confirmed", {},
                                                {{"other", FieldRef{"password_confirmation"}}})),
            "The top again field confirmation does not match.");
  // Without a catalogue there is no display name to find, and the underscore is kept.
  EXPECT_EQ(param_value_text(FieldRef{"a_b"}), "a_b");
}

TEST(ParamValueText, WritesEachKind) {
  // The doubles cover both ways of writing a number. 3.0 and -0.0 go through the integer cast,
  // while 1e15 is the first whole number that does not, since the limit is exclusive; it must
  // still come out without an exponent. The year 800 shows the padding to four digits, and the two
  // times show that seconds appear only when they are not zero.
  struct Case {
    ParamValue value;
    std::string_view text;
  } cases[] = {
      {std::monostate{}, ""},
      {3.0, "3"},
      {-3.0, "-3"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {std::int64_t{-42}, "-42"},
      {std::string("t"), "t"},
      {std::vector<std::string>{"a", "b"}, "a, b"},
      {std::vector<std::string>{}, ""},
      {PositionRange{5, 5}, "5"},
      {PositionRange{1, 9}, "1-9"},
      {Date{2024, 3, 7}, "2024-03-07"},
      {Date{800, 12, 31}, "0800-12-31"},
      {TimeOfDay{9, 5, 0}, "09:05"},
      {TimeOfDay{9, 5, 7}, "09:05:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(param_value_text(c.value), c.text) << c.text;
}

TEST(PathPatterns, MatchNamesPositionsAndWildcards) {
  // The unsigned suffix makes 7 a list position; written as "7" it would be a field name and
  // compare as text.
  const std::vector<PathSegment> items{"items", 7u, "name"};
  // Each row gives the expected answer with the wildcard and without it. 4294967303 is 2 to the
  // power of 32 plus 7, so it would match position 7 if the number wrapped. "items..name" has an
  // empty middle piece, which is no number, and "items.7" with "items.7.name.x" are one segment
  // short and one too long.
  struct Case {
    std::string_view pattern;
    bool matches;
    bool equals;
  } cases[] = {
      {"items.7.name", true, true},
      {"items.007.name", true, true},
      {"items.*.name", true, false},
      {"*.*.*", true, false},
      {"items.+7.name", false, false},
      {"items.7a.name", false, false},
      {"items..name", false, false},
      {"items.7", false, false},
      {"items.7.name.x", false, false},
      {"", false, false},
      {"items.4294967303.name", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_matches_pattern(c.pattern, items), c.matches) << c.pattern;
    EXPECT_EQ(path_equals(c.pattern, items), c.equals) << c.pattern;
  }
  EXPECT_TRUE(path_matches_pattern("", {}));
  EXPECT_TRUE(path_equals("", {}));
  // A wildcard needs a segment to stand for, so it does not match the empty path as "" does.
  EXPECT_FALSE(path_matches_pattern("*", {}));
  // The largest position there is; only numbers above it are refused.
  const std::vector<PathSegment> max{4294967295u};
  EXPECT_TRUE(path_equals("4294967295", max));
  EXPECT_FALSE(path_equals("*", max));
  // To path_equals a "*" is ordinary text, so it equals a field whose name is just that character.
  const std::vector<PathSegment> star{"*"};
  EXPECT_TRUE(path_equals("*", star));
  const std::vector<PathSegment> digits{"7"};
  EXPECT_TRUE(path_equals("7", digits));  // a name made of digits is still a name
  EXPECT_EQ(field_path_text(items), "items.7.name");
  EXPECT_EQ(field_path_text({}), "");
}

TEST(MessageTemplate, RanksTheFormsOwnTemplates) {
  // Best first: the ranks 0 to 5 for the key between.string at the path user.0.
  const std::vector<KeyedTemplate> ranked = {
      {"user.0.between.string", "r0"}, {"user.0.between", "r1"}, {"user.*.between.string", "r2"},
      {"*.*.between", "r3"},           {"between.string", "r4"}, {"between", "r5"},
  };
  // Each entry comes close but fails for its own reason: another path, another key, no dot before
  // the key, a path one segment short, a key cut off, and only the last part of the key. None may
  // be chosen in any round.
  const std::vector<KeyedTemplate> never = {
      {"other.0.between.string", "x"}, {"between.numeric", "x"},    {"user.0xbetween.string", "x"},
      {"user.between.string", "x"},    {"user.0.between.str", "x"}, {"string", "x"},
  };
  const auto error = key_error("between.string", {"user", 0u});
  // Round n offers the entries of rank n and worse, so rank n has to win. In the last round, 6, no
  // usable entry is left and the English text for between.string is expected.
  for (std::size_t best = 0; best <= ranked.size(); ++best) {
    ValidationMessages catalogue;
    // Putting these first means that any of them wrongly given a rank would win a tie against the
    // proper entry.
    catalogue.messages = never;
    // Worse entries first, so that list order cannot pass for rank.
    for (std::size_t i = ranked.size(); i-- > best;) catalogue.messages.push_back(ranked[i]);
    const std::string expected =
        best < ranked.size() ? ranked[best].text
                             : "The {attribute} field must be between {min} and {max} characters.";
    EXPECT_EQ(message_template(catalogue, error), expected) << best;
  }

  ValidationMessages ties;
  ties.messages = {{"*.required", "first"}, {"*.required", "second"}};
  EXPECT_EQ(message_template(ties, key_error("required", {"email"})), "first");
  // Listed from worst to best, so a choice by list order would give "plain" each time.
  ties.messages = {{"required", "plain"}, {"*.required", "any"}, {"email.required", "email"}};
  EXPECT_EQ(message_template(ties, key_error("required", {"email"})), "email");
  EXPECT_EQ(message_template(ties, key_error("required", {"name"})), "any");
  // With an empty path, "*.required" leaves the prefix "*", which needs one segment, so only the
  // plain key applies.
  EXPECT_EQ(message_template(ties, key_error("required", {})), "plain");
}

TEST(MessageTemplate, FallsBackFromLanguageToEnglishToTheKey) {
  const ValidationMessages arabic = with_locale(ValidationMessages{}, "ar");
  EXPECT_EQ(arabic.locale, "ar");
  // The languages' tables leave out "mimes", so this comes from English although the catalogue is
  // Arabic.
  EXPECT_EQ(message_template(arabic, key_error("mimes")),
            "The {attribute} field must be a file of type: {values}.");
  EXPECT_EQ(message_template(arabic, key_error("no_such_rule")), "no_such_rule");
  // Only the full key is looked up in the tables, never the rule.
  EXPECT_EQ(message_template(kDefault, key_error("between.nothing")), "between.nothing");
  // Keys are compared byte for byte: "Required" is not "required" and is shown as itself.
  EXPECT_EQ(message_template(kDefault, key_error("Required")), "Required");

  const auto shared = std::make_shared<const std::string>("own {attribute}");
  EXPECT_EQ(format_message(kDefault, FieldError{SharedText{shared}, {"x"}, {}}), "own x");

  // A language's own template wins over English; a key it lacks is English.
  const TemplateEntry own[] = {{"required", "Pflicht: {attribute}"}};
  ValidationMessages german = with_locale(ValidationMessages{}, "de");
  // Replaces the table with a one-entry one, so the test does not depend on the built-in German
  // wording. The span only views the array, which therefore has to outlive the catalogue.
  german.table = own;
  EXPECT_EQ(format_message(german, key_error("required", {"name"})), "Pflicht: name");
  EXPECT_EQ(format_message(german, key_error("filled", {"name"})),
            "The name field must have a value.");
}

TEST(WithLocale, FindsTheWholeTagThenTheLanguageThenEnglish) {
  // The built-in codes use "-", so "de-CH" is found whole while "de_CH" falls back to "de". The
  // fallback only shortens the tag and does not look for relatives: "zh" gives English although
  // zh-CN and zh-TW exist, and "nb" does not reach nb-NO. The last rows hold bytes outside ASCII,
  // which must neither match a code nor break the split.
  struct Case {
    std::string_view tag;
    std::string_view locale;
  } cases[] = {
      {"de_DE", "de"}, {"de-CH", "de-CH"},   {"de_CH", "de"}, {"pt_BR", "pt"}, {"pt-BR", "pt-BR"},
      {"zh", "en"},    {"zh-HK", "en"},      {"fa", "en"},    {"nb", "en"},    {"ug", "en"},
      {"en-GB", "en"}, {"DE", "en"},         {"", "en"},      {"ckb", "ckb"},  {"zh-TW", "zh-TW"},
      {"é-de", "en"},  {"de\xC3\xA9", "en"},
  };
  // Carries one entry of each kind, to check that changing the language leaves the form's own
  // templates and names in place.
  ValidationMessages own;
  own.messages = {{"required", "mine"}};
  own.attributes = {{"a", "A"}};
  for (const auto& c : cases) {
    const ValidationMessages m = with_locale(own, c.tag);
    EXPECT_EQ(m.locale, c.locale) << c.tag;
    ASSERT_EQ(m.messages.size(), 1u);
    ASSERT_EQ(m.attributes.size(), 1u);
  }
  // Compares addresses, so it asks for the English table itself and not one with equal content.
  EXPECT_EQ(with_locale(own, "xx").table.data(), english_table().data());
}

TEST(FindLanguage, FindsEveryCodeExactly) {
  for (const Language& language : builtin_languages()) {
    const auto found = find_language(language.code);
    ASSERT_TRUE(found.has_value()) << language.code;
    EXPECT_EQ(found->code, language.code);
  }
  // Near misses for the binary search: other case, a code with something added, and prefixes. "a"
  // sorts before the first code, "ar", while "zh-TWX" and "zz" sort after the last, "zh-TW", where
  // the search returns end().
  for (std::string_view code : {"DE", "de-", "d", "en", "zz", "a", "", "zh-TWX"}) {
    EXPECT_FALSE(find_language(code).has_value()) << code;
  }
}

TEST(FieldError, KeepsShortPathsAndParamsInside) {
  // Four segments and two parameters fill the inline room of both lists exactly, so one more
  // segment must move the path out of the record.
  FieldError error = key_error("x", {"a", 1u, "b", 2u}, {{"p", 1.0}, {"q", 2.0}});
  EXPECT_TRUE(error.path.is_inline());
  EXPECT_TRUE(error.params.is_inline());
  error.path.push_back("c");
  EXPECT_FALSE(error.path.is_inline());
  EXPECT_EQ(field_path_text(error.path), "a.1.b.2.c");
  // Copied after the path has left the record. Adding to the copy must not change the original,
  // which still has two parameters at the end.
  FieldError copy = error;
  copy.params.push_back({"r", 3.0});
  EXPECT_EQ(copy.params.size(), 3u);
  EXPECT_EQ(copy.params[2].name, "r");
  EXPECT_EQ(error.params.size(), 2u);
}

// ---- The built-in tables ----

std::set<std::string_view> names_of(std::string_view text, bool fold_capital) {
  std::set<std::string_view> names;
  for (std::string_view name : placeholder_names(text)) {
    // Folding counts {Attribute} as {attribute}, so a translation that begins its sentence with
    // the field's name still compares equal to the English one.
    names.insert(fold_capital && name == "Attribute" ? "attribute" : name);
  }
  return names;
}

std::set<std::string_view> split_names(std::string_view list) {
  std::set<std::string_view> names;
  while (!list.empty()) {
    const auto space = list.find(' ');
    names.insert(list.substr(0, space));
    // The npos case needs its own branch: npos + 1 wraps to 0, so the list would stay as it is and
    // the loop would not end.
    list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
  }
  return names;
}

// The pointer leads into the built-in table. It is null for an unknown key, so callers assert on
// it before reading through it.
const EnglishTemplate* english(std::string_view key) {
  for (const auto& t : english_templates()) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

TEST(BuiltInTemplates, EnglishHoldsTheGivenTemplatesAndDeclaresItsPlaceholders) {
  // An assertion and not an expectation, because the fixed index 33 below is only valid if the
  // table has the expected size.
  ASSERT_EQ(english_templates().size(), 111u);
  EXPECT_EQ(english_templates().front().key, "accepted");
  EXPECT_EQ(english_templates()[33].key, "form.attention");
  EXPECT_EQ(english_templates().back().key, "mimetypes");
  std::set<std::string_view> keys, used;
  for (const auto& t : english_templates()) {
    EXPECT_TRUE(keys.insert(t.key).second) << "twice: " << t.key;
    // Capitals are not folded here, so the declared names must agree with the text exactly.
    EXPECT_EQ(names_of(t.text, false), split_names(t.placeholders)) << t.key;
    for (auto name : placeholder_names(t.text)) used.insert(name);
    // t refers to an element of the table itself, so the pointer difference is its index. This
    // holds both English tables to the same order.
    EXPECT_EQ(english_table()[&t - english_templates().data()].text, t.text);
  }
  // The full vocabulary of the English templates. A template that brings in a new placeholder name
  // needs it added here.
  EXPECT_EQ(used,
            (std::set<std::string_view>{"attribute", "value", "values", "min", "max", "size",
                                        "date", "other", "format", "decimal", "digits", "count"}));

  // A sample whose wording is fixed word for word; the other templates are only checked for their
  // placeholders.
  const std::pair<std::string_view, std::string_view> given[] = {
      {"accepted", "The {attribute} field must be accepted."},
      {"after", "The {attribute} field must be a date after {date}."},
      {"between.array", "The {attribute} field must have between {min} and {max} items."},
      {"between.file", "The {attribute} field must be between {min} and {max} kilobytes."},
      {"between.numeric", "The {attribute} field must be between {min} and {max}."},
      {"between.string", "The {attribute} field must be between {min} and {max} characters."},
      {"confirmed", "The {other} field confirmation does not match."},
      {"custom", "The {attribute} field is invalid."},
      {"date_format", "The {attribute} field must match the format {format}."},
      {"decimal", "The {attribute} field must have {decimal} decimal places."},
      {"different", "The {attribute} field and {other} must be different."},
      {"digits", "The {attribute} field must be {digits} digits."},
      {"extensions", "The {attribute} field must have one of the following extensions: {values}."},
      {"form.attention", "{count} fields need attention"},
      {"form.attention.one", "1 field needs attention"},
      {"form.summary_title", "There is a problem"},
      {"gt.numeric", "The {attribute} field must be greater than {value}."},
      {"in", "The selected {attribute} is invalid."},
      {"mimes", "The {attribute} field must be a file of type: {values}."},
      {"password.uncompromised",
       "The given {attribute} has appeared in a data leak. Please choose a different {attribute}."},
      {"required", "The {attribute} field is required."},
      {"required_with", "The {attribute} field is required when {values} is present."},
      {"size.string", "The {attribute} field must be {size} characters."},
      {"unavailable", "The {attribute} could not be checked right now. Try again."},
      {"unique", "The {attribute} has already been taken."},
  };
  for (const auto& [key, text] : given) {
    ASSERT_NE(english(key), nullptr) << key;
    EXPECT_EQ(english(key)->text, text) << key;
  }
}

TEST(BuiltInTemplates, RuleFamiliesShareTheirPlaceholders) {
  // An empty rule or suffix sets no condition. The rule is compared whole, so "between" does not
  // take in "digits_between", while a suffix gathers every rule that ends in it: "starts_with" is
  // therefore checked under "_with" as well, with the same placeholders.
  struct Family {
    std::string_view rule;  // the key up to its first "."
    std::string_view suffix;
    std::string_view placeholders;
  } families[] = {
      {"between", "", "attribute min max"},
      {"digits_between", "", "attribute min max"},
      {"min", "", "attribute min"},
      {"max", "", "attribute max"},
      {"size", "", "attribute size"},
      {"gt", "", "attribute value"},
      {"gte", "", "attribute value"},
      {"lt", "", "attribute value"},
      {"lte", "", "attribute value"},
      {"", "_if", "attribute other value"},
      {"", "_unless", "attribute other values"},
      {"after", "", "attribute date"},
      {"after_or_equal", "", "attribute date"},
      {"before", "", "attribute date"},
      {"before_or_equal", "", "attribute date"},
      {"date_equals", "", "attribute date"},
      {"", "_with", "attribute values"},
      {"", "_with_all", "attribute values"},
      {"", "_without", "attribute values"},
      {"", "_without_all", "attribute values"},
      {"", "starts_with", "attribute values"},
      {"", "ends_with", "attribute values"},
      {"mimes", "", "attribute values"},
      {"mimetypes", "", "attribute values"},
      {"extensions", "", "attribute values"},
      {"password", "", "attribute"},
  };
  for (const auto& f : families) {
    int members = 0;
    for (const auto& t : english_templates()) {
      const std::string_view rule = t.key.substr(0, t.key.find('.'));
      if ((!f.rule.empty() && rule != f.rule) || (!f.suffix.empty() && !rule.ends_with(f.suffix))) {
        continue;
      }
      ++members;
      EXPECT_EQ(split_names(t.placeholders), split_names(f.placeholders)) << t.key;
    }
    // A family without members would pass the loop unchecked, so a misspelt rule or suffix has to
    // fail here.
    EXPECT_GT(members, 0) << f.rule << f.suffix;
  }
}

TEST(BuiltInTemplates, LanguagesAreSortedAndHoldTheirGroupsKeysWithEnglishPlaceholders) {
  // The languages that carry four more keys than the rest. Each must be an exact built-in code,
  // which the count at the end checks.
  const std::set<std::string_view> fuller = {"cs", "da", "de",    "es", "fi", "fr",    "it",
                                             "ja", "ko", "nb-NO", "nl", "pl", "pt",    "pt-BR",
                                             "ru", "sk", "sv",    "tr", "uk", "zh-CN", "zh-TW"};
  // Left out of the smaller group. Four of these eleven return for the fuller group, so the other
  // seven are in no language's table and are shown in English.
  const std::set<std::string_view> not_in_any = {
      "custom",      "form.attention", "form.attention.one", "form.summary_title",
      "unavailable", "dimensions",     "extensions",         "file",
      "image",       "mimes",          "mimetypes"};
  const std::set<std::string_view> back_in_fuller = {"form.attention", "form.attention.one",
                                                     "form.summary_title", "unavailable"};
  std::set<std::string_view> base, full;
  for (const auto& t : english_templates()) {
    if (!not_in_any.contains(t.key)) base.insert(t.key);
    if (!not_in_any.contains(t.key) || back_in_fuller.contains(t.key)) full.insert(t.key);
  }
  // 111 English keys less the eleven left out give 100, and the four that return make 104. A
  // misspelt key in the sets above would upset these counts.
  ASSERT_EQ(base.size(), 100u);
  ASSERT_EQ(full.size(), 104u);

  const auto languages = builtin_languages();
  ASSERT_EQ(languages.size(), 61u);
  EXPECT_EQ(languages.front().code, "ar");
  EXPECT_EQ(languages.back().code, "zh-TW");
  std::size_t fuller_seen = 0;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const Language& language = languages[i];
    SCOPED_TRACE(std::string(language.code));
    if (i > 0) {
      // Strictly ascending codes also rule out duplicates, and find_language's binary search
      // depends on this order.
      EXPECT_LT(languages[i - 1].code, language.code);
    }
    EXPECT_NE(language.code, "en");
    // Adds one for a member of the fuller group. It stands before the check for an empty table, so
    // a language still without translations is counted too.
    fuller_seen += fuller.contains(language.code);
    // A language without a table yet shows English; one with a table holds its group's keys.
    if (language.templates.empty()) continue;
    std::set<std::string_view> keys;
    for (std::size_t j = 0; j < language.templates.size(); ++j) {
      const TemplateEntry& t = language.templates[j];
      if (j > 0) {
        EXPECT_LT(language.templates[j - 1].key, t.key);
      }
      keys.insert(t.key);
      // Stops at a key English does not have, since the next line reads through the pointer.
      ASSERT_NE(english(t.key), nullptr) << t.key;
      // Compares sets, so a translation may reorder or repeat placeholders but may not drop one or
      // bring in a new one.
      EXPECT_EQ(names_of(t.text, true), names_of(english(t.key)->text, false)) << t.key;
    }
    // Full equality: a key too many fails just as one too few does.
    EXPECT_EQ(keys, fuller.contains(language.code) ? full : base);
  }
  EXPECT_EQ(fuller_seen, fuller.size());
}

}  // namespace
}  // namespace vorl::validate
