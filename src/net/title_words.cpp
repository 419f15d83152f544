/*
 * Builds a title's comparison key by collecting runs of letters and digits and appending each,
 * lower-cased, to one string. A separator or the end of the text flushes the current run.
 * Lower-casing waits for the whole run because some mappings depend on the neighbours, such as the
 * final sigma in "ΟΔΟΣ".
 */
#include "src/net/title_words.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace velpra::net {
namespace {

bool is_word_code_point(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_article(const std::string& word) { return word == "a" || word == "an" || word == "the"; }

}  // namespace

std::string title_words(std::string_view title) {
  std::string result;
  icu::UnicodeString run;
  bool first_run = true;
  const auto flush = [&] {
    // An empty run must not use up `first_run`, or the article in " The Book" would survive
    // because of the leading blank.
    if (run.isEmpty()) return;
    run.toLower(icu::Locale::getRoot());
    std::string word;
    run.toUTF8String(word);
    run.remove();
    const bool dropped = first_run && is_article(word);
    first_run = false;
    if (!dropped) result += word;
  };

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
  // The decoding macro works on any integer offset; 64 bits keep very long texts whole.
  const auto length = static_cast<std::int64_t>(title.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (is_word_code_point(c)) {
      run.append(c);
    } else {
      flush();
    }
  }
  flush();
  return result;
}

}  // namespace velpra::net
