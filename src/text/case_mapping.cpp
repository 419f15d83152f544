/*
 * Upper-cases the first code point through ICU and copies the remaining bytes as they are.
 */
#include "src/text/case_mapping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velpra::text {

std::string uppercase_first(std::string_view text) {
  if (text.empty()) return std::string();
  int32_t end = 0;
  UChar32 c = 0;
  U8_NEXT(text.data(), end, static_cast<int32_t>(text.size()), c);
  // U8_NEXT gives a negative c for an ill-formed start, such as the byte FF.
  if (c < 0) return std::string(text);
  icu::UnicodeString first(c);
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  out.reserve(text.size() + 2);
  first.toUTF8String(out);
  out.append(text.substr(static_cast<std::size_t>(end)));
  return out;
}

}  // namespace velpra::text
