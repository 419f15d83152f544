/*
 * Maps a whole number to its plural category through ICU and builds English count phrases on that.
 * A tag is put in hyphen form, its rules come from a cache shared under a mutex, and the keyword
 * ICU selects is matched to a static name. The count functions take the same path with the tag
 * "en".
 */
#include "base/text/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <algorithm>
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
  // Entries are never erased, so a returned pointer stays good after the lock is released. A tag
  // that fails is kept as null and not tried again.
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
  const icu::PluralRules* rules = nullptr;
  if (tag.find('_') == std::string_view::npos) {
    rules = rules_for(tag);
  } else {
    // "pt_BR" becomes "pt-BR", so both spellings share one cache entry.
    std::string normal(tag);
    std::replace(normal.begin(), normal.end(), '_', '-');
    rules = rules_for(normal);
  }
  if (rules == nullptr) return "other";
  std::string keyword;
  rules->select(static_cast<double>(number)).toUTF8String(keyword);
  // The view returned must outlive the local keyword, so it comes from the static table.
  for (std::string_view category : kCategories) {
    if (keyword == category) return category;
  }
  return "other";
}

std::string_view count_noun(std::uint64_t count, std::string_view one, std::string_view other) {
  return plural_category("en", count) == "one" ? one : other;
}

std::string count_text(std::uint64_t count, std::string_view one, std::string_view other) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count_noun(count, one, other);
  return text;
}

}  // namespace velpra::text
