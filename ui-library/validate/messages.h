#pragma once
// Validation messages: turning a form field's failure (a message key, the field's path and the
// values the sentence needs) into a sentence in the user's language. A form may bring its own
// templates and field names; otherwise the built-in catalogue answers: English, with 61 further
// languages whose missing keys fall back to English.
//
// Nothing fails: an unknown language is English, a key no table holds is shown as itself, a
// placeholder nothing fills stays as written. Pure functions over constant tables, any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui-library/validate/inline_list.h"

namespace vorl::validate {

// One built-in template.
struct TemplateEntry {
  std::string_view key;
  std::string_view text;
};

// One English template with the placeholder names it uses, space-separated in order of first
// use. The names are fixed per rule family: {min} and {max} for the between rules, {values} for
// list rules, {date} for date comparisons, {other} and {value} for the "_if" rules, {other} and
// {values} for the "_unless" rules, and so on.
struct EnglishTemplate {
  std::string_view key;
  std::string_view placeholders;
  std::string_view text;
};

// "form.attention" for the counts of one plural category of a language ("few", "many"; CLDR's
// names), with {count}.
struct AttentionVariant {
  std::string_view category;
  std::string_view text;
};

// A built-in language: its code, its templates sorted by key in byte order, and its variants of
// "form.attention" for the plural categories that need their own form.
struct Language {
  std::string_view code;
  std::span<const TemplateEntry> templates;
  std::span<const AttentionVariant> attention;
};

// The form's own template for a key pattern ("required", "email.required", "*.required").
struct KeyedTemplate {
  std::string pattern;
  std::string text;
};

// The form's own display name for the fields a path pattern matches ("items.*.name").
struct AttributeName {
  std::string pattern;
  std::string name;
};

// The English templates, 111 in their fixed order (not sorted).
std::span<const EnglishTemplate> english_templates();
// The same as key and text pairs.
std::span<const TemplateEntry> english_table();
// The 61 further languages, sorted by code in byte order. A language whose translations have not
// come yet has no templates and shows English.
std::span<const Language> builtin_languages();

// The catalogue one form uses. A plain value; `with_locale` gives a new one.
struct ValidationMessages {
  std::vector<KeyedTemplate> messages;    // first among equals wins
  std::vector<AttributeName> attributes;  // the last matching entry wins
  std::string_view locale = "en";
  std::span<const TemplateEntry> table = english_table();
};

// A field path segment: a field name or a list position.
using PathSegment = std::variant<std::string, std::uint32_t>;

// The message of a failure: a fixed text (one that lives as long as the program) or a shared one
// is the template itself; a key is looked up.
struct FixedText {
  std::string_view text;
};
struct SharedText {
  std::shared_ptr<const std::string> text;
};
struct MessageKey {
  std::string key;
};
using FieldMessage = std::variant<FixedText, SharedText, MessageKey>;

// Another field of the same form, shown by its display name in a template.
struct FieldRef {
  std::string name;
};
// Two positions a-b; "a" alone when they are equal.
struct PositionRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};
struct Date {
  std::int32_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
};
struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

// A placeholder's value; the alternatives in this order are the kinds 0 to 8: none, number,
// integer, text, list, field, range, date, time.
using ParamValue = std::variant<std::monostate, double, std::int64_t, std::string,
                                std::vector<std::string>, FieldRef, PositionRange, Date, TimeOfDay>;

struct MessageParam {
  std::string name;  // matched against a placeholder name exactly
  ParamValue value;
};

// One failure of a form. Short paths and parameter lists stay inside the record.
struct FieldError {
  FieldMessage message;
  InlineList<PathSegment, 4> path;
  InlineList<MessageParam, 2> params;
};

// The built-in language with exactly this code (case sensitive).
std::optional<Language> find_language(std::string_view code);

// The catalogue with the language of the tag: the whole tag, else its part before the first
// "_" or "-", else English. `locale` is the code found: "de_CH" gives de, "de-CH" de-CH, "zh" en.
ValidationMessages with_locale(ValidationMessages catalogue, std::string_view tag);

// The template of a failure: a text message itself; for a key, the form's best-ranked own
// template (a pattern for this path and key, then this path and rule, then any matching path
// with key, then with rule, then the key, then the rule; earlier entries win ties), else the
// language's, else English, else the key. The result views the catalogue, the error or the
// built-in tables.
std::string_view message_template(const ValidationMessages& catalogue, const FieldError& error);

// The sentence for a count of fields that need attention: a count of 1 takes "form.attention.one";
// another count the language's variant for its plural category when it has one, else
// "form.attention"; the keys found as `message_template` finds them; {count} filled. Whatever shows
// such a count calls this rather than choosing between the keys.
std::string attention_message(const ValidationMessages& catalogue, std::uint64_t count);

// The template with its placeholders filled: {attribute} the field's display name, {Attribute}
// the same with its first character upper-cased, {index} and {position} the last list position
// in the path (counted from 0 and 1), any other name by the first parameter of that name. What
// nothing fills stays as written, as does a "{" with no "}" after it.
std::string format_message(const ValidationMessages& catalogue, const FieldError& error);

// The display name of a field: the last `attributes` entry whose pattern matches the path, else
// the path text with "_" shown as spaces ("items.0.first name").
std::string attribute_name(const ValidationMessages& catalogue, std::span<const PathSegment> path);

// The path joined by ".", positions in decimal: "items.2.name". An empty path gives "".
std::string field_path_text(std::span<const PathSegment> path);

// The text of a value: numbers whole and below 1e15 in size as integers, others in the shortest
// decimal that reads back, never with an exponent; lists joined by ", "; a field its name; a
// range "1-9"; a date "2024-03-07"; a time "09:05" or "09:05:07".
std::string param_value_text(const ParamValue& value);

// Whether a "."-separated pattern matches the path: as many pieces as segments, "*" matching any
// segment, a piece equal to a name, or decimal digits (leading zeros allowed) equal to a position.
// The empty pattern matches only the empty path.
bool path_matches_pattern(std::string_view pattern, std::span<const PathSegment> path);
// The same without the "*" wildcard.
bool path_equals(std::string_view text, std::span<const PathSegment> path);

// The placeholder names a template uses, each once, in order of first use: what lies between a
// "{" and the next "}".
std::vector<std::string_view> placeholder_names(std::string_view text);

}  // namespace vorl::validate
