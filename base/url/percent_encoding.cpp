/*
 * Holds the byte sets that say what gets escaped, and the encoder and decoder built on them.
 * Encoding looks up a set with byte_set and copies the text in runs, stopping only at bytes to be
 * replaced. Decoding needs no set and works in a single pass.
 */
#include "base/url/percent_encoding.h"

#include "base/url/internal.h"

namespace velpra::url {
namespace internal {
namespace {

constexpr ByteSet c0_control_set() {
  ByteSet s;
  for (int b = 0; b < 0x20; ++b) s.add(static_cast<unsigned char>(b));
  for (int b = 0x7F; b < 0x100; ++b) s.add(static_cast<unsigned char>(b));
  return s;
}

// Members are initialised in the order declared and most start from an earlier one, so moving a
// set above the one it copies would break it.
struct Sets {
  ByteSet c0 = c0_control_set();
  ByteSet fragment = ByteSet(c0).add(" \"<>`");
  ByteSet query = ByteSet(c0).add(" \"#<>");
  ByteSet special_query = ByteSet(query).add("'");
  ByteSet path = ByteSet(query).add("?^`{}");
  ByteSet userinfo = ByteSet(path).add("/:;=@[\\]|");
  ByteSet component = ByteSet(userinfo).add("$%&+,");
  ByteSet form = ByteSet(component).add("!'()~");
};

constexpr Sets kSets;

}  // namespace

const ByteSet& byte_set(PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::C0Control:
      return kSets.c0;
    case PercentEncodeSet::Fragment:
      return kSets.fragment;
    case PercentEncodeSet::Query:
      return kSets.query;
    case PercentEncodeSet::SpecialQuery:
      return kSets.special_query;
    case PercentEncodeSet::Path:
      return kSets.path;
    case PercentEncodeSet::Userinfo:
      return kSets.userinfo;
    case PercentEncodeSet::Component:
      return kSets.component;
    case PercentEncodeSet::FormUrlencoded:
      return kSets.form;
  }
  // Reached only by a value outside the enum, which gets the widest set.
  return kSets.form;
}

void append_encoded(std::string& out, std::string_view bytes, const ByteSet& set,
                    bool space_as_plus) {
  // Runs that need no escape are appended whole: most texts (ids, titles) are one run.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Tested before the set, which may hold the space too and would give "%20".
    const bool plus = space_as_plus && b == ' ';
    if (!plus && !set.has(b)) continue;
    // Flushes the plain bytes since the last replaced one. For "a b" this appends "a" and `run`
    // moves to 2, leaving "b" for the append after the loop.
    out.append(bytes.data() + run, i - run);
    run = i + 1;
    if (plus) {
      out.push_back('+');
    } else {
      append_encoded_byte(out, b, set);
    }
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

}  // namespace internal

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  internal::append_encoded(out, bytes, internal::byte_set(set));
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. Decoded bytes are not looked at again, so "%2541"
    // gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && internal::is_ascii_hex_digit(text[i + 1]) &&
        internal::is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(internal::hex_value(text[i + 1]) * 16 +
                                      internal::hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string percent_decode_utf8(std::string_view text) {
  // Repair follows decoding because one character may be spread over several escapes, as in
  // "%C3%A9".
  return internal::to_valid_utf8(percent_decode(text));
}

}  // namespace velpra::url
