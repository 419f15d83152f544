#pragma once
// The JSON value tree: what `parse` builds and what JSON-value fields of records hold.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velpra::json {

// A JSON number with its lexical kind. An integer written without fraction or exponent that
// fits u64 is Unsigned, a negative one that fits i64 is Negative; every other number (fraction,
// exponent, or an integer beyond 64 bits) is Float.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;  // when Unsigned
  std::int64_t negative_value = 0;   // when Negative
  double float_value = 0;            // when Float

  // Kind chosen by the value: a signed value >= 0 is Unsigned.
  static Number of(std::uint64_t value);
  static Number of(std::int64_t value);
  static Number of(double value);
  // The value as a double (an integer converts, losing precision beyond 2^53).
  double to_double() const;
  bool operator==(const Number&) const;
};

struct Value;
struct Member;
using Array = std::vector<Value>;
// Object members in document order. Which duplicates it may hold depends on how it was made
// (see Duplicates).
using Object = std::vector<Member>;

// How an object that names a key twice is held.
enum class Duplicates : std::uint8_t {
  Merged,  // one member per key, at the position of its first occurrence, with its last value
  Kept,    // every member as written, in document order (a reader of records sees the repeat)
};

// The constructors are defined below Member: each builds the variant, whose clean-up needs
// Member complete.
struct Value {
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> data;

  Value();
  Value(std::nullptr_t);
  // Only a real bool: a pointer must not turn into one.
  template <class B>
  requires std::same_as<B, bool> Value(B b);
  Value(Number n);
  Value(std::uint64_t n);
  Value(std::int64_t n);
  Value(int n);
  Value(double n);
  // Explicit, so that json::read<T>("text") never takes the text for a value tree.
  explicit Value(std::string s);
  explicit Value(std::string_view s);
  explicit Value(const char* s);
  Value(Array a);
  Value(Object o);

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const Number* as_number() const { return std::get_if<Number>(&data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  Array* as_array() { return std::get_if<Array>(&data); }
  Object* as_object() { return std::get_if<Object>(&data); }

  // The value of the first member named `key` when this is an object, else nullptr.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
template <class B>
requires std::same_as<B, bool> Value::Value(B b) : data(b) {}
inline Value::Value(Number n) : data(n) {}
inline Value::Value(std::uint64_t n) : data(Number::of(n)) {}
inline Value::Value(std::int64_t n) : data(Number::of(n)) {}
inline Value::Value(int n) : data(Number::of(static_cast<std::int64_t>(n))) {}
inline Value::Value(double n) : data(Number::of(n)) {}
inline Value::Value(std::string s) : data(std::move(s)) {}
inline Value::Value(std::string_view s) : data(std::string(s)) {}
inline Value::Value(const char* s) : data(std::string(s)) {}
inline Value::Value(Array a) : data(std::move(a)) {}
inline Value::Value(Object o) : data(std::move(o)) {}

// Adds a member by the Merged rule: a key already present keeps its position and takes `value`.
void merge_member(Object& object, std::string key, Value value);

// A copy in which every object, at any depth, holds its keys by the Merged rule.
Value merged_copy(const Value& value);

}  // namespace velpra::json
