#pragma once
// The component library's own interface texts (close buttons, "No data", pagination labels,
// accessible labels) in 63 built-in locales: finding the locale for a language tag, looking a
// key up with the key itself as the fallback, and filling "{name}" placeholders.
//
// Nothing fails: an unknown tag ends at "en", an absent key is shown as itself, a placeholder
// without a parameter stays in the text. The tables are constant; any thread may read them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vorl::validate {

struct LocaleMessage {
  std::string_view key;  // component and item in camelCase: "modal.close"
  std::string_view text;
};

// One built-in locale: its tag ("de", "pt-BR") and its 121 messages sorted by key in byte order.
// Every locale has the same keys.
struct Locale {
  std::string_view tag;
  std::span<const LocaleMessage> messages;
};

// (name, value) pairs for placeholders; the first pair of a name wins.
using LocaleParams = std::span<const std::pair<std::string_view, std::string_view>>;

// The 63 locales in table order (which decides ties in `lookup_locale_table`).
std::span<const Locale> builtin_locales();

// The locale for a tag: the locale equal to the tag (ASCII case ignored, "_" read as "-"); else
// the one equal to its language part (before the first "_" or "-") the same way; else the first
// whose own language part equals it exactly ("zh-HK" finds zh-CN, "nb" nb-NO); else "en".
const Locale& lookup_locale_table(std::string_view tag);

// The locale's text for the key (exact, case sensitive); none when absent.
std::optional<std::string_view> lookup_message(const Locale& locale, std::string_view key);

// The locale's text for the key, or the key itself, with each "{name}" (name of ASCII letters,
// digits and "_") replaced by the first parameter of that name; anything else is copied as it is,
// and a "{" that starts no placeholder is copied alone ("{{a}}" with a=1 gives "{1}").
std::string translate_with_params(const Locale& locale, std::string_view key, LocaleParams params);

}  // namespace vorl::validate
