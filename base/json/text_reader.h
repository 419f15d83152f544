#pragma once
// Engine-internal: the Reader over JSON text. Use json::read / json::parse instead.

#include <array>
#include <string>
#include <string_view>

#include "base/json/reader.h"

namespace velpra::json::detail {

class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text);

  // After the top-level value: only whitespace may follow ("trailing characters").
  bool finish();

  bool reads_text() const override { return true; }
  bool peek(Kind& kind) override;
  bool read_null(std::string_view expecting) override;
  bool read_bool(bool& out, std::string_view expecting) override;
  bool read_number(Number& out, std::string_view expecting) override;
  std::string_view wide_integer() const override { return wide_integer_; }
  bool read_string(std::string& out, std::string_view expecting) override;
  bool read_str(std::string_view& out, std::string_view expecting) override;
  bool read_null_if_present(bool& was_null) override;
  bool begin_array(std::string_view expecting) override;
  bool next_element(bool& more) override;
  bool end_array() override;
  bool begin_object(std::string_view expecting) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool end_object() override;
  bool skip_value() override;
  bool read_value(Value& out, Duplicates duplicates) override;
  bool buffer_value(Value& storage, const Value*& out) override;
  void fail_invalid_type(std::string_view expecting) override;
  void locate_error() override;
  void leave_array_after_error() override;
  void leave_object_after_error() override;

 private:
  // Failure positions: `fail_here` points at the last byte taken, `fail_ahead` at the next.
  bool fail_here(std::string_view message);
  bool fail_ahead(std::string_view message);
  Position position_of(const char* at) const;

  // Skips whitespace (and the colon owed after a key); false at the end of input.
  bool skip_space();
  bool take_colon();
  // Next byte of a value, with the value-level end-of-input failure.
  bool value_start(char& c);
  bool ident(std::string_view rest);
  bool number(Number& out);
  bool number_value(Number& out);
  bool number_tail(Number& out, const char* start, bool negative, std::uint64_t significand);
  bool float_from(Number& out, const char* start, bool negative);
  // The string after its opening quote; the view points into the text or into scratch_.
  bool string_body(std::string_view& out);
  bool skip_string_body();
  bool skip_number();
  bool escape(std::string& out);
  // Before a key: takes the comma and the opening quote; more = false at the closing brace.
  bool key_start(bool& more);
  bool utf8_sequence();
  bool open(char bracket);
  void close();
  bool value_into(Value& out, Duplicates duplicates);

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = kMaxDepth + 1;
  bool colon_owed_ = false;
  // Per open container: whether no element or member came yet.
  std::array<bool, kMaxDepth + 2> first_{};
  std::array<char, kMaxDepth + 2> bracket_{};
  int top_ = 0;
  std::string scratch_;
  std::string_view wide_integer_;
};

}  // namespace velpra::json::detail
