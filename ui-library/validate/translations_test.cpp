// Checks of the translated tables against their JSON sources and against CLDR (through ICU): one
// test per rule over every language that has its file, naming the language and key that fail.
//
// VELPRA_UPDATE_CLDR_TEXTS=1 fills each file's language names and CLDR texts from ICU first (run
// scripts/gen-translations afterwards to put the files in order and regenerate the tables).

#include <gtest/gtest.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "ui-library/validate/locale.h"
#include "ui-library/validate/messages.h"

namespace vorl::validate {
namespace {

namespace fs = std::filesystem;
namespace json = velpra::json;

const fs::path kSources = fs::path(VELPRA_SOURCE_DIR) / "ui-library/validate/translations";

enum class Catalogue { Messages, Interface };

struct Text {
  std::string key;
  std::string text;
  std::string source;
};

struct TextFile {
  std::string tag;
  Catalogue catalogue = Catalogue::Messages;
  std::string name;
  std::string english_name;
  std::map<std::string, std::string> same_as_english;
  std::vector<Text> texts;
  std::vector<Text> attention;  // key is the plural category
};

fs::path path_of(Catalogue catalogue, std::string_view tag) {
  return kSources / (catalogue == Catalogue::Messages ? "messages" : "interface") /
         (std::string(tag) + ".json");
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string string_of(const json::Value* value) {
  const std::string* text = value != nullptr ? value->as_string() : nullptr;
  return text != nullptr ? *text : std::string();
}

std::vector<Text> texts_of(const json::Value* array) {
  std::vector<Text> out;
  if (array == nullptr || array->as_array() == nullptr) return out;
  for (const json::Value& entry : *array->as_array()) {
    const json::Array* row = entry.as_array();
    if (row == nullptr || row->size() != 3) {
      ADD_FAILURE() << "an entry is not [key, text, source]";
      continue;
    }
    out.push_back({string_of(&(*row)[0]), string_of(&(*row)[1]), string_of(&(*row)[2])});
  }
  return out;
}

std::optional<TextFile> load(Catalogue catalogue, std::string_view tag) {
  const fs::path path = path_of(catalogue, tag);
  if (!fs::exists(path)) return std::nullopt;
  auto tree = json::parse(read_all(path));
  if (!tree) {
    ADD_FAILURE() << path << ": " << tree.error().display();
    return std::nullopt;
  }
  TextFile file;
  file.catalogue = catalogue;
  file.tag = string_of(tree->find("tag"));
  file.name = string_of(tree->find("name"));
  file.english_name = string_of(tree->find("english_name"));
  if (const json::Value* same = tree->find("same_as_english"); same && same->as_object()) {
    for (const json::Member& m : *same->as_object()) {
      file.same_as_english[m.key] = string_of(&m.value);
    }
  }
  file.texts = texts_of(tree->find("texts"));
  file.attention = texts_of(tree->find("attention"));
  return file;
}

// ---- ICU's answers ----

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale icu_locale(std::string_view tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(std::string(tag), status);
  EXPECT_TRUE(U_SUCCESS(status)) << tag;
  return locale;
}

struct FieldLabel {
  std::string_view key;
  UDateTimePatternField field;
};
constexpr FieldLabel kFieldLabels[] = {
    {"inputDate.day", UDATPG_DAY_FIELD},       {"inputDate.dayPeriod", UDATPG_DAYPERIOD_FIELD},
    {"inputDate.era", UDATPG_ERA_FIELD},       {"inputDate.hour", UDATPG_HOUR_FIELD},
    {"inputDate.minute", UDATPG_MINUTE_FIELD}, {"inputDate.month", UDATPG_MONTH_FIELD},
    {"inputDate.second", UDATPG_SECOND_FIELD}, {"inputDate.timeZoneName", UDATPG_ZONE_FIELD},
    {"inputDate.year", UDATPG_YEAR_FIELD},     {"inputTime.dayPeriod", UDATPG_DAYPERIOD_FIELD},
    {"inputTime.hour", UDATPG_HOUR_FIELD},     {"inputTime.minute", UDATPG_MINUTE_FIELD},
    {"inputTime.second", UDATPG_SECOND_FIELD}, {"inputTime.timeZoneName", UDATPG_ZONE_FIELD},
};

// CLDR's wide display name of a date field in the locale.
std::string field_display_name(const icu::Locale& locale, UDateTimePatternField field) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  return utf8(generator->getFieldDisplayName(field, UDATPG_WIDE));
}

// The label CLDR gives the key in the locale; none where ICU answers with the root locale's.
// Some real names equal root's ("Minute" in German), so a locale counts as without data only when
// every field answers as root does.
std::optional<std::string> cldr_label(std::string_view tag, const FieldLabel& label) {
  const icu::Locale locale = icu_locale(tag);
  const bool has_data = std::ranges::any_of(kFieldLabels, [&](const FieldLabel& other) {
    return field_display_name(locale, other.field) !=
           field_display_name(icu::Locale::getRoot(), other.field);
  });
  if (!has_data) return std::nullopt;
  return field_display_name(locale, label.field);
}

std::string display_name(std::string_view tag, const icu::Locale& in) {
  icu::UnicodeString name;
  icu_locale(tag).getDisplayName(in, name);
  return utf8(name);
}

struct LocaleData {
  icu::UnicodeSet letters;  // standard and auxiliary exemplars, either case
  icu::UnicodeSet punctuation;
  std::vector<UScriptCode> scripts;  // the scripts the language is written in
  std::vector<std::pair<std::string, std::string>> quotes;  // standard and alternate pair
};

LocaleData locale_data(std::string_view tag) {
  LocaleData data;
  UErrorCode status = U_ZERO_ERROR;
  ULocaleData* uld = ulocdata_open(icu_locale(tag).getName(), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << tag;
  if (U_FAILURE(status)) return data;
  const auto add = [&](icu::UnicodeSet& into, ULocaleDataExemplarSetType type) {
    UErrorCode s = U_ZERO_ERROR;
    USet* set = ulocdata_getExemplarSet(uld, nullptr, USET_ADD_CASE_MAPPINGS, type, &s);
    if (U_SUCCESS(s) && set != nullptr) into.addAll(*icu::UnicodeSet::fromUSet(set));
    if (set != nullptr) uset_close(set);
  };
  UScriptCode codes[8];
  UErrorCode script_status = U_ZERO_ERROR;
  const int32_t count = uscript_getCode(icu_locale(tag).getName(), codes, 8, &script_status);
  if (U_SUCCESS(script_status)) data.scripts.assign(codes, codes + count);
  add(data.letters, ULOCDATA_ES_STANDARD);
  add(data.letters, ULOCDATA_ES_AUXILIARY);
  add(data.punctuation, ULOCDATA_ES_PUNCTUATION);
  data.letters.closeOver(USET_CASE_INSENSITIVE);
  // Text typed on a keyboard writes the hyphen as "-" where CLDR lists U+2010.
  if (data.punctuation.contains(0x2010)) data.punctuation.add('-');
  const auto delimiter = [&](ULocaleDataDelimiterType type) {
    UChar buffer[16];
    UErrorCode s = U_ZERO_ERROR;
    const int32_t length = ulocdata_getDelimiter(uld, type, buffer, 16, &s);
    return U_SUCCESS(s) ? utf8(icu::UnicodeString(buffer, length)) : std::string();
  };
  data.quotes.emplace_back(delimiter(ULOCDATA_QUOTATION_START), delimiter(ULOCDATA_QUOTATION_END));
  data.quotes.emplace_back(delimiter(ULOCDATA_ALT_QUOTATION_START),
                           delimiter(ULOCDATA_ALT_QUOTATION_END));
  // The locale's quotation marks are its punctuation too, listed or not.
  for (const auto& [open, close] : data.quotes) {
    data.punctuation.addAll(icu::UnicodeString::fromUTF8(open + close));
  }
  ulocdata_close(uld);
  return data;
}

// The plural categories other than "other" that whole numbers from 2 up take in the language.
std::set<std::string> categories_above_one(std::string_view tag) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu_locale(tag), status));
  std::set<std::string> found;
  if (U_FAILURE(status)) return found;
  const auto add = [&](double n) {
    const std::string category = utf8(rules->select(n));
    if (category != "other") found.insert(category);
  };
  for (int n = 2; n <= 10000; ++n) add(n);
  add(1000000);
  return found;
}

// ---- The files ----

std::vector<std::string_view> validation_codes() {
  std::vector<std::string_view> codes;
  for (const Language& language : builtin_languages()) codes.push_back(language.code);
  return codes;
}

std::vector<std::string_view> locale_tags() {
  std::vector<std::string_view> tags;
  for (const Locale& locale : builtin_locales()) {
    if (locale.tag != "en") tags.push_back(locale.tag);
  }
  return tags;
}

// Fills the names and CLDR texts of every file from ICU, keeping everything else.
void update_cldr_texts(Catalogue catalogue, std::string_view tag) {
  const fs::path path = path_of(catalogue, tag);
  auto tree = json::parse(read_all(path));
  ASSERT_TRUE(tree.has_value()) << path;
  json::Object& object = *tree->as_object();
  const auto set = [&](std::string_view key, std::string value) {
    json::merge_member(object, std::string(key), json::Value(std::move(value)));
  };
  set("name", display_name(tag, icu_locale(tag)));
  set("english_name", display_name(tag, icu::Locale::getEnglish()));
  if (catalogue == Catalogue::Interface) {
    json::Array texts;
    if (const json::Value* old = tree->find("texts"); old && old->as_array()) {
      texts = *old->as_array();
    }
    for (const FieldLabel& label : kFieldLabels) {
      const auto text = cldr_label(tag, label);
      if (!text) continue;
      std::erase_if(texts, [&](const json::Value& row) {
        return row.as_array() && !row.as_array()->empty() &&
               string_of(&(*row.as_array())[0]) == label.key;
      });
      texts.push_back(json::Array{json::Value(label.key), json::Value(*text), json::Value("cldr")});
    }
    json::merge_member(object, "texts", json::Value(std::move(texts)));
  }
  std::ofstream(path, std::ios::binary) << json::write_indented(*tree) << "\n";
}

struct Files {
  std::map<std::string, TextFile, std::less<>> messages;
  std::map<std::string, TextFile, std::less<>> interface;
};

const Files& files() {
  static const Files loaded = [] {
    const bool update = std::getenv("VELPRA_UPDATE_CLDR_TEXTS") != nullptr &&
                        std::string_view(std::getenv("VELPRA_UPDATE_CLDR_TEXTS")) == "1";
    Files out;
    for (std::string_view code : validation_codes()) {
      if (update && fs::exists(path_of(Catalogue::Messages, code))) {
        update_cldr_texts(Catalogue::Messages, code);
      }
      if (auto file = load(Catalogue::Messages, code)) out.messages.emplace(code, *file);
    }
    for (std::string_view tag : locale_tags()) {
      if (update && fs::exists(path_of(Catalogue::Interface, tag))) {
        update_cldr_texts(Catalogue::Interface, tag);
      }
      if (auto file = load(Catalogue::Interface, tag)) out.interface.emplace(tag, *file);
    }
    return out;
  }();
  return loaded;
}

// Both catalogues' files, for the rules they share.
std::vector<const TextFile*> all_files() {
  std::vector<const TextFile*> out;
  for (const auto& [tag, file] : files().messages) out.push_back(&file);
  for (const auto& [tag, file] : files().interface) out.push_back(&file);
  return out;
}

std::string_view english_text(const TextFile& file, std::string_view key) {
  if (file.catalogue == Catalogue::Interface) {
    return lookup_message(lookup_locale_table("en"), key).value_or("");
  }
  for (const auto& t : english_templates()) {
    if (t.key == key) return t.text;
  }
  return {};
}

std::string where(const TextFile& file, std::string_view key) {
  return std::string(file.catalogue == Catalogue::Messages ? "messages/" : "interface/") +
         file.tag + " " + std::string(key);
}

// ---- Sources and generation ----

TEST(Translations, GeneratedTablesMatchTheirSources) {
  for (const Language& language : builtin_languages()) {
    SCOPED_TRACE("messages/" + std::string(language.code));
    const auto found = files().messages.find(language.code);
    if (found == files().messages.end()) {
      EXPECT_TRUE(language.templates.empty());
      EXPECT_TRUE(language.attention.empty());
      continue;
    }
    const TextFile& file = found->second;
    ASSERT_EQ(language.templates.size(), file.texts.size()) << "run scripts/gen-translations";
    for (std::size_t i = 0; i < file.texts.size(); ++i) {
      EXPECT_EQ(language.templates[i].key, file.texts[i].key);
      EXPECT_EQ(language.templates[i].text, file.texts[i].text) << file.texts[i].key;
    }
    ASSERT_EQ(language.attention.size(), file.attention.size()) << "run scripts/gen-translations";
    for (std::size_t i = 0; i < file.attention.size(); ++i) {
      EXPECT_EQ(language.attention[i].category, file.attention[i].key);
      EXPECT_EQ(language.attention[i].text, file.attention[i].text);
    }
  }
  const Locale& english = lookup_locale_table("en");
  for (const Locale& locale : builtin_locales()) {
    SCOPED_TRACE("interface/" + std::string(locale.tag));
    const auto found = files().interface.find(locale.tag);
    if (found == files().interface.end()) {
      EXPECT_EQ(locale.messages.data(), english.messages.data());
      continue;
    }
    const TextFile& file = found->second;
    ASSERT_EQ(locale.messages.size(), file.texts.size()) << "run scripts/gen-translations";
    for (std::size_t i = 0; i < file.texts.size(); ++i) {
      EXPECT_EQ(locale.messages[i].key, file.texts[i].key);
      EXPECT_EQ(locale.messages[i].text, file.texts[i].text) << file.texts[i].key;
    }
  }
}

TEST(Translations, FilesNameTheirLanguageAsIcuDoes) {
  for (const TextFile* file : all_files()) {
    EXPECT_EQ(file->name, display_name(file->tag, icu_locale(file->tag))) << where(*file, "name");
    EXPECT_EQ(file->english_name, display_name(file->tag, icu::Locale::getEnglish()))
        << where(*file, "english_name");
  }
}

TEST(Translations, EveryTextHasAKnownSourceAndNoneIsEmpty) {
  for (const TextFile* file : all_files()) {
    for (const auto* list : {&file->texts, &file->attention}) {
      for (const Text& t : *list) {
        const std::set<std::string> allowed = file->tag == "en-GB"
                                                  ? std::set<std::string>{"en", "cldr", "reviewed"}
                                                  : std::set<std::string>{"mt", "cldr", "reviewed"};
        EXPECT_TRUE(allowed.contains(t.source)) << where(*file, t.key) << ": " << t.source;
        EXPECT_FALSE(t.text.empty()) << where(*file, t.key);
      }
    }
  }
}

TEST(Translations, CldrTextsAreIcusAnswers) {
  for (const auto& [tag, file] : files().interface) {
    std::map<std::string_view, const Text*> by_key;
    for (const Text& t : file.texts) by_key[t.key] = &t;
    for (const FieldLabel& label : kFieldLabels) {
      const auto expected = cldr_label(tag, label);
      const Text* text = by_key[label.key];
      ASSERT_NE(text, nullptr) << where(file, label.key);
      if (expected) {
        EXPECT_EQ(text->source, "cldr") << where(file, label.key);
        EXPECT_EQ(text->text, *expected) << where(file, label.key);
      } else {
        EXPECT_NE(text->source, "cldr") << where(file, label.key) << ": ICU has no own text";
      }
    }
    for (const Text& t : file.texts) {
      if (t.source != "cldr") continue;
      EXPECT_TRUE(std::ranges::any_of(kFieldLabels, [&](auto& l) { return l.key == t.key; }))
          << where(file, t.key) << " is not a CLDR text";
    }
  }
}

// ---- Placeholders ----

// The placeholder names as the validation messages read them: anything between "{" and the next
// "}", with "Attribute" counted as "attribute"; and whether a brace stands outside them.
std::set<std::string> validation_names(std::string_view text, bool* stray) {
  std::set<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find_first_of("{}", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (text[open] == '}' || close == std::string_view::npos) {
      *stray = true;
      break;
    }
    std::string name(text.substr(open + 1, close - open - 1));
    if (name.find('{') != std::string::npos) *stray = true;
    names.insert(name == "Attribute" ? "attribute" : name);
    pos = close + 1;
  }
  return names;
}

// The names as the interface texts read them: letters, digits and "_" between braces.
std::set<std::string> interface_names(std::string_view text, bool* stray) {
  std::set<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find_first_of("{}", pos);
    if (open == std::string_view::npos) break;
    std::size_t end = open + 1;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
      ++end;
    }
    if (text[open] == '}' || end == open + 1 || end == text.size() || text[end] != '}') {
      *stray = true;
      break;
    }
    names.insert(std::string(text.substr(open + 1, end - open - 1)));
    pos = end + 1;
  }
  return names;
}

std::set<std::string> names_of(const TextFile& file, std::string_view text, bool* stray) {
  return file.catalogue == Catalogue::Messages ? validation_names(text, stray)
                                               : interface_names(text, stray);
}

TEST(Translations, TextsUseTheirEnglishPlaceholdersAndNoOtherBraces) {
  for (const TextFile* file : all_files()) {
    for (const Text& t : file->texts) {
      bool stray = false;
      bool english_stray = false;
      const auto names = names_of(*file, t.text, &stray);
      EXPECT_EQ(names, names_of(*file, english_text(*file, t.key), &english_stray))
          << where(*file, t.key);
      EXPECT_FALSE(stray) << where(*file, t.key);
    }
    for (const Text& t : file->attention) {
      bool stray = false;
      EXPECT_EQ(validation_names(t.text, &stray), std::set<std::string>{"count"})
          << where(*file, "form.attention " + t.key);
      EXPECT_FALSE(stray) << where(*file, t.key);
    }
  }
}

// ---- Plural forms ----

TEST(Translations, AttentionHasAVariantForEachPluralCategoryOfTheLanguage) {
  for (const auto& [code, file] : files().messages) {
    const bool has_form_keys =
        std::ranges::any_of(file.texts, [](const Text& t) { return t.key == "form.attention"; });
    std::set<std::string> categories;
    for (const Text& t : file.attention) categories.insert(t.key);
    EXPECT_EQ(categories.size(), file.attention.size()) << code << ": a category twice";
    const auto expected = has_form_keys ? categories_above_one(code) : std::set<std::string>{};
    EXPECT_EQ(categories, expected) << code;
  }
}

// ---- Letters, quotation marks, direction ----

std::u32string code_points(std::string_view text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::u32string out;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    out.push_back(static_cast<char32_t>(u.char32At(i)));
  }
  return out;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::u32string ascii_lower(std::u32string word) {
  for (char32_t& c : word) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return word;
}

// The text without its placeholders and without the ASCII words it shares with its English text,
// in either case ("JSON", "URL", "AM/PM", "PIN"): what must be written in the language's own
// letters.
std::u32string own_part(const TextFile& file, std::string_view text, std::string_view english) {
  std::string plain;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      plain.append(text.substr(pos));
      break;
    }
    plain.append(text.substr(pos, open - pos));
    plain.push_back(' ');
    pos = close + 1;
  }
  std::set<std::u32string> english_words;
  const std::u32string e = code_points(english);
  for (std::size_t i = 0; i < e.size();) {
    std::size_t j = i;
    while (j < e.size() && is_ascii_letter(e[j])) ++j;
    if (j > i) english_words.insert(ascii_lower(e.substr(i, j - i)));
    i = j > i ? j : i + 1;
  }
  std::u32string p = code_points(plain);
  for (std::size_t i = 0; i < p.size();) {
    std::size_t j = i;
    while (j < p.size() && is_ascii_letter(p[j])) ++j;
    if (j > i && english_words.contains(ascii_lower(p.substr(i, j - i)))) {
      std::fill(p.begin() + static_cast<std::ptrdiff_t>(i),
                p.begin() + static_cast<std::ptrdiff_t>(j), U' ');
    }
    i = j > i ? j : i + 1;
  }
  (void)file;
  return p;
}

std::string utf8_of(char32_t c) { return utf8(icu::UnicodeString(static_cast<UChar32>(c))); }

TEST(Translations, TextsAreWrittenInTheLettersOfTheirLanguage) {
  std::map<std::string, LocaleData, std::less<>> data;
  for (const TextFile* file : all_files()) {
    auto found = data.find(file->tag);
    if (found == data.end()) found = data.emplace(file->tag, locale_data(file->tag)).first;
    const LocaleData& locale = found->second;
    const auto check = [&](const Text& t, std::string_view key, std::string_view english) {
      for (char32_t c : own_part(*file, t.text, english)) {
        const auto cp = static_cast<UChar32>(c);
        if (u_charType(cp) == U_SPACE_SEPARATOR || (c >= U'0' && c <= U'9')) continue;
        if (locale.letters.contains(cp) || locale.punctuation.contains(cp)) continue;
        // A punctuation mark of the language's own script ("।" in Bengali) is its own.
        if ((U_GET_GC_MASK(cp) & U_GC_P_MASK) != 0 &&
            std::ranges::any_of(locale.scripts,
                                [&](UScriptCode sc) { return uscript_hasScript(cp, sc); })) {
          continue;
        }
        // Signs the English text uses too ("/", "(", ":") are no letters of another script.
        if (!u_isalpha(cp) && !(U_GET_GC_MASK(cp) & U_GC_M_MASK) &&
            code_points(english).find(c) != std::u32string::npos) {
          continue;
        }
        ADD_FAILURE() << where(*file, key) << ": \"" << utf8_of(c) << "\" (U+" << std::hex
                      << static_cast<std::uint32_t>(c) << ") in \"" << t.text << "\"";
        break;
      }
    };
    for (const Text& t : file->texts) check(t, t.key, english_text(*file, t.key));
    for (const Text& t : file->attention) {
      check(t, "form.attention " + t.key, english_text(*file, "form.attention"));
    }
  }
}

TEST(Translations, TextsEqualToEnglishAreFewAndGiveTheirReason) {
  for (const TextFile* file : all_files()) {
    if (file->tag == "en-GB") continue;
    std::size_t same = 0;
    for (const Text& t : file->texts) {
      if (t.text != english_text(*file, t.key)) continue;
      ++same;
      const auto reason = file->same_as_english.find(t.key);
      EXPECT_TRUE(reason != file->same_as_english.end() && !reason->second.empty())
          << where(*file, t.key) << " equals English without a reason";
    }
    for (const auto& [key, reason] : file->same_as_english) {
      const auto text = std::ranges::find(file->texts, key, &Text::key);
      EXPECT_TRUE(text != file->texts.end() && text->text == english_text(*file, key))
          << where(*file, key) << " is listed as English but is not";
    }
    EXPECT_LE(same * 20, file->texts.size()) << where(*file, "") << ": " << same << " English";
  }
}

TEST(Translations, QuotesAroundLabelsAreTheLocalesAndEllipsesStay) {
  std::set<std::string> ending_in_ellipsis;
  for (const LocaleMessage& m : lookup_locale_table("en").messages) {
    if (m.text.ends_with("\u2026")) ending_in_ellipsis.insert(std::string(m.key));
  }
  for (const auto& [tag, file] : files().interface) {
    const LocaleData locale = locale_data(tag);
    for (const Text& t : file.texts) {
      if (ending_in_ellipsis.contains(t.key)) {
        EXPECT_TRUE(t.text.ends_with("\u2026")) << where(file, t.key);
      }
      EXPECT_EQ(t.text.find("..."), std::string::npos) << where(file, t.key);
      // en-GB keeps the English texts as they are, straight quotes included.
      if (tag == "en-GB" || (t.key != "inputMenu.create" && t.key != "selectMenu.create")) {
        continue;
      }
      const std::size_t at = t.text.find("{label}");
      ASSERT_NE(at, std::string::npos) << where(file, t.key);
      const std::string before = t.text.substr(0, at);
      const std::string after = t.text.substr(at + 7);
      EXPECT_TRUE(std::ranges::any_of(locale.quotes,
                                      [&](const auto& q) {
                                        return !q.first.empty() && before.ends_with(q.first) &&
                                               after.starts_with(q.second);
                                      }))
          << where(file, t.key) << ": " << t.text << " (CLDR: " << locale.quotes[0].first
          << locale.quotes[0].second << " or " << locale.quotes[1].first << locale.quotes[1].second
          << ")";
    }
  }
}

bool is_rtl_letter(UChar32 c) {
  const auto direction = u_charDirection(c);
  return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

TEST(Translations, RightToLeftLanguagesAreExactlyTheSixAndWriteRightToLeft) {
  const std::set<std::string_view> rtl = {"ar", "ckb", "fa-IR", "he", "ug-CN", "ur"};
  for (const Locale& locale : builtin_locales()) {
    EXPECT_EQ(icu_locale(locale.tag).isRightToLeft(), rtl.contains(locale.tag)) << locale.tag;
  }
  for (const TextFile* file : all_files()) {
    if (!rtl.contains(file->tag)) continue;
    for (const Text& t : file->texts) {
      const std::u32string own = own_part(*file, t.text, english_text(*file, t.key));
      const bool has_letters = std::ranges::any_of(own, [](char32_t c) { return u_isalpha(c); });
      if (!has_letters) continue;
      EXPECT_TRUE(std::ranges::any_of(own, [](char32_t c) { return is_rtl_letter(c); }))
          << where(*file, t.key) << ": " << t.text;
    }
  }
}

// ---- Through the lookup functions ----

std::string formatted(std::string_view tag, std::string key, std::string field,
                      std::vector<MessageParam> params = {}) {
  FieldError error;
  error.message = MessageKey{std::move(key)};
  if (!field.empty()) error.path.push_back(std::move(field));
  for (auto& p : params) error.params.push_back(std::move(p));
  return format_message(with_locale(ValidationMessages{}, tag), error);
}

TEST(Translations, LanguagesAnswerThroughTheLookupFunctions) {
  struct Case {
    std::string_view tag;
    std::string key;
    std::string field;
    std::string_view expected;
  } cases[] = {
      {"de", "required", "email", "Das Feld email ist erforderlich."},
      {"de_CH", "required", "email", "Das Feld email ist erforderlich."},
      {"fr", "required", "email", "Le champ email est obligatoire."},
      {"ar", "mimes", "photo", "The photo field must be a file of type: {values}."},
      {"de-CH", "form.summary_title", "", "There is a problem"},
      {"de", "form.summary_title", "", "Es ist ein Problem aufgetreten"},
      {"tr", "required", "email", "Email alanı zorunludur."},
      {"nl", "required", "ingang", "Ingang is verplicht."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.tag, c.key, c.field), c.expected) << c.tag << " " << c.key;
  }
  struct LocaleCase {
    std::string_view tag;
    std::string_view key;
    std::vector<std::pair<std::string_view, std::string_view>> params;
    std::string_view expected;
  } locale_cases[] = {
      {"ru", "pagination.next", {}, "Следующая страница"},
      {"es-MX", "carousel.goto", {{"slide", "3"}}, "Ir a la diapositiva 3"},
      {"fr", "selectMenu.create", {{"label", "Rouge"}}, "Créer «Rouge»"},
      {"pt_BR", "pagination.next", {}, "Próxima página"},
      {"pt-PT", "pagination.next", {}, "Página seguinte"},
      {"pt_BR", "authForm.showPassword", {}, "Mostrar senha"},
      {"pt-PT", "authForm.showPassword", {}, "Mostrar palavra-passe"},
      {"ja", "carousel.goto", {{"slide", "3"}}, "スライド3へ移動"},
      {"zh-HK", "modal.close", {}, "关闭"},
      {"zh-TW", "modal.close", {}, "關閉"},
  };
  for (const auto& c : locale_cases) {
    EXPECT_EQ(translate_with_params(lookup_locale_table(c.tag), c.key, c.params), c.expected)
        << c.tag << " " << c.key;
  }
}

TEST(Translations, AttentionMessageChoosesByPluralCategory) {
  struct Case {
    std::string_view tag;
    std::uint64_t count;
    std::string_view variant;  // "one-key" for "form.attention.one", "" for "form.attention"
  } cases[] = {
      {"ru", 1, "one-key"}, {"ru", 2, "few"},     {"ru", 5, "many"}, {"ru", 21, "one"},
      {"pl", 22, "few"},    {"pl", 25, "many"},   {"cs", 3, "few"},  {"fr", 1000000, "many"},
      {"de", 7, ""},        {"ja", 1, "one-key"},
  };
  for (const auto& c : cases) {
    const auto language = find_language(c.tag);
    ASSERT_TRUE(language.has_value());
    if (language->templates.empty()) continue;  // not translated yet: English, tested below
    const auto catalogue = with_locale(ValidationMessages{}, c.tag);
    std::string expected;
    if (c.variant == "one-key" || c.variant.empty()) {
      const std::string_view key = c.variant.empty() ? "form.attention" : "form.attention.one";
      const auto found = std::ranges::find(language->templates, key, &TemplateEntry::key);
      ASSERT_NE(found, language->templates.end()) << c.tag;
      expected = std::string(found->text);
    } else {
      const auto found =
          std::ranges::find(language->attention, c.variant, &AttentionVariant::category);
      ASSERT_NE(found, language->attention.end()) << c.tag << " " << c.variant;
      expected = std::string(found->text);
    }
    if (const auto at = expected.find("{count}"); at != std::string::npos) {
      expected.replace(at, 7, std::to_string(c.count));
    }
    EXPECT_EQ(attention_message(catalogue, c.count), expected) << c.tag << " " << c.count;
    if (c.count != 1) {
      EXPECT_NE(attention_message(catalogue, c.count).find(std::to_string(c.count)),
                std::string::npos);
    }
  }
  const ValidationMessages english;
  EXPECT_EQ(attention_message(english, 7), "7 fields need attention");
  EXPECT_EQ(attention_message(english, 1), "1 field needs attention");
  EXPECT_EQ(attention_message(english, 0), "0 fields need attention");
  EXPECT_EQ(attention_message(with_locale(english, "de-AT"), 3), "3 fields need attention");
}

}  // namespace
}  // namespace vorl::validate
