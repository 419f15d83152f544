/*
 * Reads JSON text in one forward pass over a borrowed buffer, with p_ as the single cursor that
 * scalars, strings and containers all move. Typed reads, tree building and skipping share the same
 * pieces: value_start finds the next value, open and close track nesting, and next_element and
 * key_start deal with commas. A key leaves its colon owed, and the next value_start collects it,
 * so a value must be read or skipped after each key. A failing step records a message with a
 * position worked out from p_ at that moment, which is why the cursor is moved with care just
 * before a failure. After the top-level value, finish checks that only whitespace is left.
 */
#include "base/json/text_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/json/merge.h"
#include "base/json/messages.h"

namespace velpra::json::detail {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlain = [] {
  // Entries from 0x80 up stay false, so non-ASCII bytes leave the fast loop and reach
  // utf8_sequence. 0x7f counts as plain, since JSON forbids only the control characters below
  // 0x20.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// Whether any of 8 bytes may need attention (a control, quote, backslash or non-ASCII byte).
// False positives are harmless: the byte loop then looks closer.
inline bool may_be_special(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // A byte below 0x20 wraps and gets its high bit set: 0x1f - 0x20 gives 0xff. `& ~x` drops bytes
  // whose high bit was set already; the plain `x` in the result catches those. The answer covers
  // all 8 bytes at once, so byte order doesn't matter.
  const std::uint64_t control = (x - kOnes * 0x20) & ~x;
  // The XOR turns a matching byte into 0, and 0 is the one value below 0x80 whose high bit gets
  // set by subtracting 1. The backslash test works the same way.
  const std::uint64_t q = x ^ (kOnes * '"');
  const std::uint64_t quote = (q - kOnes) & ~q;
  const std::uint64_t b = x ^ (kOnes * '\\');
  const std::uint64_t backslash = (b - kOnes) & ~b;
  return ((control | quote | backslash | x) & kHighs) != 0;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point that is no surrogate and at most 0x10ffff; escape() sees to both. For
// example 0x20ac becomes e2 82 ac.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

}  // namespace

// Keeps pointers into `text` and copies nothing, so the buffer must outlive the reader and the
// string views it hands out.
TextReader::TextReader(std::string_view text)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

// Counts newlines from the start of the text, so the cost falls on failures and not on normal
// reading. The column is the number of bytes, not characters, between the line start and `at`: in
// "ab\ncd", the position of `d` has column 1. When `at` is just past a newline, the column is 0.
Position TextReader::position_of(const char* at) const {
  Position pos;
  const char* line_start = begin_;
  for (const char* q = begin_; q < at;) {
    const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(at - q));
    if (!nl) break;
    ++pos.line;
    q = static_cast<const char*>(nl) + 1;
    line_start = q;
  }
  pos.column = static_cast<std::uint32_t>(at - line_start);
  return pos;
}

// For failures where the offending byte has already been consumed: the column then counts that
// byte as the last one.
bool TextReader::fail_here(std::string_view message) {
  set_error(std::string(message), position_of(p_));
  return false;
}

// For failures where the offending byte is still unread: adding 1 gives the same column as if it
// had been consumed. At the end of the text there is no such byte, so the position stops at end_.
bool TextReader::fail_ahead(std::string_view message) {
  set_error(std::string(message), position_of(std::min(p_ + 1, end_)));
  return false;
}

// The result says whether a byte is left, so a true result is what makes reading *p_ valid
// afterwards.
bool TextReader::skip_space() {
  while (p_ < end_ && is_space(*p_)) ++p_;
  return p_ < end_;
}

// A missing colon shows up when the value is asked for, not when the key is read: {"a"} gives the
// key `a` first and fails here on the brace.
bool TextReader::take_colon() {
  colon_owed_ = false;
  if (!skip_space()) return fail_ahead(kEofObject);
  if (*p_ != ':') return fail_ahead(kExpectedColon);
  ++p_;
  return true;
}

// Every read of a value must come through here, or an owed colon would be taken for the value. The
// byte is only looked at; the caller consumes it.
bool TextReader::value_start(char& c) {
  if (colon_owed_ && !take_colon()) return false;
  if (!skip_space()) return fail_ahead(kEofValue);
  c = *p_;
  return true;
}

// Matches what follows a first letter the caller has consumed. It doesn't look past the word, so
// "nullx" passes here and the `x` fails in whichever step comes next.
bool TextReader::ident(std::string_view rest) {
  for (char expected : rest) {
    if (p_ == end_) return fail_here(kEofValue);
    if (*p_++ != expected) return fail_here(kExpectedIdent);
  }
  return true;
}

// The view is cleared first so that it always describes the latest number. 18446744073709551616 is
// one above the 64-bit maximum: it is held as a float and its digits are kept here as a view into
// the text.
bool TextReader::number(Number& out) {
  const char* start = p_;
  wide_integer_ = {};
  if (!number_value(out)) return false;
  // Its lexical kind, not the form it is held in, makes it an integer.
  if (out.kind == Number::Kind::Float &&
      std::none_of(start, p_, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
    wide_integer_ = std::string_view(start, static_cast<std::size_t>(p_ - start));
  }
  return true;
}

// Callers have already seen a `-` or a digit at p_, so the first read is in bounds.
bool TextReader::number_value(Number& out) {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return fail_here(kEofValue);
  const char first = *p_++;
  std::uint64_t significand = 0;
  if (first == '0') {
    // No digit may follow a leading zero: "01" fails at the `1`.
    if (p_ < end_ && is_digit(*p_)) return fail_ahead(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    while (p_ < end_ && is_digit(*p_)) {
      // The test is rearranged so that it can't overflow itself. With 1844674407370955161 read so
      // far, a digit 5 still fits and gives the maximum, while a 6 goes to float_from, which
      // carries on from that digit.
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Beyond 64 bits an integer is read as a float.
      if (significand > (kMax - digit) / 10) return float_from(out, start, negative);
      significand = significand * 10 + digit;
      ++p_;
    }
  } else {
    // Reached only after a minus sign that no digit follows, as in "-x".
    return fail_here(kInvalidNumber);
  }
  return number_tail(out, start, negative, significand);
}

bool TextReader::number_tail(Number& out, const char* start, bool negative,
                             std::uint64_t significand) {
  if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) {
    return float_from(out, start, negative);
  }
  if (!negative || significand == 0) {
    // "-0" is written without fraction or exponent, so it is the integer 0.
    out = Number::of(significand);
  } else if (significand <= (std::uint64_t{1} << 63)) {
    // Negating in unsigned arithmetic makes the lower limit work: for 2^63 the wrapped result is
    // 2^63 again, which converts to the smallest int64. Negating a signed value would overflow
    // there.
    out = Number{Number::Kind::Negative, 0, static_cast<std::int64_t>(0 - significand), 0};
  } else {
    // Below -2^63 no 64-bit kind fits. number() then sees a float without point or exponent and
    // keeps the digits.
    out = Number::of(-static_cast<double>(significand));
  }
  return true;
}

// May be entered in the middle of the integer digits, at the point or at the exponent. It only
// checks the grammar up to the end of the number; the value is then converted from `start`, so
// digits already counted in a significand aren't lost.
bool TextReader::float_from(Number& out, const char* start, bool negative) {
  while (p_ < end_ && is_digit(*p_)) ++p_;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    const char* digits = p_;
    while (p_ < end_ && is_digit(*p_)) ++p_;
    // At least one digit must follow the point: "1." at the end of the text is an end-of-input
    // failure, "1.x" an invalid number.
    if (p_ == digits) return fail_ahead(p_ < end_ ? kInvalidNumber : kEofValue);
  }
  long exponent = 0;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool exponent_negative = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) exponent_negative = *p_++ == '-';
    if (p_ == end_) return fail_here(kEofValue);
    if (!is_digit(*p_)) {
      // Consumes the bad byte so that fail_here counts it in the column.
      ++p_;
      return fail_here(kInvalidNumber);
    }
    while (p_ < end_ && is_digit(*p_)) {
      // The cap keeps the exponent at 9999999 or less, which fits even a 32-bit long, while the
      // remaining digits are still consumed.
      if (exponent < 1000000) exponent = exponent * 10 + (*p_ - '0');
      ++p_;
    }
    if (exponent_negative) exponent = -exponent;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(start, p_, value);
  // from_chars reports overflow and underflow with the same code, so the size has to be worked out
  // from the text.
  if (ec == std::errc::result_out_of_range) {
    // Overflow when the number is at least 1 in magnitude, underflow (to zero) otherwise.
    const char* d = start + (negative ? 1 : 0);
    // Becomes the power of ten for which the digits read as 0.ddd: 1 for "1", 3 for "123", -2 for
    // "0.001". With the exponent added, "1e400" gives 401 and fails, while "1e-400" gives -399 and
    // becomes zero.
    long magnitude = 0;
    while (d < p_ && *d == '0') ++d;
    if (d < p_ && is_digit(*d)) {
      while (d < p_ && is_digit(*d++)) ++magnitude;
    } else if (d < p_ && *d == '.') {
      ++d;
      while (d < p_ && *d == '0') {
        --magnitude;
        ++d;
      }
    }
    if (magnitude + exponent > 0) return fail_here(kNumberOutOfRange);
    // Underflow keeps the sign, so "-1e-400" reads as -0.0.
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    return fail_here(kInvalidNumber);
  }
  out = Number::of(value);
  return true;
}

// Called at a byte of 0x80 or above. It moves p_ only on success, so a failure points at the first
// byte of the bad sequence.
bool TextReader::utf8_sequence() {
  const auto* s = reinterpret_cast<const unsigned char*>(p_);
  const std::ptrdiff_t left = end_ - p_;
  const unsigned char c = s[0];
  int length = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3;
    // A smaller second byte would be an overlong form of a code point that fits in two bytes. The
    // limit for 0xf0 does the same for four-byte forms, and the one for 0xf4 stops at 0x10ffff.
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return fail_ahead(kInvalidCodePoint);
  }
  // The length is compared first, so a sequence cut off by the end of the text is refused before
  // its missing bytes are read.
  if (left < length || s[1] < low || s[1] > high) return fail_ahead(kInvalidCodePoint);
  for (int i = 2; i < length; ++i) {
    if ((s[i] & 0xc0) != 0x80) return fail_ahead(kInvalidCodePoint);
  }
  p_ += length;
  return true;
}

// Starts just after the backslash and appends the decoded character to `out`.
bool TextReader::escape(std::string& out) {
  if (p_ == end_) return fail_here(kEofString);
  switch (*p_++) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return fail_here(kInvalidEscape);
  }
  auto hex4 = [this](std::uint32_t& v) {
    if (end_ - p_ < 4) {
      // Fewer than four bytes left counts as a string that ended early, even if those bytes aren't
      // hex digits, and is reported at the end of the text.
      p_ = end_;
      return fail_here(kEofString);
    }
    v = 0;
    bool ok = true;
    // All four bytes are consumed even when one is bad, so the failure is placed after the fourth.
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(p_[i]);
      ok = ok && h >= 0;
      v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
    }
    p_ += 4;
    return ok || fail_here(kInvalidEscape);
  };
  std::uint32_t n = 0;
  if (!hex4(n)) return false;
  // A trailing surrogate can't come first; it fails with the same text as an unpaired leading one.
  if (n >= 0xdc00 && n <= 0xdfff) return fail_here(kLoneSurrogate);
  if (n < 0xd800 || n > 0xdbff) {
    append_utf8(out, n);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (p_ == end_) return fail_here(kEofString);
  if (*p_++ != '\\') return fail_here(kEndOfHexEscape);
  if (p_ == end_) return fail_here(kEofString);
  if (*p_++ != 'u') return fail_here(kEndOfHexEscape);
  std::uint32_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xdc00 || n2 > 0xdfff) return fail_here(kLoneSurrogate);
  append_utf8(out, 0x10000 + ((n - 0xd800) << 10) + (n2 - 0xdc00));
  return true;
}

// Starts after the opening quote and consumes the closing one. Without escapes the result is a
// view into the text; with one it is a view into scratch_, which the next string with an escape
// overwrites. Callers that keep the string must copy it.
bool TextReader::string_body(std::string_view& out) {
  const char* start = p_;
  bool copied = false;
  for (;;) {
    // Passes over 8 ordinary bytes at a time; memcpy allows any alignment. The byte loop below
    // then finds the exact place to stop, or handles the last few bytes.
    while (end_ - p_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p_, 8);
      if (may_be_special(x)) break;
      p_ += 8;
    }
    while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return fail_here(kEofString);
    const char c = *p_;
    if (c == '"') {
      if (copied) {
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      // Adds the run before the escape. For a\nb, scratch_ gets `a`, then the newline, and `start`
      // moves to `b`, which is added at the closing quote. Checked UTF-8 sequences simply stay
      // part of the run.
      scratch_.append(start, p_);
      ++p_;
      if (!escape(scratch_)) return false;
      start = p_;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      ++p_;
      return fail_here(kControlCharacter);
    } else if (!utf8_sequence()) {
      return false;
    }
  }
}

// Follows string_body but builds nothing and leaves scratch_ alone.
bool TextReader::skip_string_body() {
  for (;;) {
    while (end_ - p_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p_, 8);
      if (may_be_special(x)) break;
      p_ += 8;
    }
    while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return fail_here(kEofString);
    const char c = *p_;
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (p_ == end_) return fail_here(kEofString);
      const char e = *p_++;
      if (e == 'u') {
        // Whether escaped surrogates pair up matters only for text that is kept.
        if (end_ - p_ < 4) {
          p_ = end_;
          return fail_here(kEofString);
        }
        const bool hex = hex_value(p_[0]) >= 0 && hex_value(p_[1]) >= 0 && hex_value(p_[2]) >= 0 &&
                         hex_value(p_[3]) >= 0;
        p_ += 4;
        if (!hex) return fail_here(kInvalidEscape);
      } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
        // strchr also matches the terminator of its list, so a NUL byte after the backslash needs
        // the separate test to be refused.
        return fail_here(kInvalidEscape);
      }
    } else if (static_cast<unsigned char>(c) < 0x20) {
      ++p_;
      return fail_here(kControlCharacter);
    } else if (!utf8_sequence()) {
      return false;
    }
  }
}

// p_ is at the bracket, which is consumed only if the depth allows it. Because the count is
// lowered before the test, a start value of N permits N - 1 open containers.
bool TextReader::open(char bracket) {
  if (--remaining_depth_ == 0) return fail_ahead(kRecursionLimit);
  ++p_;
  ++top_;
  // Slots are reused by later containers at the same depth, so the flag has to be set again each
  // time.
  first_[top_] = true;
  bracket_[top_] = bracket;
  return true;
}

// The caller has checked that p_ is at the closing bracket.
void TextReader::close() {
  ++p_;
  --top_;
  ++remaining_depth_;
}

// Decides by the first byte alone: "nope" is Null here and fails only when it is read. Only
// whitespace and an owed colon are consumed, so peeking again gives the same answer.
bool TextReader::peek(Kind& kind) {
  char c;
  if (!value_start(c)) return false;
  switch (c) {
    case 'n':
      kind = Kind::Null;
      return true;
    case 't':
    case 'f':
      kind = Kind::Bool;
      return true;
    case '"':
      kind = Kind::String;
      return true;
    case '[':
      kind = Kind::Array;
      return true;
    case '{':
      kind = Kind::Object;
      return true;
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    kind = Kind::Number;
    return true;
  }
  return fail_ahead(kExpectedValue);
}

bool TextReader::read_null(std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c != 'n') {
    fail_invalid_type(expecting);
    return false;
  }
  ++p_;
  return ident("ull");
}

bool TextReader::read_bool(bool& out, std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c == 't') {
    ++p_;
    out = true;
    return ident("rue");
  }
  if (c == 'f') {
    ++p_;
    out = false;
    return ident("alse");
  }
  fail_invalid_type(expecting);
  return false;
}

bool TextReader::read_number(Number& out, std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c == '-' || is_digit(c)) return number(out);
  fail_invalid_type(expecting);
  return false;
}

bool TextReader::read_str(std::string_view& out, std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c != '"') {
    fail_invalid_type(expecting);
    return false;
  }
  ++p_;
  return string_body(out);
}

bool TextReader::read_string(std::string& out, std::string_view expecting) {
  std::string_view view;
  if (!read_str(view, expecting)) return false;
  // Copies, because the view may point into scratch_.
  out.assign(view);
  return true;
}

// Any other value is left unread for the caller, and the result is still true.
bool TextReader::read_null_if_present(bool& was_null) {
  char c;
  if (!value_start(c)) return false;
  was_null = c == 'n';
  if (!was_null) return true;
  ++p_;
  return ident("ull");
}

bool TextReader::begin_array(std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c != '[') {
    fail_invalid_type(expecting);
    return false;
  }
  return open('[');
}

// Leaves the closing bracket for end_array to take.
bool TextReader::next_element(bool& more) {
  if (!skip_space()) return fail_ahead(kEofList);
  const char c = *p_;
  if (c == ']') {
    more = false;
    return true;
  }
  // The first element needs no comma. In "[,1]" the comma stays where it is, and reading the
  // element then fails with "expected value".
  if (first_[top_]) {
    first_[top_] = false;
  } else if (c == ',') {
    ++p_;
    if (!skip_space()) return fail_ahead(kEofValue);
    if (*p_ == ']') return fail_ahead(kTrailingComma);
  } else {
    return fail_ahead(kExpectedListCommaOrEnd);
  }
  more = true;
  return true;
}

// May be called before the elements have run out, by a caller that wants a fixed number of them.
// After one element, "[1,2]" fails with trailing characters and "[1,]" with a trailing comma.
bool TextReader::end_array() {
  if (!skip_space()) return fail_ahead(kEofList);
  if (*p_ == ']') {
    close();
    return true;
  }
  if (*p_ == ',') {
    ++p_;
    if (skip_space() && *p_ == ']') return fail_ahead(kTrailingComma);
  }
  return fail_ahead(kTrailingCharacters);
}

bool TextReader::begin_object(std::string_view expecting) {
  char c;
  if (!value_start(c)) return false;
  if (c != '{') {
    fail_invalid_type(expecting);
    return false;
  }
  return open('{');
}

// Stops just inside the key's opening quote, so next_key can decode the key while skip_value
// passes over it.
bool TextReader::key_start(bool& more) {
  if (!skip_space()) return fail_ahead(kEofObject);
  char c = *p_;
  if (c == '}') {
    more = false;
    return true;
  }
  if (first_[top_]) {
    first_[top_] = false;
  } else if (c == ',') {
    ++p_;
    if (!skip_space()) return fail_ahead(kEofValue);
    c = *p_;
  } else {
    return fail_ahead(kExpectedObjectCommaOrEnd);
  }
  if (c == '"') {
    ++p_;
    more = true;
    colon_owed_ = true;
    return true;
  }
  // A brace can get here only after a comma, since the check at the top takes it otherwise.
  return fail_ahead(c == '}' ? kTrailingComma : kKeyMustBeString);
}

bool TextReader::next_key(std::string_view& key, bool& more) {
  if (!key_start(more)) return false;
  // At the closing brace `key` is left unchanged.
  return !more || string_body(key);
}

bool TextReader::end_object() {
  if (!skip_space()) return fail_ahead(kEofObject);
  if (*p_ == '}') {
    close();
    return true;
  }
  // Unlike end_array, this doesn't look past the comma: a surplus member is reported as a trailing
  // comma too.
  return fail_ahead(*p_ == ',' ? kTrailingComma : kTrailingCharacters);
}

bool TextReader::skip_value() {
  // Skipping loops instead of recursing, with first_ and bracket_ as its stack. The value is
  // complete once top_ is back at this level, so the commas of an enclosing container aren't
  // touched.
  const int base = top_;
  for (;;) {
    char c;
    if (!value_start(c)) return false;
    switch (c) {
      case '"':
        ++p_;
        if (!skip_string_body()) return false;
        break;
      case 'n':
        ++p_;
        if (!ident("ull")) return false;
        break;
      case 't':
        ++p_;
        if (!ident("rue")) return false;
        break;
      case 'f':
        ++p_;
        if (!ident("alse")) return false;
        break;
      case '[':
      case '{':
        // An opened container goes straight to the loop below, which either finds its first
        // element or closes it. In "[[],1]" the inner array closes at once, then the comma of the
        // outer one leads back up to read the 1.
        if (!open(c)) return false;
        break;
      default:
        if (c != '-' && !is_digit(c)) return fail_ahead(kExpectedValue);
        if (!skip_number()) return false;
        break;
    }
    // Close every container that ends here; stop where another value follows.
    for (;;) {
      if (top_ == base) return true;
      bool more = false;
      if (bracket_[top_] == '[') {
        if (!next_element(more)) return false;
        if (more) break;
        if (!end_array()) return false;
      } else {
        if (!key_start(more)) return false;
        if (more) {
          // The colon is still owed after the key; value_start takes it on the next round.
          if (!skip_string_body()) return false;
          break;
        }
        if (!end_object()) return false;
      }
    }
  }
}

// Since no value is computed there is no range check: "1e400" passes here but fails in number().
bool TextReader::skip_number() {
  // The same grammar as number(), without building the value.
  if (*p_ == '-') ++p_;
  if (p_ == end_) return fail_here(kEofValue);
  const char first = *p_++;
  if (first == '0') {
    if (p_ < end_ && is_digit(*p_)) return fail_ahead(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (p_ < end_ && is_digit(*p_)) ++p_;
  } else {
    return fail_here(kInvalidNumber);
  }
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    const char* digits = p_;
    while (p_ < end_ && is_digit(*p_)) ++p_;
    if (p_ == digits) return fail_ahead(p_ < end_ ? kInvalidNumber : kEofValue);
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail_here(kEofValue);
    if (!is_digit(*p_)) {
      ++p_;
      return fail_here(kInvalidNumber);
    }
    while (p_ < end_ && is_digit(*p_)) ++p_;
  }
  return true;
}

// Recurses once per nested container, and the limit in open() bounds that. A container is moved
// into `out` only after its closing bracket, so a failure inside it leaves `out` unassigned at
// that level.
bool TextReader::value_into(Value& out, Duplicates duplicates) {
  char c;
  if (!value_start(c)) return false;
  switch (c) {
    case 'n':
      ++p_;
      out.data = nullptr;
      return ident("ull");
    case 't':
      ++p_;
      out.data = true;
      return ident("rue");
    case 'f':
      ++p_;
      out.data = false;
      return ident("alse");
    case '"': {
      ++p_;
      std::string_view s;
      if (!string_body(s)) return false;
      out.data = std::string(s);
      return true;
    }
    case '[': {
      if (!open('[')) return false;
      Array array;
      for (;;) {
        bool more = false;
        if (!next_element(more)) return false;
        if (!more) break;
        if (!value_into(array.emplace_back(), duplicates)) return false;
      }
      if (!end_array()) return false;
      out.data = std::move(array);
      return true;
    }
    case '{': {
      if (!open('{')) return false;
      Object kept;
      MergedObject merged;
      for (;;) {
        bool more = false;
        std::string_view key;
        if (!next_key(key, more)) return false;
        if (!more) break;
        // The key must be copied before its value is read, because an escape in a string of the
        // value overwrites scratch_.
        std::string name(key);
        Value value;
        if (!value_into(value, duplicates)) return false;
        if (duplicates == Duplicates::Kept) {
          kept.push_back(Member{std::move(name), std::move(value)});
        } else {
          merged.add(std::move(name), std::move(value));
        }
      }
      if (!end_object()) return false;
      // Only one of the two was filled. For {"a":1,"b":2,"a":3}, `kept` has three members, while
      // `merged` gives a = 3 followed by b = 2.
      out.data = duplicates == Duplicates::Kept ? std::move(kept) : merged.take();
      return true;
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) return fail_ahead(kExpectedValue);
  Number n;
  if (!number(n)) return false;
  out.data = n;
  return true;
}

bool TextReader::read_value(Value& out, Duplicates duplicates) {
  return value_into(out, duplicates);
}

// `out` points at `storage`, so it is valid only as long as that is.
bool TextReader::buffer_value(Value& storage, const Value*& out) {
  if (!value_into(storage, Duplicates::Kept)) return false;
  out = &storage;
  return true;
}

// A malformed value is reported as such and not as a wrong type: "tru" fails with the end-of-input
// text.
void TextReader::fail_invalid_type(std::string_view expecting) {
  char c;
  if (!value_start(c)) return;
  std::string found;
  switch (c) {
    case 'n':
      ++p_;
      if (!ident("ull")) return;
      found = "null";
      break;
    case 't':
      ++p_;
      if (!ident("rue")) return;
      found = "boolean `true`";
      break;
    case 'f':
      ++p_;
      if (!ident("alse")) return;
      found = "boolean `false`";
      break;
    case '"': {
      ++p_;
      std::string_view s;
      if (!string_body(s)) return;
      found = found_string(s);
      break;
    }
    case '[':
      // Containers are named by their bracket alone and stay unread, so the position is the one
      // before the bracket, whereas for a scalar it is after its last byte.
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (c != '-' && !is_digit(c)) {
        fail_ahead(kExpectedValue);
        return;
      }
      Number n;
      if (!number(n)) return;
      // Passing the digits lets an integer beyond 64 bits be named as an integer although `n`
      // holds a float.
      found = found_text(n, wide_integer_);
    }
  }
  set_error(invalid_type(found, expecting), position_of(p_));
}

void TextReader::locate_error() { set_position(position_of(p_)); }

// Moves the cursor only to place the failure. If it arose after the `1` of "[1, 2]", the comma and
// the space are passed and the column is 4.
void TextReader::leave_array_after_error() {
  if (skip_space()) {
    if (*p_ == ']') {
      ++p_;
    } else if (*p_ == ',') {
      ++p_;
      skip_space();
    }
  }
  locate_error();
}

// A comma isn't taken here, unlike in arrays. After the `1` of {"a":1} the brace is taken and the
// column is 7.
void TextReader::leave_object_after_error() {
  if (skip_space() && *p_ == '}') ++p_;
  locate_error();
}

// skip_space returns true when something is left, so true means failure here: "1 2" is refused at
// the `2`.
bool TextReader::finish() {
  if (skip_space()) return fail_ahead(kTrailingCharacters);
  return true;
}

}  // namespace velpra::json::detail
