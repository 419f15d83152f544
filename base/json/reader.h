#pragma once
// The pull reader that every typed JSON read is written against. Two sources implement it:
// JSON text (failures carry a line and column) and an already parsed value tree (no position).
// Codecs (see json.h, codec.h) call it; code outside codecs uses json::read / json::parse.
//
// Conventions: every operation returns false once it failed, after recording the failure;
// the caller then returns false at once (after the leave_* clean-up where it is inside a
// container). The first failure is the one reported.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json/error.h"
#include "base/json/value.h"

namespace velpra::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// Arrays and objects may nest this deep; one level more fails with "recursion limit exceeded".
inline constexpr int kMaxDepth = 127;

class Reader {
 public:
  virtual ~Reader() = default;

  // Whether this reader reads JSON text (true) or a parsed value tree (false).
  virtual bool reads_text() const = 0;

  // The kind of the next value, not consumed. Fails at the end of input ("EOF while parsing a
  // value") or on a byte that starts no value ("expected value").
  virtual bool peek(Kind& kind) = 0;

  // Scalars: each consumes the next value when it has the wanted kind, and otherwise fails
  // with "invalid type: FOUND, expected <expecting>" (see fail_invalid_type).
  virtual bool read_null(std::string_view expecting) = 0;
  virtual bool read_bool(bool& out, std::string_view expecting) = 0;
  virtual bool read_number(Number& out, std::string_view expecting) = 0;
  // The digits of the number just read when it was written as an integer beyond the 64-bit
  // range (held as a float), else empty: such a number is still an integer to the integer
  // forms. A value tree has lost the digits and gives none.
  virtual std::string_view wide_integer() const = 0;
  virtual bool read_string(std::string& out, std::string_view expecting) = 0;
  // As read_string; the view stays valid until the next call on this reader.
  virtual bool read_str(std::string_view& out, std::string_view expecting) = 0;
  // Consumes the next value if it is null and says whether it was.
  virtual bool read_null_if_present(bool& was_null) = 0;

  // Arrays: begin_array fails with the invalid-type text when the next value is no array.
  // next_element says whether another element follows (and takes the comma before it);
  // end_array takes the closing bracket: from text a surplus element fails with
  // "trailing characters" (or "trailing comma" when only a comma and "]" follow), from a tree
  // with "invalid length L, expected fewer elements in array".
  virtual bool begin_array(std::string_view expecting) = 0;
  virtual bool next_element(bool& more) = 0;
  virtual bool end_array() = 0;

  // Objects: next_key gives the next key (valid until the next call) or more = false at the
  // closing brace. The value after the key must then be read or skipped.
  virtual bool begin_object(std::string_view expecting) = 0;
  virtual bool next_key(std::string_view& key, bool& more) = 0;
  virtual bool end_object() = 0;

  // Consumes the next value whole without building it; from text it is still fully checked.
  virtual bool skip_value() = 0;
  // Reads the next value whole into a tree; objects hold their keys as `duplicates` says.
  virtual bool read_value(Value& out, Duplicates duplicates) = 0;
  // The next value as a tree (duplicate keys kept), consumed: a text reader parses it into
  // `storage`, a tree reader hands out its own node. For trying several forms on one value.
  virtual bool buffer_value(Value& storage, const Value*& out) = 0;

  // Fails with "invalid type: FOUND, expected <expecting>", FOUND describing the next value
  // ("null", "boolean `true`", "integer `-1`", "floating point `12.0`", "string \"a\"",
  // "sequence", "map"); a scalar is consumed to describe it.
  virtual void fail_invalid_type(std::string_view expecting) = 0;

  // Records a failure of the typed layer ("missing field `id`", "invalid value: ..."). It has
  // no position until locate_error: a text reader then gives it the position it has reached.
  void fail(std::string message);
  virtual void locate_error() = 0;
  // After a failure inside an array or object: take its closing bracket if it comes next
  // (and from text, for an array, a comma after the element), then locate_error. This places
  // failures where the widely used Rust reader places them.
  virtual void leave_array_after_error() = 0;
  virtual void leave_object_after_error() = 0;

  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }

 protected:
  // Records `message` unless a failure is already recorded (the first one wins).
  void set_error(std::string message, std::optional<Position> position);
  bool located() const { return located_; }
  void set_position(Position position);

 private:
  Error error_;
  bool failed_ = false;
  bool located_ = false;
};

}  // namespace velpra::json
