/*
 * Connects JSON sources to typed values and back. Text is read through a TextReader and a parsed
 * tree through a TreeReader; both are handed to codecs as a Reader, whose calls return false on
 * failure while the details wait in the reader for take_error. A text read must also pass finish,
 * which rejects anything but whitespace after the value. Writing runs the other way, from a value
 * through a Writer whose text is taken at the end.
 */
#include "base/json/json.h"

#include <cmath>

#include <fmt/format.h>

#include <limits>

#include "base/json/merge.h"
#include "base/json/messages.h"
#include "base/json/text_reader.h"
#include "base/json/tree_reader.h"

namespace velpra::json {

std::expected<Value, Error> parse(std::string_view text, Duplicates duplicates) {
  detail::TextReader in(text);
  Value value;
  // finish runs only once a value was read, so a syntax error inside the value is reported ahead
  // of trailing characters.
  if (!in.read_value(value, duplicates) || !in.finish()) return std::unexpected(in.take_error());
  return value;
}

std::expected<void, Error> validate(std::string_view text) {
  detail::TextReader in(text);
  // Skipping keeps no value, so text such as `1e400` passes here although parse refuses it as out
  // of range.
  if (!in.skip_value() || !in.finish()) return std::unexpected(in.take_error());
  return {};
}

std::string write(const Value& value) {
  Writer out;
  out.value(value);
  return out.take();
}

std::string write_indented(const Value& value, std::string_view indent, int depth) {
  Writer out = Writer::indented(indent, depth);
  out.value(value);
  return out.take();
}

namespace detail {

// The target is type-erased so that one compiled body serves every T. `out` must point to the type
// `fn` was made for; after a failure it may be partly filled, and read<T> then discards it.
std::expected<void, Error> read_text(std::string_view text, void* out, ReadFn fn) {
  TextReader in(text);
  if (fn(in, out) && in.finish()) return {};
  // Failures the typed layer left without a place are placed where reading stopped.
  in.locate_error();
  return std::unexpected(in.take_error());
}

// A tree has nothing after its root, so no finish is needed, and there is no text position to add
// to a failure.
std::expected<void, Error> read_tree(const Value& tree, void* out, ReadFn fn) {
  TreeReader in(tree);
  if (fn(in, out)) return {};
  return std::unexpected(in.take_error());
}

namespace {

// Integers of one width: the JSON integer must be written without fraction or exponent and
// lie in the width's range; beyond it the value is invalid, a float is of the wrong type. An
// integer written beyond 64 bits is held as a float but is still only out of range.
template <class I>
bool read_integer(Reader& in, I& out, std::string_view expecting) {
  Number n;
  if (!in.read_number(n, expecting)) return false;
  const std::string_view wide = in.wide_integer();
  switch (n.kind) {
    case Number::Kind::Unsigned:
      // max() is never negative, so the cast loses nothing. For u8, 255 is stored, while 256
      // leaves the switch and is reported as an invalid value.
      if (n.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(n.unsigned_value);
        return true;
      }
      break;
    case Number::Kind::Negative:
      // Unsigned targets skip this test, so -1 for u8 is an invalid value. For i8, -128 is stored
      // and -129 is refused.
      if constexpr (std::is_signed_v<I>) {
        if (n.negative_value >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
          out = static_cast<I>(n.negative_value);
          return true;
        }
      }
      break;
    case Number::Kind::Float:
      // Digits in `wide` mean an integer too big for 64 bits, which belongs with the range
      // failures below; without them, 1.0 is an invalid type.
      if (!wide.empty()) break;
      in.fail(invalid_type(found_text(n), expecting));
      in.locate_error();
      return false;
  }
  in.fail(fmt::format("invalid value: {}, expected {}", found_text(n, wide), expecting));
  in.locate_error();
  return false;
}

}  // namespace

// Gives callers outside this file the 64-bit read with a type name of their own for the message;
// the accepted range stays that of uint64_t.
bool read_unsigned(Reader& in, std::uint64_t& out, std::string_view expecting) {
  return read_integer(in, out, expecting);
}
}  // namespace detail
}  // namespace velpra::json

using velpra::json::Reader;
using velpra::json::Writer;
using velpra::json::detail::read_integer;

bool velpra::json::Codec<bool>::read(Reader& in, bool& out) {
  return in.read_bool(out, "a boolean");
}
void velpra::json::Codec<bool>::write(Writer& out, const bool& value) { out.boolean(value); }

bool velpra::json::Codec<std::string>::read(Reader& in, std::string& out) {
  return in.read_string(out, "a string");
}
void velpra::json::Codec<std::string>::write(Writer& out, const std::string& value) {
  out.string(value);
}

// Name appears only in failure messages; the accepted range follows from Type, so the two must be
// kept in step.
#define VELPRA_JSON_INTEGER_CODEC(Type, Name)                   \
  bool velpra::json::Codec<Type>::read(Reader& in, Type& out) { \
    return read_integer(in, out, Name);                         \
  }                                                             \
  void velpra::json::Codec<Type>::write(Writer& out, const Type& value) { out.integer(value); }

VELPRA_JSON_INTEGER_CODEC(std::uint8_t, "u8")
VELPRA_JSON_INTEGER_CODEC(std::uint16_t, "u16")
VELPRA_JSON_INTEGER_CODEC(std::uint32_t, "u32")
VELPRA_JSON_INTEGER_CODEC(std::uint64_t, "u64")
VELPRA_JSON_INTEGER_CODEC(std::int8_t, "i8")
VELPRA_JSON_INTEGER_CODEC(std::int16_t, "i16")
VELPRA_JSON_INTEGER_CODEC(std::int32_t, "i32")
VELPRA_JSON_INTEGER_CODEC(std::int64_t, "i64")
#undef VELPRA_JSON_INTEGER_CODEC

bool velpra::json::Codec<double>::read(Reader& in, double& out) {
  Number n;
  if (!in.read_number(n, "f64")) return false;
  out = n.to_double();
  return true;
}
void velpra::json::Codec<double>::write(Writer& out, const double& value) { out.number(value); }

// A number past the f32 range is refused rather than read as infinity, which the writer can
// only give back as null: a settings value read would not read again once saved.
bool velpra::json::Codec<float>::read(Reader& in, float& out) {
  Number n;
  if (!in.read_number(n, "f32")) return false;
  // Only overflow is refused: 1e39 becomes infinity and fails, while 1e-50 rounds to zero and is
  // accepted.
  const float narrow = static_cast<float>(n.to_double());
  if (std::isinf(narrow)) {
    in.fail(fmt::format("invalid value: {}, expected f32",
                        velpra::json::detail::found_text(n, in.wide_integer())));
    in.locate_error();
    return false;
  }
  out = narrow;
  return true;
}
void velpra::json::Codec<float>::write(Writer& out, const float& value) { out.number(value); }

bool velpra::json::Codec<velpra::json::Value>::read(Reader& in, Value& out) {
  return in.read_value(out, Duplicates::Merged);
}
void velpra::json::Codec<velpra::json::Value>::write(Writer& out, const Value& value) {
  out.value(value);
}

bool velpra::json::Codec<velpra::json::Object>::read(Reader& in, Object& out) {
  if (!in.begin_object("a map")) return false;
  detail::MergedObject merged;
  for (;;) {
    bool more = false;
    std::string_view key;
    // False means a failure; the end of the object is a true result with `more` left false, so
    // both have to be checked.
    if (!in.next_key(key, more)) return false;
    if (!more) break;
    // The key is only a view, so it is copied into an owned string before the reader moves on to
    // the value.
    std::string name(key);
    Value value;
    if (!in.read_value(value, Duplicates::Merged)) {
      in.leave_object_after_error();
      return false;
    }
    merged.add(std::move(name), std::move(value));
  }
  if (!in.end_object()) return false;
  // Assigned only after the object has closed properly, so a failed read leaves `out` as it was.
  out = merged.take();
  return true;
}
void velpra::json::Codec<velpra::json::Object>::write(Writer& out, const Object& value) {
  out.begin_object();
  for (const Member& m : value) {
    out.key(m.key);
    out.value(m.value);
  }
  out.end_object();
}
