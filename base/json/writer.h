#pragma once
// The JSON writer: compact (no whitespace at all) or indented (a line per member or element).
// Codecs write through it; code outside codecs uses json::write / json::write_indented.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"

namespace velpra::json {

class Writer {
 public:
  // Compact layout: no whitespace anywhere.
  Writer() = default;
  // Indented layout: "{", then each member on its own line indented by `indent` repeated
  // (depth + 1) times as key, ": " and value, "," after every member but the last, then a line
  // feed, `indent` repeated depth times and "}"; arrays alike with "[" "]". Empty containers
  // are "{}" and "[]"; no final line feed. `depth` is the depth of the first value written.
  static Writer indented(std::string_view indent = "  ", int depth = 0);

  void null();
  void boolean(bool value);
  void integer(std::uint64_t value);
  void integer(std::int64_t value);
  template <std::integral I>
  requires(!std::same_as<I, bool>) void integer(I value) {
    if constexpr (std::is_signed_v<I>) {
      integer(static_cast<std::int64_t>(value));
    } else {
      integer(static_cast<std::uint64_t>(value));
    }
  }
  // Shortest text that reads back as the same number; ".0" on whole values in the usual
  // range (1700000000000.0); a non-finite value is written as null.
  void number(double value);
  void number(float value);
  void number(const Number& value);
  // A 32-bit float in fixed notation at every size (text::fixed_json_number), for files whose
  // numbers never take an exponent.
  void fixed_number(float value);
  // A JSON string: `"` and `\` escaped, \b \t \n \f \r by letter, other controls as \u00xx
  // (lower case), everything else (solidus, DEL, non-ASCII) as its UTF-8 bytes.
  void string(std::string_view text);

  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void end_array();

  // A whole value tree.
  void value(const Value& value);

  // Room for `bytes` of text before the buffer has to grow.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void line_break(std::size_t depth);
  void open(char bracket);
  void close(char bracket);
  bool innermost_has_entries() const;
  void innermost_got_entry();

  std::string out_;
  std::string indent_;
  bool pretty_ = false;
  bool after_key_ = false;
  std::size_t base_depth_ = 0;
  // Per open container, innermost last: whether anything was written into it yet. The first 64
  // levels are bits of `shallow_`, deeper ones live in `deep_`, so a value of common depth costs no
  // allocation beyond its text.
  static constexpr std::size_t kShallowLevels = 64;
  std::size_t depth_ = 0;
  std::uint64_t shallow_ = 0;
  std::vector<bool> deep_;
};

}  // namespace velpra::json
