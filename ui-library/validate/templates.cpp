#include <algorithm>
#include <array>

#include "ui-library/validate/messages.h"

namespace vorl::validate {
namespace {

// The English templates with the placeholders each one uses.
constexpr EnglishTemplate kEnglish[] = {
    {"accepted", "attribute", "The {attribute} field must be accepted."},
    {"accepted_if", "attribute other value",
     "The {attribute} field must be accepted when {other} is {value}."},
    {"after", "attribute date", "The {attribute} field must be a date after {date}."},
    {"after_or_equal", "attribute date",
     "The {attribute} field must be a date after or equal to {date}."},
    {"alpha", "attribute", "The {attribute} field must only contain letters."},
    {"alpha_dash", "attribute",
     "The {attribute} field must only contain letters, numbers, dashes and underscores."},
    {"alpha_num", "attribute", "The {attribute} field must only contain letters and numbers."},
    {"ascii", "attribute",
     "The {attribute} field must only contain ASCII letters, numbers and symbols."},
    {"before", "attribute date", "The {attribute} field must be a date before {date}."},
    {"before_or_equal", "attribute date",
     "The {attribute} field must be a date before or equal to {date}."},
    {"between.array", "attribute min max",
     "The {attribute} field must have between {min} and {max} items."},
    {"between.file", "attribute min max",
     "The {attribute} field must be between {min} and {max} kilobytes."},
    {"between.numeric", "attribute min max",
     "The {attribute} field must be between {min} and {max}."},
    {"between.string", "attribute min max",
     "The {attribute} field must be between {min} and {max} characters."},
    {"boolean", "attribute", "The {attribute} field must be true or false."},
    {"confirmed", "other", "The {other} field confirmation does not match."},
    {"custom", "attribute", "The {attribute} field is invalid."},
    {"date", "attribute", "The {attribute} field must be a valid date."},
    {"date_equals", "attribute date", "The {attribute} field must be a date equal to {date}."},
    {"date_format", "attribute format", "The {attribute} field must match the format {format}."},
    {"decimal", "attribute decimal", "The {attribute} field must have {decimal} decimal places."},
    {"declined", "attribute", "The {attribute} field must be declined."},
    {"declined_if", "attribute other value",
     "The {attribute} field must be declined when {other} is {value}."},
    {"different", "attribute other", "The {attribute} field and {other} must be different."},
    {"digits", "attribute digits", "The {attribute} field must be {digits} digits."},
    {"digits_between", "attribute min max",
     "The {attribute} field must be between {min} and {max} digits."},
    {"distinct", "attribute", "The {attribute} field has a duplicate value."},
    {"doesnt_end_with", "attribute values",
     "The {attribute} field must not end with one of the following: {values}."},
    {"doesnt_start_with", "attribute values",
     "The {attribute} field must not start with one of the following: {values}."},
    {"email", "attribute", "The {attribute} field must be a valid email address."},
    {"ends_with", "attribute values",
     "The {attribute} field must end with one of the following: {values}."},
    {"exists", "attribute", "The selected {attribute} does not exist."},
    {"filled", "attribute", "The {attribute} field must have a value."},
    {"form.attention", "count", "{count} fields need attention"},
    {"form.attention.one", "", "1 field needs attention"},
    {"form.summary_title", "", "There is a problem"},
    {"gt.array", "attribute value", "The {attribute} field must have more than {value} items."},
    {"gt.file", "attribute value", "The {attribute} field must be greater than {value} kilobytes."},
    {"gt.numeric", "attribute value", "The {attribute} field must be greater than {value}."},
    {"gt.string", "attribute value",
     "The {attribute} field must be greater than {value} characters."},
    {"gte.array", "attribute value", "The {attribute} field must have {value} items or more."},
    {"gte.file", "attribute value",
     "The {attribute} field must be greater than or equal to {value} kilobytes."},
    {"gte.numeric", "attribute value",
     "The {attribute} field must be greater than or equal to {value}."},
    {"gte.string", "attribute value",
     "The {attribute} field must be greater than or equal to {value} characters."},
    {"hex_color", "attribute", "The {attribute} field must be a valid hexadecimal colour."},
    {"in", "attribute", "The selected {attribute} is invalid."},
    {"integer", "attribute", "The {attribute} field must be an integer."},
    {"ip", "attribute", "The {attribute} field must be a valid IP address."},
    {"ipv4", "attribute", "The {attribute} field must be a valid IPv4 address."},
    {"ipv6", "attribute", "The {attribute} field must be a valid IPv6 address."},
    {"json", "attribute", "The {attribute} field must be a valid JSON text."},
    {"lowercase", "attribute", "The {attribute} field must be lowercase."},
    {"lt.array", "attribute value", "The {attribute} field must have fewer than {value} items."},
    {"lt.file", "attribute value", "The {attribute} field must be less than {value} kilobytes."},
    {"lt.numeric", "attribute value", "The {attribute} field must be less than {value}."},
    {"lt.string", "attribute value", "The {attribute} field must be less than {value} characters."},
    {"lte.array", "attribute value",
     "The {attribute} field must not have more than {value} items."},
    {"lte.file", "attribute value",
     "The {attribute} field must be less than or equal to {value} kilobytes."},
    {"lte.numeric", "attribute value",
     "The {attribute} field must be less than or equal to {value}."},
    {"lte.string", "attribute value",
     "The {attribute} field must be less than or equal to {value} characters."},
    {"mac_address", "attribute", "The {attribute} field must be a valid MAC address."},
    {"max.array", "attribute max", "The {attribute} field must not have more than {max} items."},
    {"max.file", "attribute max",
     "The {attribute} field must not be greater than {max} kilobytes."},
    {"max.numeric", "attribute max", "The {attribute} field must not be greater than {max}."},
    {"max.string", "attribute max",
     "The {attribute} field must not be greater than {max} characters."},
    {"min.array", "attribute min", "The {attribute} field must have at least {min} items."},
    {"min.file", "attribute min", "The {attribute} field must be at least {min} kilobytes."},
    {"min.numeric", "attribute min", "The {attribute} field must be at least {min}."},
    {"min.string", "attribute min", "The {attribute} field must be at least {min} characters."},
    {"missing", "attribute", "The {attribute} field must be missing."},
    {"missing_if", "attribute other value",
     "The {attribute} field must be missing when {other} is {value}."},
    {"missing_unless", "attribute other values",
     "The {attribute} field must be missing unless {other} is one of {values}."},
    {"multiple_of", "attribute value", "The {attribute} field must be a multiple of {value}."},
    {"not_in", "attribute", "The selected {attribute} is not allowed."},
    {"not_regex", "attribute", "The {attribute} field format is invalid."},
    {"numeric", "attribute", "The {attribute} field must be a number."},
    {"password.letters", "attribute", "The {attribute} field must contain at least one letter."},
    {"password.mixed", "attribute",
     "The {attribute} field must contain at least one uppercase and one lowercase letter."},
    {"password.numbers", "attribute", "The {attribute} field must contain at least one number."},
    {"password.symbols", "attribute", "The {attribute} field must contain at least one symbol."},
    {"password.uncompromised", "attribute",
     "The given {attribute} has appeared in a data leak. Please choose a different {attribute}."},
    {"present", "attribute", "The {attribute} field must be present."},
    {"prohibited", "attribute", "The {attribute} field is prohibited."},
    {"prohibited_if", "attribute other value",
     "The {attribute} field is prohibited when {other} is {value}."},
    {"prohibited_unless", "attribute other values",
     "The {attribute} field is prohibited unless {other} is one of {values}."},
    {"regex", "attribute", "The {attribute} field does not have the required format."},
    {"required", "attribute", "The {attribute} field is required."},
    {"required_if", "attribute other value",
     "The {attribute} field is required when {other} is {value}."},
    {"required_unless", "attribute other values",
     "The {attribute} field is required unless {other} is one of {values}."},
    {"required_with", "attribute values",
     "The {attribute} field is required when {values} is present."},
    {"required_with_all", "attribute values",
     "The {attribute} field is required when {values} are present."},
    {"required_without", "attribute values",
     "The {attribute} field is required when {values} is not present."},
    {"required_without_all", "attribute values",
     "The {attribute} field is required when none of {values} are present."},
    {"same", "attribute other", "The {attribute} field must match {other}."},
    {"size.array", "attribute size", "The {attribute} field must contain {size} items."},
    {"size.file", "attribute size", "The {attribute} field must be {size} kilobytes."},
    {"size.numeric", "attribute size", "The {attribute} field must be {size}."},
    {"size.string", "attribute size", "The {attribute} field must be {size} characters."},
    {"starts_with", "attribute values",
     "The {attribute} field must start with one of the following: {values}."},
    {"ulid", "attribute", "The {attribute} field must be a valid ULID."},
    {"unique", "attribute", "The {attribute} has already been taken."},
    {"unavailable", "attribute", "The {attribute} could not be checked right now. Try again."},
    {"uppercase", "attribute", "The {attribute} field must be uppercase."},
    {"url", "attribute", "The {attribute} field must be a valid URL."},
    {"uuid", "attribute", "The {attribute} field must be a valid UUID."},
    {"dimensions", "attribute", "The {attribute} field has invalid image dimensions."},
    {"extensions", "attribute values",
     "The {attribute} field must have one of the following extensions: {values}."},
    {"file", "attribute", "The {attribute} field must be a file."},
    {"image", "attribute", "The {attribute} field must be an image."},
    {"mimes", "attribute values", "The {attribute} field must be a file of type: {values}."},
    {"mimetypes", "attribute values",
     "The {attribute} field must be a file of one of these types: {values}."},
};

constexpr auto kEnglishTable = [] {
  std::array<TemplateEntry, std::size(kEnglish)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kEnglish[i].key, kEnglish[i].text};
  return table;
}();

// The further languages, generated from translations/messages/. Each language's table, sorted by
// key, holds the English keys without "custom", "unavailable", the three "form" keys and the file
// rules ("dimensions", "extensions", "file", "image", "mimes", "mimetypes"); cs, da, de, es, fi,
// fr, it, ja, ko, nb-NO, nl, pl, pt, pt-BR, ru, sk, sv, tr, uk, zh-CN and zh-TW add back the
// "form" keys and "unavailable", with "form.attention" by plural category beside them.
#include "ui-library/validate/generated/validation_tables.inc"

// Checked while compiling, which also keeps the tables constant data.
static_assert(std::size(kLanguages) == 61);
static_assert(std::ranges::is_sorted(kLanguages, {}, &Language::code));
static_assert(std::ranges::all_of(kLanguages, [](const Language& language) {
  return std::ranges::is_sorted(language.templates, {}, &TemplateEntry::key);
}));

}  // namespace

std::span<const EnglishTemplate> english_templates() { return kEnglish; }
std::span<const TemplateEntry> english_table() { return kEnglishTable; }
std::span<const Language> builtin_languages() { return kLanguages; }

}  // namespace vorl::validate
