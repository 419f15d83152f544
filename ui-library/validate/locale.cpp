/*
 * Resolves a language tag to a built-in locale, finds a key's text in it by binary search and
 * fills the placeholders. The tag lookup tries looser matches in turn and ends at "en".
 * Translation falls back to the key, which is then scanned as a template like any other text.
 */
#include "ui-library/validate/locale.h"

#include <algorithm>

namespace vorl::validate {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// `given` matches a locale tag: same length, letters in any ASCII case, "_" standing for "-".
bool tag_matches(std::string_view given, std::string_view tag) {
  return std::ranges::equal(given, tag, [](char g, char t) {
    return ascii_lower(g) == ascii_lower(t) || (g == '_' && t == '-');
  });
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

const Locale& lookup_locale_table(std::string_view tag) {
  const auto locales = builtin_locales();
  const std::string_view language = tag.substr(0, tag.find_first_of("_-"));
  const auto first = [&](auto matches) -> const Locale* {
    const auto found = std::find_if(locales.begin(), locales.end(), matches);
    return found == locales.end() ? nullptr : &*found;
  };
  const Locale* found = nullptr;
  if (!tag.empty()) found = first([&](const Locale& l) { return tag_matches(tag, l.tag); });
  if (found == nullptr && !language.empty()) {
    found = first([&](const Locale& l) { return tag_matches(language, l.tag); });
  }
  if (found == nullptr) {
    // Unlike the steps before, this one is case sensitive: "zh-HK" reaches zh-CN, but "ZH-hk" goes
    // on to "en".
    found = first([&](const Locale& l) { return l.tag.substr(0, l.tag.find('-')) == language; });
  }
  if (found == nullptr) found = first([](const Locale& l) { return l.tag == "en"; });
  // Relies on the table holding an "en" entry; without it this would dereference null.
  return *found;
}

std::optional<std::string_view> lookup_message(const Locale& locale, std::string_view key) {
  // Needs the messages sorted by key in byte order. The search stops at the first key not less
  // than the wanted one, hence the equality check.
  const auto found = std::lower_bound(
      locale.messages.begin(), locale.messages.end(), key,
      [](const LocaleMessage& message, std::string_view k) { return message.key < k; });
  if (found == locale.messages.end() || found->key != key) return std::nullopt;
  return found->text;
}

std::string translate_with_params(const Locale& locale, std::string_view key, LocaleParams params) {
  const std::string_view text = lookup_message(locale, key).value_or(key);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    std::size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    // Only the brace is copied and the scan resumes right after it, so in "{{a}}" the inner "{a}"
    // is still found.
    if (end == open + 1 || end == text.size() || text[end] != '}') {
      out.push_back('{');
      pos = open + 1;
      continue;
    }
    const std::string_view name = text.substr(open + 1, end - open - 1);
    const auto param =
        std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
    if (param != params.end()) {
      // Goes straight to the output, so braces inside a value are never expanded.
      out.append(param->second);
    } else {
      out.append(text.substr(open, end + 1 - open));
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace vorl::validate
