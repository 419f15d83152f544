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
#include "src/text/white_space.h"

namespace velpra::net {
namespace {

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
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The plain ASCII spelling of a lower-case Latin letter with marks, or none.
std::optional<std::string> fold_latin(UChar32 c) {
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
  for (std::int32_t i = U16_LENGTH(base); i < parts.length();) {
    UChar32 mark = parts.char32At(i);
    if (u_charType(mark) != U_NON_SPACING_MARK) return std::nullopt;
    i += U16_LENGTH(mark);
  }
  return std::string(1, static_cast<char>(base));
}

bool is_apostrophe(UChar32 c) { return c == '\'' || c == 0x2019 || c == 0x02BC; }

// The character a reference names, when it names a valid one.
std::optional<UChar32> numeric_reference(std::string_view digits, bool hex) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char d : digits) {
    int v = -1;
    if (d >= '0' && d <= '9') v = d - '0';
    else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    if (v < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<UChar32>(value);
}

struct NamedEntity {
  std::string_view name;
  std::string_view text;
};
constexpr NamedEntity kNamed[] = {
    {"&nbsp;", " "}, {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"},
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}

}  // namespace

std::string normalize_title(std::string_view text) {
  std::string out;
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
      word.clear();
    }
  });
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string normalize_words(std::string_view text) {
  std::string out;
  for (const auto& word : split_words(lower_case(text))) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::string_view rest = text.substr(i);
    bool done = false;
    for (const auto& entity : kNamed) {
      if (rest.starts_with(entity.name)) {
        out += entity.text;
        i += entity.name.size();
        done = true;
        break;
      }
    }
    if (!done && rest.starts_with("&#")) {
      bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
      std::size_t start = hex ? 3 : 2;
      std::size_t semi = rest.find(';', start);
      if (semi != std::string_view::npos) {
        if (auto c = numeric_reference(rest.substr(start, semi - start), hex)) {
          append_utf8(out, *c);
          i += semi + 1;
          done = true;
        }
      }
    }
    if (!done) out += text[i++];
  }
  return out;
}

std::string html_to_plain_text(std::string_view text) {
  std::string stripped;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) break;
      stripped += ' ';
      i = close + 1;
    } else {
      stripped += text[i++];
    }
  }
  for (const auto& entity : kNamed) replace_all(stripped, entity.name, entity.text);
  std::string out;
  bool pending_space = false;
  for_each_code_point(stripped, [&](UChar32 c) {
    if (text::is_white_space(static_cast<char32_t>(c))) {
      pending_space = !out.empty();
      return;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    append_utf8(out, c);
  });
  return out;
}

std::vector<std::string> title_segments(std::string_view title) {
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
