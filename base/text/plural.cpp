#include "base/text/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velpra::text {
namespace {

constexpr std::array<std::string_view, 6> kCategories = {"zero", "one",  "two",
                                                         "few",  "many", "other"};

// Making a language's rules costs far more than using them, so each is made once.
const icu::PluralRules* rules_for(std::string_view tag) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> made;
  const std::scoped_lock lock(mutex);
  if (const auto found = made.find(tag); found != made.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(tag), status);
  std::unique_ptr<icu::PluralRules> rules;
  if (U_SUCCESS(status)) rules.reset(icu::PluralRules::forLocale(locale, status));
  if (U_FAILURE(status)) rules.reset();
  return made.emplace(std::string(tag), std::move(rules)).first->second.get();
}

}  // namespace

std::string_view plural_category(std::string_view tag, std::uint64_t number) {
  std::string normal(tag);
  for (char& c : normal) {
    if (c == '_') c = '-';
  }
  const icu::PluralRules* rules = rules_for(normal);
  if (rules == nullptr) return "other";
  const icu::UnicodeString keyword = rules->select(static_cast<double>(number));
  for (std::string_view category : kCategories) {
    if (keyword == icu::UnicodeString::fromUTF8(category)) return category;
  }
  return "other";
}

}  // namespace velpra::text
