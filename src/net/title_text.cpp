/*
 * Reduces titles and names to comparable text, walking the UTF-8 input one code point at a time.
 * Both normal forms lower-case the whole text first; one then folds letters and signs, the other
 * keeps only the words, joined by blanks. Cutting a title into segments hands each piece to
 * `title_words`, and the two HTML functions share one decoder, differing only in whether tags are
 * kept. No state is kept between calls.
 */
#include "src/net/title_text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>

#include "src/net/title_words.h"
#include "base/text/html_entities.h"
#include "base/text/white_space.h"

namespace velpra::net {
namespace {

// `U8_NEXT` moves `i` past each sequence, so the loop has no step of its own. It yields a negative
// value for ill-formed bytes, which `visit` receives as U+FFFD.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    visit(c < 0 ? 0xFFFD : c);
  }
}

void append_utf8(std::string& out, UChar32 c) {
  std::array<std::uint8_t, 4> buffer{};
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(buffer.data(), n, 4, c, error);
  // `error` is set for a surrogate or a value past U+10FFFF, and then nothing is appended.
  if (!error) out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

bool is_word_code_point(UChar32 c) {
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

std::string lower_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result the same on every machine: under Turkish rules "I" would
  // become "ı" and not "i".
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The plain ASCII spelling of a lower-case Latin letter with marks, or none.
std::optional<std::string> fold_latin(UChar32 c) {
  // These letters have no canonical decomposition into an ASCII letter and marks, so the general
  // route below can't fold them.
  switch (c) {
    case 0x00DF: return "ss";
    case 0x00E6: return "ae";
    case 0x0153: return "oe";
    case 0x00F8: return "o";
    case 0x0111: return "d";
    case 0x00F0: return "d";
    case 0x0142: return "l";
    case 0x00FE: return "th";
    case 0x0131: return "i";
    case 0x0127: return "h";
    default: break;
  }
  UErrorCode status = U_ZERO_ERROR;
  if (uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status)) return std::nullopt;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString parts;
  if (!nfd->getDecomposition(c, parts) || parts.isEmpty()) return std::nullopt;
  UChar32 base = parts.char32At(0);
  if (base >= 0x80 || !u_isalpha(base)) return std::nullopt;
  // Only non-spacing marks may follow the base: "ō" decomposes to "o" and U+0304 and gives "o".
  for (std::int32_t i = U16_LENGTH(base); i < parts.length();) {
    UChar32 mark = parts.char32At(i);
    if (u_charType(mark) != U_NON_SPACING_MARK) return std::nullopt;
    i += U16_LENGTH(mark);
  }
  return std::string(1, static_cast<char>(base));
}

bool is_apostrophe(UChar32 c) { return c == '\'' || c == 0x2019 || c == 0x02BC; }

}  // namespace

std::string normalize_title(std::string_view text) {
  std::string out;
  // Lower-casing comes first because the table in `fold_latin` holds lower-case letters only: "Æ"
  // reaches it as "æ".
  for_each_code_point(lower_case(text), [&](UChar32 c) {
    if (c == '&') {
      out += " and ";
    } else if (c == 0x00D7) {
      out += " x ";
    } else if (is_apostrophe(c)) {
      // dropped
    } else if (c >= 0x80) {
      if (auto folded = fold_latin(c)) {
        out += *folded;
      } else {
        append_utf8(out, c);
      }
    } else {
      out += static_cast<char>(c);
    }
  });
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for_each_code_point(text, [&](UChar32 c) {
    if (is_word_code_point(c)) {
      append_utf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next run starts.
      word.clear();
    }
  });
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string normalize_words(std::string_view text) {
  std::string out;
  for (const auto& word : alphanumeric_words(lower_case(text))) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  // The name before `::` is looked up among namespaces and types only, so the parameter `text`
  // doesn't hide the namespace.
  return text::decode_html_entities(text, text::HtmlTags::Keep);
}

std::string html_to_plain_text(std::string_view text) {
  return text::decode_html_entities(text, text::HtmlTags::Strip);
}

std::vector<std::string> title_segments(std::string_view title) {
  // One piece exists from the start, so `pieces.back()` is valid for the first character.
  std::vector<std::string> pieces{std::string()};
  for_each_code_point(title, [&](UChar32 c) {
    if (c == ',' || c == ':' || c == 0x2013 || c == 0x2014) {
      pieces.emplace_back();
    } else {
      append_utf8(pieces.back(), c);
    }
  });
  std::vector<std::string> out;
  for (const auto& piece : pieces) {
    std::string_view rest = piece;
    while (true) {
      // A hyphen cuts only with a blank on both sides, so "Az-Q" stays whole. Without a further
      // cut, `substr` takes all that is left.
      std::size_t cut = rest.find(" - ");
      std::string words = title_words(rest.substr(0, cut));
      if (!words.empty()) out.push_back(std::move(words));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 3);
    }
  }
  return out;
}

}  // namespace velpra::net
